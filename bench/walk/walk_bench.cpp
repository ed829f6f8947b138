// The walk over a whole tree: every entry's path, size and three stamps on
// standard output, as `find DIR -printf '%p %s %A@ %T@ %C@\n'` prints them.
//
//   walk_bench HOSTDIR     maps HOSTDIR as drive X: and walks "X:\" with
//                          FEF_RECURSE; the count of entries goes to stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/files.h"

namespace {

constexpr ULONG ALL = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
unsigned long g_entries = 0;

char* Digits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    return out + width;
}

// " YYYY-MM-DD hh:mm:ss"
char* Stamp(char* out, FDATE date, FTIME time) {
    *out++ = ' ';
    out = Digits(out, 1980u + date.year, 4);
    *out++ = '-';
    out = Digits(out, date.month, 2);
    *out++ = '-';
    out = Digits(out, date.day, 2);
    *out++ = ' ';
    out = Digits(out, time.hours, 2);
    *out++ = ':';
    out = Digits(out, time.minutes, 2);
    *out++ = ':';
    return Digits(out, time.twosecs * 2u, 2);
}

int Print(FILEFINDBUF3* pFind, const char* pszPrefix, ULONG) {
    const char* name = pFind->achName;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return 0;
    ++g_entries;
    char line[CCHMAXPATH + 128];
    const size_t prefix = strlen(pszPrefix);
    char* out = line;
    memcpy(out, pszPrefix, prefix);
    out += prefix;
    memcpy(out, name, pFind->cchName);
    out += pFind->cchName;
    out += snprintf(out, 16, " %lu", static_cast<unsigned long>(pFind->cbFile));
    out = Stamp(out, pFind->fdateLastAccess, pFind->ftimeLastAccess);
    out = Stamp(out, pFind->fdateLastWrite, pFind->ftimeLastWrite);
    out = Stamp(out, pFind->fdateCreation, pFind->ftimeCreation);
    *out++ = '\n';
    fwrite_unlocked(line, 1, static_cast<size_t>(out - line), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: walk_bench HOSTDIR\n");
        return 2;
    }
    setenv("OS2_DRIVE_X", argv[1], 1);
    static char buffer[1 << 20];
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const int rc = ForEachFile(Print, "X:\\", ALL, FEF_RECURSE, 0);
    fflush(stdout);
    fprintf(stderr, "entries %lu result %d\n", g_entries, rc);
    return 0;
}
