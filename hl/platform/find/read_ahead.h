// The directory walk's read-ahead in the directory search family: worker
// threads that list and read ahead what a depth-first walk searches next.
// Included by platform/find/ and by the walk (files/); not installed.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::find {

// ReadAheadBegin starts worker threads that list, ahead of the walk,
// the directories below the directory part of `fileSpec` in the order a
// depth-first walk with FEF_SUBDIR_MASK searches them, and read the status
// of the entries that `fileSpec`'s pattern and `attributes` (or the
// subdirectory search) ask for. A search of such a directory still lists it
// itself, so it returns exactly the entries present at its own call, in the
// host's order; it takes from the read-ahead only the status reads of the
// entries listed alike then (same name, inode and type), and reads the rest
// itself. So an entry made, removed or renamed before the search is seen as
// without read-ahead; an entry's size and stamps may be those of the read
// ahead, a little earlier. Records are made on the calling thread; the
// workers block every signal. Held at once: at most 65536 entries (about
// 10 MiB), descriptors within a quarter of the soft RLIMIT_NOFILE and 64
// (close-on-exec, never 0, 1 or 2). No read-ahead (token 0) when the
// environment's OS2_FIND_READAHEAD is "0", the process may use one CPU only
// (sched_getaffinity), the host refuses threads, or `fileSpec` is null or its
// directory part is no OS/2 path. Workers: up to one for each usable CPU,
// at most 8, made as directories wait, named "hl-readahead";
// ReadAheadEnd joins them. While one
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

} // namespace hl_internal::find
