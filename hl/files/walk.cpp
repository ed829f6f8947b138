// ForEachFile: the wildcard walk of one directory level, and of the levels
// below it on request.
#include <cstdio>
#include <cstring>
#include <ostream>

#include <hl/files/files.h>
#include <hl/files/walk_internal.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Copies `pszFrom` into the FEF_PATH_AREA-byte area `szTo`; false (nothing
// copied) when it does not fit.
bool CopyPath(char* szTo, const char* pszFrom) {
    const size_t length = strlen(pszFrom);
    if (length > FEF_PATH_AREA - 1) return false;
    memcpy(szTo, pszFrom, length + 1);
    return true;
}

// Puts `a`, `b` and `c` one after another into the FEF_PATH_AREA-byte area
// `szTo`; false (nothing written) when they do not fit.
bool ConcatPath(char* szTo, const char* a, const char* b, const char* c) {
    const size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    if (la + lb + lc > FEF_PATH_AREA - 1) return false;
    memcpy(szTo, a, la);
    memcpy(szTo + la, b, lb);
    memcpy(szTo + la + lb, c, lc + 1);
    return true;
}

// The current drive and directory as a full path, "E:\data\sub" ("E:\" at
// the root), in the FEF_PATH_AREA-byte area `szTo`.
APIRET SaveCurrentDir(char* szTo) {
    ULONG drive = 0, drives = 0;
    APIRET rc = DosQueryCurrentDisk(&drive, &drives);
    if (rc != NO_ERROR) return rc;
    szTo[0] = static_cast<char>('A' + drive - 1);
    szTo[1] = ':';
    szTo[2] = '\\';
    ULONG length = FEF_PATH_AREA - 3;
    rc = DosQueryCurrentDir(0, szTo + 3, &length);
    return rc == ERROR_BUFFER_OVERFLOW ? ERROR_FILENAME_EXCED_RANGE : rc;
}

// Returns to the saved drive and directory, trying twice. A failed attempt
// can leave the process on the saved drive but not in its directory; then it
// goes back to where it was before the attempt, never a third place.
void ChangeBack(const char* szSaved) {
    char szHere[FEF_PATH_AREA];
    const bool known = SaveCurrentDir(szHere) == NO_ERROR;
    if (hl_internal::files::ChangeDriveDirChecked(szSaved) ||
        hl_internal::files::ChangeDriveDirChecked(szSaved))
        return;
    if (known) hl_internal::files::ChangeDriveDirChecked(szHere);
}

// The read-ahead of one walk, begun and ended with it (also when a visitor
// throws).
class ReadAhead {
  public:
    ReadAhead(const char* pszFileSpec, ULONG flAttr)
        : token_(hl_internal::find::ReadAheadBegin(pszFileSpec, flAttr)) {}
    ~ReadAhead() { hl_internal::find::ReadAheadEnd(token_); }
    ULONG Token() const { return token_; }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

  private:
    ULONG token_;
};

// One level of the walk (see ForEachFile); its searches take what read-ahead
// `readAhead` (0: none) read.
int WalkLevel(FileVisitor pfnVisit, const char* pszFileSpec, ULONG flAttr, ULONG flFlags,
              ULONG ulUser, ULONG readAhead) {
    const bool recurse = (flFlags & FEF_RECURSE) != 0;
    const bool changeDir = (flFlags & FEF_CHANGEDIR) != 0;

    // The search path, split at its last separator.
    char szFileSpec[FEF_PATH_AREA];
    char szPattern[FEF_PATH_AREA];
    char szSaved[FEF_PATH_AREA] = "";
    if (!CopyPath(szFileSpec, pszFileSpec)) return static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
    char* pszLastSep = nullptr;
    for (char* p = szFileSpec; *p; ++p)
        if (IsSeparator(*p)) pszLastSep = p;
    const bool hasDir = pszLastSep != nullptr;
    strcpy(szPattern, hasDir ? pszLastSep + 1 : szFileSpec);
    if (szPattern[0] == '\0') {
        if (strlen(szFileSpec) + 3 > FEF_PATH_AREA - 1)
            return static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
        strcat(szFileSpec, "*.*");
    }
    if (changeDir && hasDir) {
        const APIRET rc = SaveCurrentDir(szSaved);
        if (rc != NO_ERROR) return static_cast<int>(rc);
    }

    if (flFlags & FEF_TRACE)
        hl_internal::process::StandardOutput() << "ForEachFile: " << pszFileSpec << std::endl;

    FILEFINDBUF3 find;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    APIRET rc = hl_internal::find::FindFirstReadAhead(readAhead, szFileSpec, &hdir, flAttr, &find,
                                                      FEF_FIND_AREA, &count);
    if (hasDir) pszLastSep[1] = '\0'; // the directory part alone
    const char* pszPrefix = hasDir && !changeDir ? szFileSpec : "";

    if (changeDir && hasDir && !hl_internal::files::ChangeDriveDirChecked(szFileSpec)) {
        // Names would be taken relative to the wrong directory: visit none.
        if (rc == NO_ERROR) DosFindClose(hdir);
        ChangeBack(szSaved);
        return static_cast<int>(ERROR_PATH_NOT_FOUND);
    }

    int code = static_cast<int>(rc);
    while (code == 0) {
        const int stop = pfnVisit(&find, pszPrefix, ulUser);
        if (stop != 0) {
            code = stop;
            break;
        }
        count = 1;
        code = static_cast<int>(DosFindNext(hdir, &find, FEF_FIND_AREA, &count));
    }
    if (rc == NO_ERROR) DosFindClose(hdir);

    if (recurse) {
        char szSub[FEF_PATH_AREA];
        const char* pszBase = hasDir && !changeDir ? szFileSpec : "";
        if (!ConcatPath(szSub, pszBase, "*", "")) {
            code = static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
        } else {
            hdir = HDIR_CREATE;
            count = 1;
            rc = hl_internal::find::FindFirstReadAhead(readAhead, szSub, &hdir, FEF_SUBDIR_MASK,
                                                       &find, FEF_FIND_AREA, &count);
            code = static_cast<int>(rc);
            while (code == 0) {
                if (find.achName[0] != '.') {
                    char szName[FEF_PATH_AREA];
                    if (ConcatPath(szName, pszBase, find.achName, "\\") &&
                        ConcatPath(szSub, szName, szPattern, ""))
                        WalkLevel(pfnVisit, szSub, flAttr, flFlags, ulUser, readAhead);
                }
                count = 1;
                code = static_cast<int>(DosFindNext(hdir, &find, FEF_FIND_AREA, &count));
            }
            if (rc == NO_ERROR) DosFindClose(hdir);
        }
        if (changeDir && hasDir) ChangeBack(szSaved);
    }
    return code;
}

} // namespace

int ForEachFile(FileVisitor pfnVisit, const char* pszFileSpec, ULONG flAttr, ULONG flFlags,
                ULONG ulUser) {
    if (pfnVisit == nullptr || pszFileSpec == nullptr)
        return static_cast<int>(ERROR_INVALID_PARAMETER);
    if ((flFlags & FEF_RECURSE) == 0)
        return WalkLevel(pfnVisit, pszFileSpec, flAttr, flFlags, ulUser, 0);
    const ReadAhead readAhead(pszFileSpec, flAttr);
    return WalkLevel(pfnVisit, pszFileSpec, flAttr, flFlags, ulUser, readAhead.Token());
}
