// tw's output: standard output gathered and written through DosWrite, every
// result checked.
#include <hl/command/tw.h>

void tw::Output::Put(const char* data, std::size_t size) {
    if (failure_ != NO_ERROR) return;
    if (buffer_.size() + size > OUTPUT_BUFFER_SIZE && !Flush()) return;
    if (size >= OUTPUT_BUFFER_SIZE) { // a large piece goes out as it is
        ULONG written = 0;
        failure_ = DosWrite(file_, data, static_cast<ULONG>(size), &written);
        return;
    }
    buffer_.append(data, size);
}

bool tw::Output::Flush() {
    if (failure_ == NO_ERROR && !buffer_.empty()) {
        ULONG written = 0;
        failure_ = DosWrite(file_, buffer_.data(), static_cast<ULONG>(buffer_.size()), &written);
    }
    buffer_.clear();
    return failure_ == NO_ERROR;
}

const char* tw::WriteFailureWords(APIRET rc) {
    switch (rc) {
    case ERROR_BROKEN_PIPE:
        return "Broken pipe";
    case ERROR_DISK_FULL:
        return "No space left on device";
    case ERROR_INVALID_HANDLE:
        return "Bad file descriptor";
    default:
        return "the device refused the write";
    }
}

int tw::Finish(Output& out) {
    if (out.Flush()) return TW_OK;
    return Report(TW_REFUSED, "write error on standard output", WriteFailureWords(out.Failure()));
}
