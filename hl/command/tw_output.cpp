// tw's output: standard output gathered and written through DosWrite, every
// result checked.
#include <hl/command/tw.h>

void tw::Output::PutBeyond(const char* data, std::size_t size) {
    // What was gathered earlier must go out first, or the pieces would change order. After a
    // failed write the new piece is dropped.
    if (!Flush()) return;
    if (size >= OUTPUT_BUFFER_SIZE) { // a large piece goes out as it is
        ULONG written = 0;
        failure_ = DosWrite(file_, data, static_cast<ULONG>(size), &written);
        return;
    }
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
}

bool tw::Output::Flush() {
    // The first failure sticks: no later write is tried and Failure() keeps its code, so a verb
    // may go on putting text and check once, in Finish.
    if (failure_ == NO_ERROR && used_ > 0) {
        ULONG written = 0;
        failure_ = DosWrite(file_, buffer_.get(), static_cast<ULONG>(used_), &written);
    }
    used_ = 0;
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

// Output still in the buffer is written only here, so a verb returns through this call.
int tw::Finish(Output& out) {
    if (out.Flush()) return TW_OK;
    return Report(TW_REFUSED, "write error on standard output", WriteFailureWords(out.Failure()));
}
