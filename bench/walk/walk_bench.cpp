// The walk over a whole tree: every entry's path, size and three stamps on
// standard output, as `find DIR -printf '%p %s %A@ %T@ %C@\n'` prints them.
//
//   walk_bench HOSTDIR     maps HOSTDIR as drive X: and walks "X:\" with
//                          FEF_RECURSE; the count of entries, of the records
//                          made from the read-ahead, of the status calls and
//                          of the read-ahead's workers go to stderr.
//   walk_bench HOSTDIR N   walks it N times with a visitor that only counts,
//                          and adds the microseconds a walk took (the
//                          median of the N) to that line.
// OS2_FIND_READAHEAD=0 in the environment makes the walk read alone;
// WALK_AT_ONCE=1 starts its read-ahead at once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <hl/files/files.h>
#include <hl/platform/find/testing.h>

namespace {

constexpr ULONG ALL = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
unsigned long g_entries = 0;

// "00" to "99", two characters each.
constexpr char PAIRS[] = "0001020304050607080910111213141516171819"
                         "2021222324252627282930313233343536373839"
                         "4041424344454647484950515253545556575859"
                         "6061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";

char* Two(char* out, unsigned value) {
    memcpy(out, PAIRS + 2 * (value % 100), 2);
    return out + 2;
}

// The decimal digits of `value`, as few as it needs.
char* Decimal(char* out, unsigned long value) {
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const size_t length = static_cast<size_t>(digits + sizeof digits - p);
    memcpy(out, p, length);
    return out + length;
}

// " YYYY-MM-DD hh:mm:ss"
char* Stamp(char* out, FDATE date, FTIME time) {
    const unsigned year = 1980u + date.year;
    *out++ = ' ';
    out = Two(out, year / 100);
    out = Two(out, year);
    *out++ = '-';
    out = Two(out, date.month);
    *out++ = '-';
    out = Two(out, date.day);
    *out++ = ' ';
    out = Two(out, time.hours);
    *out++ = ':';
    out = Two(out, time.minutes);
    *out++ = ':';
    return Two(out, time.twosecs * 2u);
}

// The lines go out through one large area, written when it fills (one
// stdio call per area rather than one per line). A line is at most a prefix
// and a name (each shorter than CCHMAXPATH), a size and three stamps.
constexpr size_t LINE_MOST = 2 * CCHMAXPATH + 128;
char g_out[1 << 20];
size_t g_used = 0;

void Flush() {
    fwrite_unlocked(g_out, 1, g_used, stdout);
    g_used = 0;
}

int Print(FILEFINDBUF3* pFind, const char* pszPrefix, ULONG) {
    const char* name = pFind->achName;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return 0;
    ++g_entries;
    if (g_used > sizeof g_out - LINE_MOST) Flush();
    char* const line = g_out + g_used;
    const size_t prefix = strlen(pszPrefix);
    char* out = line;
    memcpy(out, pszPrefix, prefix);
    out += prefix;
    memcpy(out, name, pFind->cchName);
    out += pFind->cchName;
    *out++ = ' ';
    out = Decimal(out, pFind->cbFile);
    out = Stamp(out, pFind->fdateLastAccess, pFind->ftimeLastAccess);
    out = Stamp(out, pFind->fdateLastWrite, pFind->ftimeLastWrite);
    out = Stamp(out, pFind->fdateCreation, pFind->ftimeCreation);
    *out++ = '\n';
    g_used += static_cast<size_t>(out - line);
    return 0;
}

int Count(FILEFINDBUF3*, const char*, ULONG) {
    ++g_entries;
    return 0;
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: walk_bench HOSTDIR [TIMES]\n");
        return 2;
    }
    setenv("OS2_DRIVE_X", argv[1], 1);
    // WALK_AT_ONCE=1: the read-ahead starts at the walk's first directory,
    // however small the tree (to measure its bounds on trees where it would
    // not start by itself).
    const char* atOnce = getenv("WALK_AT_ONCE");
    if (atOnce != nullptr && strcmp(atOnce, "1") == 0)
        hl_internal::find::StartReadAheadAtOnce(true);
    if (argc == 3) {
        const int times = atoi(argv[2]);
        std::vector<double> took;
        int rc = 0, workers = 0;
        for (int i = 0; i < times; ++i) {
            g_entries = 0;
            const double start = Now();
            rc = ForEachFile(Count, "X:\\", ALL, FEF_RECURSE, 0);
            took.push_back(Now() - start);
            if (hl_internal::find::ReadAheadWorkers() > workers)
                workers = hl_internal::find::ReadAheadWorkers();
        }
        std::sort(took.begin(), took.end());
        fprintf(stderr, "entries %lu result %d readahead %lu calls %lu workers %d us %.1f\n",
                g_entries, rc, hl_internal::find::ReadAheadRecords(),
                hl_internal::find::SearchStatusCalls(), workers,
                took.empty() ? 0.0 : took[took.size() / 2]);
        return 0;
    }
    const int rc = ForEachFile(Print, "X:\\", ALL, FEF_RECURSE, 0);
    Flush();
    fflush(stdout);
    fprintf(stderr, "entries %lu result %d readahead %lu calls %lu workers %d\n", g_entries, rc,
            hl_internal::find::ReadAheadRecords(), hl_internal::find::SearchStatusCalls(),
            hl_internal::find::ReadAheadWorkers());
    return 0;
}
