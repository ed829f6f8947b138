// Test seams of the directory search, for the project's tests and fuzz
// targets only; not installed.
#pragma once

#include <cstddef>
#include <functional>

#include <hl/platform/os2.h>

namespace hl_internal::find {

// Number of searches open now.
int OpenSearchCount();

// How many seconds old a directory's times must be, when read before a
// search of it, for the next search of it to be served from that search's
// listing (2 unless set; tests set 0 and let the clock move on between
// changing a directory and searching it).
void SetSearchSettleSeconds(int seconds);

// Makes the host refuse the read-ahead's threads from the next walk on
// (true), as a host without threads would, or lets it have them (false).
void RefuseReadAheadThreads(bool refuse);

// Makes a walk's read-ahead start at the walk's first directory (true)
// rather than once the walk has listed READ_AHEAD_START_ENTRIES entries
// (false, as shipped), so that small trees show its workers.
void StartReadAheadAtOnce(bool atOnce);

// The pace, in nanoseconds an entry, that a window of a walk's entries must
// be slower than for its read-ahead to wake (0: any window wakes it; -1: as
// shipped, READ_AHEAD_SLOW_NS_PER_ENTRY).
void SetReadAheadSlowPace(long long nanoseconds);

// Worker threads of the read-ahead running now, or of the last one begun
// (0 when the last walk read alone).
int ReadAheadWorkers();

// The most bytes a read-ahead has held at once since the last reset, and
// the most levels below a walk's top at which it opened a directory;
// ResetReadAheadPeaks sets both to 0.
size_t ReadAheadPeakBytes();
size_t ReadAheadDeepest();
void ResetReadAheadPeaks();

// Records made so far from status reads that the read-ahead made, and
// searches served so far from a read-ahead's listing in place of the host's.
unsigned long ReadAheadRecords();
unsigned long ReadAheadListingsServed();

// Status system calls made so far by all searches and the read-ahead.
unsigned long SearchStatusCalls();

// Calls `hook` after each read of directory entries from the host, before
// any of their status is read (an empty hook ends that).
void OnDirectoryRead(std::function<void()> hook);

// Whether the search trusts the directory times of the file system that holds
// host directory `hostPath` to tell that a directory's entries changed (false
// when it cannot be opened).
bool TrustsDirectoryTimes(PCSZ hostPath);

} // namespace hl_internal::find
