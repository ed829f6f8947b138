// The directory search without overlapped status reads: the build found no
// io_uring library, so every status read is made one at a time.
#include <hl/platform/find/find.h>
#include <hl/platform/find/testing.h>

namespace hl_internal::find {

bool CanOverlap() {
    return false;
}

void ReadTogether(StatusRead*, size_t) {}

Way ChooseWay() {
    return Way::Direct;
}

bool ReadInfoTimed(int dirFd, const char* name, unsigned char type, EntryInfo& info) {
    return ReadInfo(dirFd, name, type, info);
}

} // namespace hl_internal::find

void hl_internal::find::ForceSearchOverlap(int) {}

bool hl_internal::find::SearchOverlaps() {
    return false;
}

unsigned long hl_internal::find::OverlappedStatusReads() {
    return 0;
}
