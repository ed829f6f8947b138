/* The peer of the walk on small trees: glibc's fts over a tree, physical
 * (links not followed), the status of every entry read, N times; the
 * entries and the microseconds a walk took (the median) on stderr.
 *   walk_fts HOSTDIR N */
#include <fts.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int Ascending(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: walk_fts HOSTDIR TIMES\n");
        return 2;
    }
    const int times = atoi(argv[2]);
    double* took = calloc(times > 0 ? (size_t)times : 1, sizeof *took);
    unsigned long entries = 0;
    char* paths[] = {argv[1], NULL};
    for (int i = 0; i < times; ++i) {
        entries = 0;
        const double start = Now();
        FTS* fts = fts_open(paths, FTS_PHYSICAL, NULL);
        if (fts == NULL) return 1;
        for (FTSENT* e; (e = fts_read(fts)) != NULL;)
            if (e->fts_info != FTS_DP) ++entries;
        fts_close(fts);
        took[i] = Now() - start;
    }
    qsort(took, (size_t)times, sizeof *took, Ascending);
    fprintf(stderr, "entries %lu us %.1f\n", entries, times > 0 ? took[times / 2] : 0.0);
    free(took);
    return 0;
}
