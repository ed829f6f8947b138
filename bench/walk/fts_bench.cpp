// The peer of the walk on small trees: glibc's fts over a tree, physical
// (links not followed), the status of every entry read, N times; the
// entries and the microseconds a walk took (the median) on stderr.
//   walk_fts HOSTDIR N
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fts.h>
#include <vector>

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: walk_fts HOSTDIR TIMES\n");
        return 2;
    }
    const int times = atoi(argv[2]);
    std::vector<double> took;
    unsigned long entries = 0;
    char* paths[] = {argv[1], nullptr};
    for (int i = 0; i < times; ++i) {
        entries = 0;
        const double start = Now();
        FTS* fts = fts_open(paths, FTS_PHYSICAL, nullptr);
        if (fts == nullptr) return 1;
        for (FTSENT* e; (e = fts_read(fts)) != nullptr;)
            if (e->fts_info != FTS_DP) ++entries;
        fts_close(fts);
        took.push_back(Now() - start);
    }
    std::sort(took.begin(), took.end());
    fprintf(stderr, "entries %lu us %.1f\n", entries, took.empty() ? 0.0 : took[took.size() / 2]);
    return 0;
}
