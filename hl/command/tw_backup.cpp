// tw --dump and tw --load: the whole store out as text and back in.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <hl/command/tw.h>

// The whole text is composed before output starts, so a snapshot that fails leaves standard output
// empty.
int tw::Dump() {
    DesktopSnapshot snapshot;
    if (!QueryDesktopSnapshot(&snapshot)) return Report(TW_REFUSED, "--dump", LastReason());
    Output out(STDOUT_HANDLE);
    out.Put(ComposeDump(snapshot));
    return Finish(out);
}

namespace {

// Bytes read at a time.
constexpr std::size_t kReadSize = 65536;

// The whole of `file` ("-": standard input). "" or the host's reason.
std::string ReadAll(const char* file, std::string* text) {
    const bool standardInput = std::strcmp(file, "-") == 0;
    // Binary mode keeps the host from translating line ends, which ParseDump has to see byte for
    // byte.
    std::FILE* in = standardInput ? stdin : std::fopen(file, "rb");
    if (in == nullptr) return std::strerror(errno);
    std::string out;
    char chunk[kReadSize];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        out.append(chunk, n);
    // errno is saved before fclose, which may overwrite it.
    const int error = std::ferror(in) ? errno : 0;
    if (!standardInput) std::fclose(in);
    if (error != 0) return std::strerror(error);
    // The caller's text changes just here, so a failed read leaves it as it was.
    text->swap(out);
    return "";
}

} // namespace

// Reads and parses everything before the store is touched: a damaged dump is refused by ParseDump
// with its line number, and RestoreDesktopSnapshot sees well-formed text alone.
int tw::Load(const char* file) {
    const std::string what = std::strcmp(file, "-") == 0 ? "standard input" : file;
    std::string text;
    if (std::string why = ReadAll(file, &text); !why.empty())
        return Report(TW_REFUSED, what, "cannot be read: " + why);
    DesktopSnapshot snapshot;
    if (std::string why = ParseDump(text, &snapshot); !why.empty())
        return Report(TW_REFUSED, what, why + "; nothing was loaded");
    if (RestoreDesktopSnapshot(snapshot)) return TW_OK;
    // Error and fault are both taken right after the failed call, before another call can replace
    // them.
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    const DesktopStoreFault fault = LastDesktopStoreFault();
    std::string reason = Reason(error, fault);
    // These two wordings fit a load better than the general ones, but they apply when the store
    // itself had no fault; otherwise the path and the host's reason must stay in the message.
    if (fault.problem == DESKTOP_STORE_OK && error == WPERR_ALREADY_EXISTS)
        reason = "the store holds more than the well-known objects as they come: load into a new "
                 "or empty store (ALREADY_EXISTS)";
    if (fault.problem == DESKTOP_STORE_OK && error == WPERR_INVALID_BUFFER)
        reason = "the dump is no whole store: a location, class, handle or object ID that does "
                 "not stand (INVALID_BUFFER)";
    return Report(TW_REFUSED, what, reason + "; nothing was loaded");
}
