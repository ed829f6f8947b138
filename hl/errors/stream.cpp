// The error stream: its target, its buffer and its lifetime.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include <hl/errors/errors.h>
#include <hl/platform/io/io.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

namespace {

constexpr HFILE STANDARD_ERROR_HANDLE = 2;

// A text-mode stream buffer over a host handle: each line feed goes out as a
// carriage return and a line feed. Once a write fails, or when no handle was
// ever attached, every output fails and what was buffered is dropped.
class ErrorStreamBuffer final : public std::streambuf {
  public:
    void Attach(HFILE file) {
        file_ = file;
        open_ = true;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return Flush() ? traits_type::not_eof(c) : traits_type::eof();
        return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i)
            if (!Put(s[i])) return i;
        return n;
    }

    int sync() override { return Flush() ? 0 : -1; }

  private:
    bool Put(char c) {
        if (!open_ || failed_) return false;
        size_t need = c == '\n' ? 2 : 1;
        if (used_ + need > sizeof buffer_ && !Flush()) return false;
        if (c == '\n') buffer_[used_++] = '\r';
        buffer_[used_++] = c;
        return true;
    }

    bool Flush() {
        if (!open_ || failed_) return false;
        ULONG written = 0;
        APIRET rc = DosWrite(file_, buffer_, static_cast<ULONG>(used_), &written);
        used_ = 0;
        if (rc != NO_ERROR) failed_ = true;
        return !failed_;
    }

    HFILE file_ = 0;
    bool open_ = false;
    bool failed_ = false;
    size_t used_ = 0;
    char buffer_[ERROR_STREAM_BUFFER_SIZE];
};

struct ErrorStream {
    ErrorStreamBuffer buffer;
    std::ostream stream{&buffer};
};

// The process-wide reference, and the storage the stream lives in: it is
// built in place at the first open and never destroyed, so it outlives every
// exit handler and static destructor that may still write to it.
alignas(ErrorStream) unsigned char g_storage[sizeof(ErrorStream)];
ErrorStream* g_errorStream = nullptr;

void FlushErrorStream() {
    if (g_errorStream) g_errorStream->stream.flush();
}

// The last flush of a normal exit. Exit handlers run in the reverse order of
// their registration and static objects are destroyed in the same sequence,
// so a handler registered or an object built before the stream was opened
// runs after an exit handler the open registers. The host runs the
// destructor functions of the program and its libraries after all of them:
// what those late writers put into the stream still reaches the target.
__attribute__((destructor)) void FlushAfterExitHandlers() {
    FlushErrorStream();
}

// Standard error gets the failure message through DosWrite, so that a
// standard error nobody reads cannot end the process.
void ReportOpenFailure(PCSZ target) {
    std::fflush(stderr);
    std::string text = "Failure To Open Error Stream: ";
    const std::size_t length = std::strlen(target);
    std::string shown(length * MESSAGE_ESCAPE_WIDTH + 1, '\0');
    shown.resize(EscapeMessageText(target, length, shown.data(), shown.size()));
    text += shown;
    ULONG written = 0;
    DosWrite(STANDARD_ERROR_HANDLE, text.data(), static_cast<ULONG>(text.size()), &written);
}

PCSZ ChooseTarget() {
    PCSZ target = nullptr;
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(&tib, &pib) == NO_ERROR && pib && pib->pib_ultype == PT_DETACHED)
        target = "\\DETACHED.ERR";
    PCSZ value = nullptr;
    if (DosScanEnv("ERROR_OUTPUT", &value) == NO_ERROR && value) target = value;
    return target ? target : "CON";
}

} // namespace

std::ostream& OpenErrorStream() {
    if (g_errorStream) return g_errorStream->stream;
    PCSZ target = ChooseTarget();
    ErrorStream* created = new (g_storage) ErrorStream();
    HFILE file = 0;
    if (hl_internal::io::OpenErrorTarget(target, &file) == NO_ERROR) {
        created->buffer.Attach(file);
        // Nothing written may be lost when the process ends, normally or
        // through DosExit.
        std::atexit(FlushErrorStream);
        hl_internal::process::OnDirectExit(FlushErrorStream);
    } else {
        created->stream.setstate(std::ios::failbit);
    }
    g_errorStream = created;
    if (!created->stream.good()) ReportOpenFailure(target);
    return created->stream;
}

std::ostream& GetErrorStream() {
    if (!g_errorStream) return OpenErrorStream();
    return g_errorStream->stream;
}

int WriteError(const char* pszText) {
    std::ostream& stream = GetErrorStream();
    if (pszText) stream << pszText;
    return 0;
}
