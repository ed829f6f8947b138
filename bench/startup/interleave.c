/* interleave ROUNDS -- NAME PROGRAM ARG... [-- NAME PROGRAM ARG...]...
 *
 * Start-to-exit time of each command, run in turn, one run of each a round,
 * so that a load that comes and goes on the machine slows all of them alike
 * (hyperfine times one command's runs, then the next one's). Each round
 * starts one command further on: a run's place in the round changes its
 * time (the first after the round's last is quicker), and so every command
 * takes every place equally often. ROUNDS / 10
 * rounds (at least 3) run first as a warm-up and are not counted. Prints a
 * line "NAME,MEDIAN" for each command, the median in microseconds.
 * PROGRAM is a path (no search of PATH); the commands' standard output goes
 * to /dev/null, their standard error stays; their exit status is not looked
 * at. At most MAX_COMMANDS commands. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

enum { MAX_COMMANDS = 16 };

struct Command {
    const char* name;
    char** argv; /* ends at the next "--" (replaced by a null pointer) or argv's end */
};

static int Compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* One run of `command`: its time in microseconds, or -1 when it could not
 * be started. */
static double RunOnce(const struct Command* command, const posix_spawn_file_actions_t* actions) {
    pid_t pid;
    int status;
    const double start = Now();
    if (posix_spawn(&pid, command->argv[0], actions, NULL, command->argv, environ) != 0) return -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return Now() - start;
}

static int Usage(void) {
    fprintf(stderr, "usage: interleave ROUNDS -- NAME PROGRAM ARG... [-- ...] (at most %d)\n",
            MAX_COMMANDS);
    return 2;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    if (rounds < 1 || argc < 5 || strcmp(argv[2], "--") != 0) return Usage();
    struct Command commands[MAX_COMMANDS];
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0) continue;
        argv[i] = NULL; /* ends the command before it */
        if (count == MAX_COMMANDS || i + 2 >= argc) return Usage();
        commands[count].name = argv[i + 1];
        commands[count].argv = argv + i + 2;
        ++count;
    }
    for (int c = 0; c < count; ++c)
        if (commands[c].argv[0] == NULL) return Usage();
    double* times = malloc(sizeof(double) * (size_t)rounds * (size_t)count);
    if (times == NULL) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int warmup = rounds / 10 > 3 ? rounds / 10 : 3;
    for (int r = -warmup; r < rounds; ++r)
        for (int k = 0; k < count; ++k) {
            const int c = (k + r + warmup) % count; /* each command takes each place in turn */
            const double t = RunOnce(&commands[c], &actions);
            if (t < 0) {
                fprintf(stderr, "interleave: cannot run %s\n", commands[c].argv[0]);
                return 1;
            }
            if (r >= 0) times[c * rounds + r] = t;
        }
    for (int c = 0; c < count; ++c) {
        qsort(times + c * rounds, (size_t)rounds, sizeof(double), Compare);
        printf("%s,%.1f\n", commands[c].name, times[c * rounds + rounds / 2]);
    }
    free(times);
    return 0;
}
