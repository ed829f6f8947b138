// Test seams of the directory search, for the project's tests and fuzz
// targets only; not installed.
#pragma once

#include <functional>

#include <hl/platform/os2.h>

namespace hl_internal::find {

// Number of searches open now.
int OpenSearchCount();

// Number of searches so far served from the listing of the search before
// them instead of reading their directory again (see above).
long ReplayedSearchCount();

// How many seconds old a directory's times must be, when read before a
// search of it, for the next search of it to be served from that search's
// listing (2 unless set; tests set 0 and let the clock move on between
// changing a directory and searching it).
void SetSearchSettleSeconds(int seconds);

// How the directory search makes its status reads from the next search on:
// -1 as the host and the environment decide (OS2_FIND_OVERLAP), 0 one at a
// time, 1 as on a host that refuses io_uring (the search finds that out and
// reads one at a time), 2 overlapped in every batch of two or more where the
// host allows it (as when every read waits for the device).
void ForceSearchOverlap(int setting);

// Whether the directory search overlaps its status reads (asks the host
// when it has not yet).
bool SearchOverlaps();

// Status reads made so far through the io_uring, for all searches.
unsigned long OverlappedStatusReads();

// Status calls made so far by all searches: status system calls, plus the
// reads made through the io_uring and the calls that handed them over.
unsigned long SearchStatusCalls();

// Calls `hook` after each read of directory entries from the host, before
// any of their status is read (an empty hook ends that).
void OnDirectoryRead(std::function<void()> hook);

// Whether the search trusts the directory times of the file system that holds
// host directory `hostPath` to tell that a directory's entries changed (false
// when it cannot be opened).
bool TrustsDirectoryTimes(PCSZ hostPath);

} // namespace hl_internal::find
