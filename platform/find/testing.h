// Seams of the host layer for the project's tests and fuzz targets: they seed
// and inspect the desktop object store, put a key source in place of the
// terminal, fix the clock and count the directory searches. Not installed and
// not used by the library itself; the seams live in namespace hl_internal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <hl/platform/internal.h>
#include <hl/platform/os2.h>

namespace hl_internal {

// --- The drive map ------------------------------------------------------------
// Forgets the directory remembered for every drive and the last selection:
// each drive but the current one is at its root again.
void PlatformForgetDriveDirs();

// --- The desktop object store -------------------------------------------------
// (PlatformStorePath, PlatformObjectInfo and PlatformQueryObjectInfo:
// <hl/platform/internal.h>.)

// Number of objects in the store, the well-known ones included; -1 when the
// store cannot be read (0 objects stored yet counts the well-known ones).
long PlatformObjectCount();

// Makes the next `count` calls of WinSetObjectData fail without touching the
// store (0 turns it off).
void PlatformFailSetObjectData(int count);

// --- The clock ----------------------------------------------------------------
// Makes DosGetDateTime read the host clock as `hostSeconds` (seconds since
// 1970-01-01 00:00:00 UTC, hundredths 0) until PlatformReleaseClock.
void PlatformFixClock(int64_t hostSeconds);
void PlatformReleaseClock();

// --- The keyboard and the screen -----------------------------------------------
// Puts `keys` in place of the terminal: KbdCharIn decodes them as bytes the
// terminal sent (a byte that is not there yet counts as not coming in time;
// past the last byte the read fails with ERROR_HANDLE_EOF), and VioWrtTTY
// keeps what it would write to the terminal for PlatformTakeEcho. Replaces
// the keys of an earlier call.
void PlatformUseKeySource(const std::string& keys);

// What VioWrtTTY wrote since the last call, emptied by the call.
std::string PlatformTakeEcho();

// Returns the keyboard and the screen to the terminal (or standard input).
void PlatformUseTerminal();

// --- The directory search -----------------------------------------------------
// Number of searches open now.
int PlatformOpenSearchCount();

// Number of searches so far served from the listing of the search before
// them instead of reading their directory again (see above).
long PlatformReplayedSearchCount();

// How many seconds old a directory's times must be, when read before a
// search of it, for the next search of it to be served from that search's
// listing (2 unless set; tests set 0 and let the clock move on between
// changing a directory and searching it).
void PlatformSetSearchSettleSeconds(int seconds);

// How the directory search makes its status reads from the next search on:
// -1 as the host and the environment decide (OS2_FIND_OVERLAP), 0 one at a
// time, 1 as on a host that refuses io_uring (the search finds that out and
// reads one at a time), 2 overlapped in every batch of two or more where the
// host allows it (as when every read waits for the device).
void PlatformForceSearchOverlap(int setting);

// Whether the directory search overlaps its status reads (asks the host
// when it has not yet).
bool PlatformSearchOverlaps();

// Status reads made so far through the io_uring, for all searches.
unsigned long PlatformOverlappedStatusReads();

// Status calls made so far by all searches: status system calls, plus the
// reads made through the io_uring and the calls that handed them over.
unsigned long PlatformSearchStatusCalls();

// Calls `hook` after each read of directory entries from the host, before
// any of their status is read (an empty hook ends that).
void PlatformOnDirectoryRead(std::function<void()> hook);

// Whether the search trusts the directory times of the file system that holds
// host directory `hostPath` to tell that a directory's entries changed (false
// when it cannot be opened).
bool PlatformTrustsDirectoryTimes(PCSZ hostPath);

} // namespace hl_internal
