// Files and directories: the directory walk and the helpers it uses.
#pragma once

// ---------------------------------------------------------------------------
// Presence of several texts
// ---------------------------------------------------------------------------

// Takes `count` text pointers (const char* or char*; pass a null one as
// nullptr or a null pointer of a pointer type, never as a plain 0) and returns
// the last of them when none is null. At the first null pointer it returns a
// shared, constant empty text at once; callers never write through it. A
// count of 0 or less also gives the shared empty text.
//   LastIfAllPresent(3, "a", "b", "c")     => "c" (the third pointer itself)
//   LastIfAllPresent(3, "a", nullptr, "c") => "" (the shared empty text)
//   LastIfAllPresent(1, p)                 => p, or "" when p is null
//   LastIfAllPresent(0)                    => ""
const char* LastIfAllPresent(int count, ...);

// ---------------------------------------------------------------------------
// Directory walk
// ---------------------------------------------------------------------------
#include <hl/platform/os2.h>

// Flags of ForEachFile; other bits have no effect.
constexpr ULONG FEF_RECURSE = 0x0001;   // then every subdirectory, depth first
constexpr ULONG FEF_CHANGEDIR = 0x0002; // visit from inside the directory
constexpr ULONG FEF_TRACE = 0x1000;     // "ForEachFile: <search path>" on entering each level

// Room that every search call of the walk gets for its one record.
constexpr ULONG FEF_FIND_AREA = 286;
// Size of each working text of a level (a path and its terminator).
constexpr ULONG FEF_PATH_AREA = CCHMAXPATH;
// Attribute mask of the subdirectory search: directories only, and only
// those without the hidden or system attribute.
constexpr ULONG FEF_SUBDIR_MASK = MUST_HAVE_DIRECTORY | FILE_DIRECTORY;

// The visitor: the entry's record (valid during the call only), the
// directory prefix (owned by the walk) and the caller's value. 0 goes on;
// any other value ends the file list of the directory in progress.
typedef int (*FileVisitor)(FILEFINDBUF3* pFind, const char* pszPrefix, ULONG ulUser);

// Hands every entry that matches `pszFileSpec` and the attribute mask `flAttr`
// (see DosFindFirst) to `pfnVisit`, with `ulUser`. The search path's
// directory part is everything up to and including its last "\" (or "/"),
// its pattern the rest; an empty pattern means "*.*"; without a directory
// part the current directory is searched. The prefix is the directory part
// (with its trailing separator) when there is one and FEF_CHANGEDIR is off,
// else "": prefix and name give the entry's path.
//   ("E:\data\*.txt", 0)  => visits "E:\data\" + "a.txt", ...; returns 18
//   ("*.txt", FEF_RECURSE) => "" + "a.txt", then "sub\" + "b.txt", then
//                            "sub\deeper\" + ..., subdirectories depth first
//   visitor returns 5 on the first entry: 5 after one visit without
//   FEF_RECURSE; with it the subdirectories are still walked and the result
//   is that of the subdirectory search (18)
// FEF_RECURSE: after the directory's list, each subdirectory (found with
// FEF_SUBDIR_MASK; names beginning with "." never) is walked with the same
// pattern, mask, flags and value; its result is not used. FEF_CHANGEDIR: the
// directory part becomes the current drive and directory while its entries
// are visited; with FEF_RECURSE the directory current before is current
// again when the level ends, without it the walk ends inside the directory.
// FEF_TRACE: "ForEachFile: " and the level's search path as received, a
// line end and a flush on standard output, as each level starts.
// Returns the level's last code, never 0: the visitor's non-zero value when
// it stopped the list (without FEF_RECURSE), else the code that ended the
// search (ERROR_NO_MORE_FILES, 18, when all was seen; the search's failure,
// such as ERROR_PATH_NOT_FOUND, otherwise); with FEF_RECURSE the code that
// ended the subdirectory search.
// Bounds, decided here: a search path (with "*.*" put to an empty
// pattern), a subdirectory's search path or the saved current directory
// that would not fit FEF_PATH_AREA makes that level not entered: no trace, no
// search, no change of directory; the top level then returns
// ERROR_FILENAME_EXCED_RANGE (206), a subdirectory is skipped. Under
// FEF_CHANGEDIR, when the current directory cannot be saved (none is known),
// the level is not entered either and returns that query's failure; when the
// change into the directory fails, the level visits nothing, makes no
// subdirectory search, returns to the saved directory and returns
// ERROR_PATH_NOT_FOUND (3). A failed change back is tried once more, and
// otherwise the process stays where it is. A null visitor or search path
// gives ERROR_INVALID_PARAMETER (87) with nothing visited.
// Read-ahead (FEF_RECURSE only; see ReadAheadBegin in
// platform/find/read_ahead.h): once the walk has listed two windows of
// 4096 entries in a row, each at more than 15 us an entry (a smaller walk,
// or one of a tree the host holds in memory, makes no thread: there the
// walk alone is faster), worker threads list the directories it
// visits next and read their entries' status while it visits the ones
// before. Visits, records (attributes, sizes and stamps included), codes and
// the visitor's arguments are those of the walk without it, also after the
// visitor's own changes, and the visitor always runs on the calling thread:
// each directory is still listed at its visit, and only the status reads of
// entries listed alike, in a directory an inotify watch shows unchanged
// since before the worker listed it, are taken from the read-ahead. Bounds:
// at most 8 MiB held at once (listings and the directories known, whatever
// the tree's depth and width), nothing read below the depth the walk can
// enter, and 64 descriptors (a quarter of the soft RLIMIT_NOFILE when that
// is lower), all given back when the walk itself runs out, so that every
// descriptor limit gives the visits of the walk without read-ahead; the
// threads exist only during the call and are joined before it returns. None
// with OS2_FIND_READAHEAD=0, on one CPU, on a host that refuses threads or
// has no inotify, or in a walk that a visitor of a walk makes.
int ForEachFile(FileVisitor pfnVisit, const char* pszFileSpec, ULONG flAttr, ULONG flFlags,
                ULONG ulUser);

// Sets the current drive and directory from `pszPath` (at most 259
// characters). With a drive ("X:" first): a trailing "\" is dropped unless
// the path is 3 characters long, the drive becomes current and the rest
// becomes its current directory (also when the rest is empty). Without: a
// trailing "\" is dropped unless the path is "\", and the path becomes the
// current directory. Always returns 1; the outcome of the changes is not
// looked at. A null or longer path changes nothing, and a drive that cannot
// be selected leaves the directory as it is (the rest of the path is not
// applied to the current drive instead).
//   "e:\os2\" => drive 5, directory "\os2"     "E:\" => drive 5, "\"
//   "\os2\"   => "\os2" on the current drive   "E:" => drive 5, request ""
int ChangeDriveDir(const char* pszPath);
