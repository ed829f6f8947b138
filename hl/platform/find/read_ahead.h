// The directory walk's read-ahead in the directory search family: worker
// threads that list and read ahead what a depth-first walk searches next.
// Included by platform/find/ and by the walk (files/); not installed.
#pragma once

#include <cstddef>

#include <hl/platform/os2.h>

namespace hl_internal::find {

// The most memory a read-ahead holds at once: its listings (entries, names,
// status reads) and the directories it knows of, counted in bytes.
constexpr size_t READ_AHEAD_BYTES = 8u << 20;
// A walk reads alone until its searches have listed this many entries
// (its directories counted as entries of their parents): below it the
// threads cost more than they gain.
constexpr unsigned long READ_AHEAD_START_ENTRIES = 4096;
// ... and only while the host is slow to give them: two windows in a row of
// READ_AHEAD_START_ENTRIES entries that took the walk longer than this many
// nanoseconds an entry (measured: 4-5 us warm, tens of us and more where
// directories and inodes come from the disk). On a tree the host holds in
// memory the calling thread lists faster alone than with workers beside it
// (their locks, wake-ups and change watches cost it more than the status
// reads they save), so a walk there reads alone, window after window.
constexpr long long READ_AHEAD_SLOW_NS_PER_ENTRY = 15000;

// ReadAheadBegin prepares a read-ahead for the walk of `fileSpec`, made of
// searches of the directories below its directory part in the order a
// depth-first walk with FEF_SUBDIR_MASK searches them, each with
// `fileSpec`'s pattern and `attributes` (and the subdirectory search). No
// thread is made until the walk's searches have listed
// READ_AHEAD_START_ENTRIES entries at a slow pace (two windows of that many
// in a row, each taking more than READ_AHEAD_SLOW_NS_PER_ENTRY an entry,
// wall time, the visitor's included); then worker threads list the
// directories that come after the one searched then, and read the status of
// the entries those searches ask for. A search of such a directory still
// lists it itself, so it returns exactly the entries present at its own
// call, in the host's order; it takes from the read-ahead only the status
// reads of entries listed alike (same name, inode and type), and only of a
// directory in which nothing changed since the worker began to list it (an
// inotify watch placed before the listing says so; an overflow of its queue
// or a watch refused means nothing is taken), on a local file system, and
// neither of an entry read through a link nor of a file with more than one
// name (a change through another name is not seen). So records are those of
// the walk without it, attributes and stamps included, also after the
// visitor's own changes. Records are made on the calling thread; the
// workers block every signal. Held at once: READ_AHEAD_BYTES at most;
// descriptors within a quarter of the soft RLIMIT_NOFILE and 64
// (close-on-exec, never 0, 1 or 2), all given back when the walk itself
// runs out (see GiveBackDescriptors). Nothing is read of a directory whose
// search path (the directory part as given, the path below it and the
// pattern) would not fit CCHMAXPATH. No read-ahead (token 0) when the
// environment's OS2_FIND_READAHEAD is "0" or `fileSpec` is null; none ever
// wakes (asked when the walk has proven large, so that a small walk pays
// for none of it) when the process may use one CPU only
// (sched_getaffinity), the directory part is no OS/2 path, or the host
// refuses threads or has no inotify. Workers: up to one for each usable CPU, at most 8, made as
// directories wait, named "hl-readahead"; ReadAheadEnd joins them. While one
// read-ahead runs, a second Begin suspends it until its matching End (a walk
// called from a walk's visitor reads alone). A child made by fork while a
// read-ahead runs inherits none and never begins one: its walks read alone.
//   ReadAheadBegin("E:\data\*.txt", 0) => a token, 0 when there is none
ULONG ReadAheadBegin(PCSZ fileSpec, ULONG attributes);

// Ends what ReadAheadBegin's `token` started: the workers are stopped
// and joined, the descriptors closed and the listings not taken let go
// (listings searches hold stay valid). A token of 0, of another process or
// one already ended does nothing.
void ReadAheadEnd(ULONG token);

// DosFindFirst (FIL_STANDARD) for a search of the walk that `readAhead`
// (ReadAheadBegin's token) reads ahead for: a directory opened afresh takes
// what that read-ahead read of it; DosFindFirst itself never takes any.
//   FindFirstReadAhead(token, "E:\data\sub\*.txt", &hdir, 0, &record,
//                      sizeof record, &count) => as DosFindFirst
APIRET FindFirstReadAhead(ULONG readAhead, PCSZ fileSpec, HDIR* phdir, ULONG attributes,
                          void* buffer, ULONG size, ULONG* count);

// The calling thread ran out of descriptors: the read-ahead running, if
// any, closes every descriptor it holds (waiting for the reads in progress)
// and opens none for the rest of its walk. True when it held any, so that
// the caller's open is worth trying again: then it finds what the walk
// without read-ahead finds.
bool GiveBackDescriptors();

} // namespace hl_internal::find
