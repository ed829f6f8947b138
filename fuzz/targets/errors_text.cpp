// OS2ErrorText with fuzzed codes, insertions and buffer sizes, into a buffer
// of exactly the size it is told. The text must be the prefix "OS2 Error
// <code>: " and the system message (as DosGetMessage gives it in a buffer
// large enough), cut to the buffer with its terminator.
//
// Input: code (u32), size (u16, taken modulo 600), flags (byte), then the
// insertion text.
//   flags bit 0: the code is taken modulo 512 (codes with messages)
//   flags bit 1: the insertion is null
#include "fuzz/support/fuzz_input.h"
#include <hl/errors/errors.h>
#include <hl/platform/os2.h>

#include <vector>

using fuzz::Show;

namespace {

// The whole text OS2ErrorText stands for, from a buffer with room to spare.
std::string WholeText(std::uint32_t code, const char* insertion) {
    const std::size_t room = 4096 + 9 * std::strlen(insertion);
    std::vector<char> message(room, '\0');
    PCSZ table[1] = {insertion};
    DosGetMessage(table, 1, message.data(), static_cast<ULONG>(room), code,
                  PLATFORM_SYSTEM_MESSAGE_FILE, nullptr);
    return "OS2 Error " + std::to_string(static_cast<std::int32_t>(code)) + ": " + message.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::uint32_t code = input.U32();
    const std::size_t bufferSize =
        (input.Byte() | (static_cast<std::size_t>(input.Byte()) << 8)) % 600;
    const std::uint8_t flags = input.Byte();
    const std::string insertion = input.Text();
    if (flags & 1) code %= 512;
    const bool nullInsertion = (flags & 2) != 0;

    fuzz::Area text = fuzz::Area::Of(insertion);
    fuzz::Area buffer(bufferSize, '#');
    const char* given = nullInsertion ? nullptr : text.get();
    char* got = OS2ErrorText(code, buffer.get(), given, bufferSize);
    const std::string context = "OS2ErrorText " + std::to_string(code) + " insertion " +
                                (nullInsertion ? "null" : Show(insertion)) + " size " +
                                std::to_string(bufferSize);
    FUZZ_CHECK(got == buffer.get(), context);
    if (bufferSize == 0) return 0;
    FUZZ_CHECK(buffer.Terminated(), context + " (no terminator)");
    const std::string want = WholeText(code, nullInsertion ? "" : insertion.c_str());
    fuzz::ExpectText("OS2ErrorText", buffer.str(), want.substr(0, bufferSize - 1), context);
    return 0;
}
