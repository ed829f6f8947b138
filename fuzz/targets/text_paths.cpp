// Path composition: JoinPath and ComposePath against a model of their rules,
// into caller areas of exactly the result's size, and ComposePath's shared
// result area.
//
// Input: flags (byte), then the texts: directory, name, extension, drive.
//   flags bits 0-3: the directory, name, extension, drive is null
//   flags bit 4:    ComposePath writes into its shared result area
#include "fuzz/support/fuzz_input.h"
#include <hl/text/cstring.h>

#include <optional>

using fuzz::Area;
using fuzz::ExpectText;
using fuzz::Show;

namespace {

typedef std::optional<std::string> Piece; // std::nullopt: a null argument

const char* Pointer(const Piece& piece) {
    return piece ? piece->c_str() : nullptr;
}

std::string ShowPiece(const Piece& piece) {
    return piece ? Show(*piece) : "null";
}

// Every run of `c` shrunk to one.
std::string Shrink(const std::string& text, char c) {
    std::string out;
    for (char x : text)
        if (!(x == c && !out.empty() && out.back() == c)) out += x;
    return out;
}

std::string ModelJoin(const Piece& directory, const Piece& name) {
    std::string out;
    if (directory && !directory->empty()) out = *directory + "\\";
    if (name) out += *name;
    return Shrink(out, '\\');
}

std::string ModelCompose(const Piece& name, const Piece& extension, const Piece& directory,
                         const Piece& drive) {
    std::string out;
    const bool ownDrive = directory && directory->size() >= 2 && (*directory)[1] == ':';
    if (!ownDrive && drive && !drive->empty()) out += *drive + ":";
    if (directory) out += *directory + "\\";
    out += *name;
    if (extension && !extension->empty()) out += "." + *extension;
    return Shrink(Shrink(out, '\\'), ':');
}

void CheckJoin(const Piece& directory, const Piece& name) {
    const std::string want = ModelJoin(directory, name);
    Area out(want.size() + 1);
    const std::string context = "JoinPath " + ShowPiece(directory) + ", " + ShowPiece(name);
    FUZZ_CHECK(JoinPath(Pointer(directory), Pointer(name), out.get()) == out.get(), context);
    ExpectText("JoinPath", out.str(), want, context);
}

void CheckCompose(const Piece& name, const Piece& extension, const Piece& directory,
                  const Piece& drive, bool shared) {
    // What the shared area held before this call: kept by a call without a
    // name, replaced by a call that composes into it.
    static const char* sharedArea = nullptr;
    static std::string sharedText;

    const std::string context = "ComposePath name " + ShowPiece(name) + " ext " +
                                ShowPiece(extension) + " dir " + ShowPiece(directory) + " drive " +
                                ShowPiece(drive) + (shared ? " (shared)" : "");
    if (!name || name->empty()) {
        Area out(1, '#');
        char* got = ComposePath(shared ? nullptr : out.get(), Pointer(name), Pointer(extension),
                                Pointer(directory), Pointer(drive));
        FUZZ_CHECK(got != out.get() && (sharedArea == nullptr || got == sharedArea), context);
        sharedArea = got;
        ExpectText("ComposePath", got, sharedText, context + " (shared area changed)");
        FUZZ_CHECK(out.get()[0] == '#', context + " (the caller's area was written)");
        return;
    }
    const std::string want = ModelCompose(name, extension, directory, drive);
    if (shared) {
        char* got = ComposePath(nullptr, Pointer(name), Pointer(extension), Pointer(directory),
                                Pointer(drive));
        FUZZ_CHECK(sharedArea == nullptr || got == sharedArea, context);
        sharedArea = got;
        sharedText = want.substr(0, CSTRING_MAX_PATH - 1);
        ExpectText("ComposePath", got, sharedText, context);
    } else {
        Area out(want.size() + 1);
        char* got = ComposePath(out.get(), Pointer(name), Pointer(extension), Pointer(directory),
                                Pointer(drive));
        FUZZ_CHECK(got == out.get(), context);
        ExpectText("ComposePath", out.str(), want, context);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    Piece pieces[4];
    for (int i = 0; i < 4; ++i) {
        std::string text = input.Text();
        if ((flags & (1u << i)) == 0) pieces[i] = text;
    }
    const Piece& directory = pieces[0];
    const Piece& name = pieces[1];
    const Piece& extension = pieces[2];
    const Piece& drive = pieces[3];

    CheckJoin(directory, name);
    CheckCompose(name, extension, directory, drive, (flags & 0x10) != 0);
    return 0;
}
