// The directory search without overlapped status reads: the build found no
// io_uring library, so every status read is made one at a time.
#include <hl/platform/find_internal.h>
#include <hl/platform/testing.h>

namespace hl_internal::findsearch {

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

} // namespace hl_internal::findsearch

void hl_internal::PlatformForceSearchOverlap(int) {}

bool hl_internal::PlatformSearchOverlaps() {
    return false;
}

unsigned long hl_internal::PlatformOverlappedStatusReads() {
    return 0;
}
