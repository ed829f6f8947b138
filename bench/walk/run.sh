#!/bin/bash
# The directory walk against find, du, bfs and fdfind, warm and cold, side by
# side, with the goals beside the ratios ("MET" or "NOT MET").
#
#   bench/walk/run.sh [BUILD_DIR] [small|warm|cold|memory|all]
#
# small: trees of 1 directory and 30 files, 4 and 11, 61 and 480, each
#   walked WALKS times (default 2000) in one process with a visitor that
#   counts, on 7 and 2 CPUs, against the walk without read-ahead and glibc's
#   fts (FTS_PHYSICAL, the status of every entry read); the medians of RUNS
#   rounds taking turns, and the read-ahead's workers (goal: none).
# memory: the peak resident memory of the walk with and without read-ahead
#   on a 10,000-level chain, 2,000 levels of 255-character names, 40,000
#   subdirectories and 1,000,000 files (goal: at most 16 MiB more), and the
#   output of both compared under ulimit -n 16 to 140 on a chain of 300
#   levels with 40 files each (goal: identical at every limit).
#
# walk is `walk_bench TREE`: ForEachFile with FEF_RECURSE over TREE (default
# /usr, WALK_TREE to change), printing every entry's path, size and three
# stamps, as `find TREE -printf '%p %s %A@ %T@ %C@\n'` and
# `bfs TREE -printf ...` do; `du -s TREE` reads every status too; `fdfind -HIu`
# lists names only, on all its threads, in no order. Each figure is the
# median of RUNS runs (default 3), the tools taking turns; output goes to
# /dev/null.
#   warm: after one run of each, on min(7, CPUs) CPUs (taskset); then the
#         walk on 2 CPUs against itself without read-ahead
#         (OS2_FIND_READAHEAD=0), and on 1 CPU (where it reads alone).
#   cold: the same on a copy of TREE on a loop device attached with direct
#         I/O (../shared/tools/cold-tree), emptied of its cache before every
#         run; where the host allows no loop devices it says so and skips.
#         COLD_MNT (default /tmp/hl-walk-cold) is set up and torn down here,
#         unless a tree is there already, which is used as it is.
# Then the status calls per entry (strace -f) and where the calling thread's
# time goes (its own system calls, strace without -f).
# BUILD_DIR is a release build (default build/release); walk_bench is taken
# from BUILD_DIR/bench/walk when it is built there, else compiled here
# against BUILD_DIR's libraries.
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD

BUILD_DIR=${1:-build/release}
MODE=${2:-all}
RUNS=${RUNS:-3}
TREE=${WALK_TREE:-/usr}
COLD_TREE=${COLD_TREE:-$top/../shared/tools/cold-tree}
# A worktree lies one folder deeper than the checkout beside shared/.
[[ -x $COLD_TREE ]] || [[ ! -x $top/../../shared/tools/cold-tree ]] || COLD_TREE=$top/../../shared/tools/cold-tree
COLD_MNT=${COLD_MNT:-/tmp/hl-walk-cold}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/walkbench.XXXXXX")
cold_made=0
cleanup() {
    rm -rf "$WORK"
    if [[ $cold_made == 1 ]]; then "$COLD_TREE" teardown "$COLD_MNT" > /dev/null 2>&1; fi
}
trap cleanup EXIT

if [[ ! -d "$BUILD_DIR" ]]; then cmake --preset release -B "$BUILD_DIR" > /dev/null || exit 2; fi
BENCH="$BUILD_DIR/bench/walk/walk_bench"
if [[ -x "$BENCH" ]]; then
    cmake --build "$BUILD_DIR" --target walk_bench walk_fts > /dev/null || exit 2
else
    cmake --build "$BUILD_DIR" --target hl_files hl_platform_testing > /dev/null || exit 2
    BENCH="$WORK/walk_bench"
    c++ -std=c++20 -O2 -I"$top" bench/walk/walk_bench.cpp \
        "$BUILD_DIR/files/libhl_files.a" "$BUILD_DIR/text/libhl_text.a" \
        "$BUILD_DIR/platform/libhl_platform_testing.a" "$BUILD_DIR/platform/libhl_platform.a" \
        -pthread -o "$BENCH" || exit 2
    c++ -O2 bench/walk/fts_bench.cpp -o "$WORK/walk_fts" || exit 2
fi
FTS="$(dirname "$BENCH")/walk_fts"
for tool in find du bfs fdfind taskset strace bc; do
    command -v "$tool" > /dev/null || { echo "needs $tool (tools/install-deps --bench)"; exit 2; }
done

cpus=$(nproc)
many=$((cpus >= 7 ? 7 : cpus))
MANY="0-$((many - 1))"
status=0

printf_fmt='%p %s %A@ %T@ %C@\n'
# seconds CPUSET TREE NAME COLD: one timed run of the tool NAME.
seconds() {
    local cpuset=$1 tree=$2 name=$3 cold=$4 s e
    local -a cmd
    case $name in
    walk) cmd=("$BENCH" "$tree") ;;
    alone) cmd=(env OS2_FIND_READAHEAD=0 "$BENCH" "$tree") ;;
    find) cmd=(find "$tree" -printf "$printf_fmt") ;;
    du) cmd=(du -s "$tree") ;;
    bfs) cmd=(bfs "$tree" -printf "$printf_fmt") ;;
    fdfind) cmd=(fdfind -HIu . "$tree") ;;
    esac
    if [[ $cold == 1 ]]; then "$COLD_TREE" cold "$COLD_MNT" > /dev/null 2>&1 || return 1; fi
    s=$(date +%s.%N)
    taskset -c "$cpuset" "${cmd[@]}" > /dev/null 2>&1
    e=$(date +%s.%N)
    echo "$e - $s" | bc
}

# measure CPUSET TREE COLD NAME...: the median of RUNS runs of each NAME
# into med[NAME], the names taking turns.
declare -A med
measure() {
    local cpuset=$1 tree=$2 cold=$3
    shift 3
    declare -A all=()
    local name i
    if [[ $cold == 0 ]]; then for name in "$@"; do seconds "$cpuset" "$tree" "$name" 0 > /dev/null; done; fi
    for ((i = 0; i < RUNS; ++i)); do
        for name in "$@"; do all[$name]+="$(seconds "$cpuset" "$tree" "$name" "$cold") "; done
    done
    for name in "$@"; do
        med[$name]=$(echo "${all[$name]}" | tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    done
}

ratio() { echo "scale=4; $1 / $2" | bc; }
# goal TEXT VALUE LIMIT: one line with the ratio and its goal.
goal() {
    local verdict=MET
    if [ "$(echo "$2 <= $3" | bc)" != 1 ]; then
        verdict="NOT MET"
        status=1
    fi
    printf '  %-44s %6.2f  (goal <= %s %s)\n' "$1" "$2" "$3" "$verdict"
}

# compare TREE COLD: the figures of one cache state.
compare() {
    local tree=$1 cold=$2 state=warm
    [[ $cold == 1 ]] && state=cold
    local workers
    workers=$(taskset -c "$MANY" "$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $10}')
    echo "$state cache, $tree, $many CPUs (taskset -c $MANY; the walk's workers: $workers), medians of $RUNS:"
    measure "$MANY" "$tree" "$cold" walk alone find du bfs fdfind
    printf '  walk %.3f s  walk without read-ahead %.3f s  find -printf %.3f s  du -s %.3f s  bfs -printf %.3f s  fdfind -HIu %.3f s\n' \
        "${med[walk]}" "${med[alone]}" "${med[find]}" "${med[du]}" "${med[bfs]}" "${med[fdfind]}"
    if ((many < 4)); then
        echo "  (the goals for 4 or more CPUs need 4 CPUs; this host has $cpus)"
    elif [[ $cold == 1 ]]; then
        goal "walk / find -printf" "$(ratio "${med[walk]}" "${med[find]}")" 0.35
        goal "walk / bfs -printf" "$(ratio "${med[walk]}" "${med[bfs]}")" 0.35
        goal "walk / fdfind -HIu" "$(ratio "${med[walk]}" "${med[fdfind]}")" 1.2
    else
        goal "walk / find -printf" "$(ratio "${med[walk]}" "${med[find]}")" 0.5
        goal "walk / du -s" "$(ratio "${med[walk]}" "${med[du]}")" 0.7
        goal "walk / fdfind -HIu" "$(ratio "${med[walk]}" "${med[fdfind]}")" 1.5
    fi
    if ((cpus >= 2)); then
        measure 0,1 "$tree" "$cold" walk alone
        goal "2 CPUs: walk / walk without read-ahead" "$(ratio "${med[walk]}" "${med[alone]}")" 1.0
    fi
    local one
    one=$(taskset -c 0 "$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $10}')
    echo "  1 CPU: the walk's workers: $one (it reads alone)"
    [[ $one == 0 ]] || status=1
}

# Status calls per entry of the walk (all threads), and the calling
# thread's own system calls (where its time goes).
calls() {
    local tree=$1 entries total
    entries=$("$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $2}')
    taskset -c "$MANY" strace -f -c -e trace=statx,newfstatat,fstat,lstat,stat -o "$WORK/all.strace" "$BENCH" "$tree" > /dev/null 2>&1
    total=$(awk '$NF == "total" {print $4}' "$WORK/all.strace")
    goal "status calls per entry ($total for $entries)" "$(ratio "$total" "$entries")" 1.25
    taskset -c "$MANY" strace -c -o "$WORK/main.strace" "$BENCH" "$tree" > /dev/null 2>&1
    echo "  the calling thread's own system calls (strace -c, the busiest):"
    awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF != "total" {printf "    %-12s %7d calls  %5.1f%%\n", $NF, $4, $1}' "$WORK/main.strace" | head -6
    local user sys wall
    /usr/bin/time -o "$WORK/time" -f '%e %U %S' taskset -c "$MANY" "$BENCH" "$tree" > /dev/null 2>&1
    read -r wall user sys < "$WORK/time"
    echo "  all threads: $wall s wall, $user s user, $sys s system"
}

# tree DIR DIRS FILES: DIRS directories in two levels (the first DIR
# itself), FILES files spread over them.
tree() {
    python3 - "$@" <<'PY'
import os, sys
top, dirs, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
made = [top]
os.makedirs(top, exist_ok=True)
for i in range(1, dirs):
    parent = top if i % 8 == 1 else made[(i - 1) // 8 * 8 + 1]
    made.append(parent + "/d%d" % i)
    os.makedirs(made[-1], exist_ok=True)
for i in range(files):
    open(made[i % dirs] + "/f%d.txt" % i, "w").close()
PY
}

# chain DIR LEVELS NAME FILES: a chain of LEVELS directories NAME, FILES
# files at every level, made from open descriptors (no path could name the
# deepest).
chain() {
    python3 - "$@" <<'PY'
import os, sys
top, levels, name, files = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
os.makedirs(top, exist_ok=True)
fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
for _ in range(levels):
    for i in range(files):
        os.close(os.open("f%d.txt" % i, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
    os.mkdir(name, dir_fd=fd)
    nxt = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nxt
os.close(fd)
PY
}

# micro CPUSET TREE NAME: the microseconds of one walk (the median of WALKS).
micro() {
    local cpuset=$1 tree=$2 name=$3 walks=${WALKS:-2000}
    case $name in
    walk) taskset -c "$cpuset" "$BENCH" "$tree" "$walks" 2>&1 | awk '{print $12, $10}' ;;
    alone) OS2_FIND_READAHEAD=0 taskset -c "$cpuset" "$BENCH" "$tree" "$walks" 2>&1 | awk '{print $12, $10}' ;;
    fts) taskset -c "$cpuset" "$FTS" "$tree" "$walks" 2>&1 | awk '{print $4, 0}' ;;
    esac
}

small() {
    local spec dirs files cpuset name i
    for spec in "1 30" "4 11" "61 480"; do
        read -r dirs files <<< "$spec"
        tree "$WORK/small-$dirs" "$dirs" "$files"
        for cpuset in "$MANY" 0,1; do
            declare -A all=() most=()
            for ((i = 0; i < RUNS; ++i)); do
                for name in walk alone fts; do
                    read -r us workers < <(micro "$cpuset" "$WORK/small-$dirs" "$name")
                    all[$name]+="$us "
                    ((workers > ${most[$name]:-0})) && most[$name]=$workers
                done
            done
            for name in walk alone fts; do
                med[$name]=$(echo "${all[$name]}" | tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
            done
            printf '%s directories, %s files, CPUs %s: walk %.1f us  without read-ahead %.1f us  fts %.1f us  workers made %s\n' \
                "$dirs" "$files" "$cpuset" "${med[walk]}" "${med[alone]}" "${med[fts]}" "${most[walk]:-0}"
            goal "walk / walk without read-ahead" "$(ratio "${med[walk]}" "${med[alone]}")" 1.05
            goal "walk / fts" "$(ratio "${med[walk]}" "${med[fts]}")" 1.0
            [[ ${most[walk]:-0} == 0 ]] || { echo "  threads made: NOT MET"; status=1; }
        done
    done
}

# peak TREE [ENV]: the peak resident memory (KiB) of one walk of TREE.
peak() {
    local tree=$1
    shift
    env "$@" /usr/bin/time -o "$WORK/peak" -f '%M' "$BENCH" "$tree" > /dev/null 2>&1
    cat "$WORK/peak"
}

memory() {
    local what with without
    chain "$WORK/chain" 10000 a 0
    chain "$WORK/long" 2000 "$(printf 'n%.0s' {1..255})" 0
    tree "$WORK/subdirs" 40000 0
    tree "$WORK/files" 1 1000000
    local forced
    for what in chain long subdirs files; do
        with=$(peak "$WORK/$what")
        forced=$(peak "$WORK/$what" WALK_AT_ONCE=1)
        without=$(peak "$WORK/$what" OS2_FIND_READAHEAD=0)
        printf '%-8s peak resident: with read-ahead %6d KiB, started at once %6d KiB, without %6d KiB\n' \
            "$what" "$with" "$forced" "$without"
        goal "MiB more than without ($what)" "$(echo "scale=2; ($with - $without) / 1024" | bc)" 16
        goal "MiB more than without, started at once ($what)" "$(echo "scale=2; ($forced - $without) / 1024" | bc)" 16
    done
    rm -rf "$WORK/chain" "$WORK/long" "$WORK/subdirs" "$WORK/files"
    chain "$WORK/limits" 300 a 40
    # A first read of a directory moves its access time (relatime): one walk
    # of each kind first, so that the walks compared find the same stamps.
    "$BENCH" "$WORK/limits" > /dev/null 2>&1
    WALK_AT_ONCE=1 "$BENCH" "$WORK/limits" > /dev/null 2>&1
    local n differ=0 mode
    for mode in 0 1; do
    for ((n = 16; n <= 140; ++n)); do
        (ulimit -n "$n"; OS2_FIND_READAHEAD=0 "$BENCH" "$WORK/limits" > "$WORK/alone.out" 2> "$WORK/alone.err")
        (ulimit -n "$n"; WALK_AT_ONCE=$mode "$BENCH" "$WORK/limits" > "$WORK/ahead.out" 2> "$WORK/ahead.err")
        if ! cmp -s "$WORK/alone.out" "$WORK/ahead.out" ||
            [[ "$(awk '{print $4}' "$WORK/alone.err")" != "$(awk '{print $4}' "$WORK/ahead.err")" ]]; then
            echo "  ulimit -n $n (started at once: $mode): the visits or the result differ"
            differ=$((differ + 1))
        fi
    done
    done
    echo "ulimit -n 16 to 140 on 300 levels of 40 files, the read-ahead started late and at once: $differ runs with other visits than without read-ahead (workers at 140: $(awk '{print $10}' "$WORK/ahead.err"))"
    ((differ == 0)) || status=1
}

if [[ $MODE == small || $MODE == all ]]; then
    small
fi
if [[ $MODE == warm || $MODE == all ]]; then
    compare "$TREE" 0
    calls "$TREE"
fi
if [[ $MODE == cold || $MODE == all ]]; then
    if [[ -d $COLD_MNT/tree ]] && mountpoint -q "$COLD_MNT"; then
        compare "$COLD_MNT/tree" 1
    elif out=$("$COLD_TREE" setup "$COLD_MNT" "$TREE" 2>&1); then
        cold_made=1
        compare "$COLD_MNT/tree" 1
    else
        echo "cold cache: not measured: ${out##*$'\n'}"
    fi
fi
if [[ $MODE == memory || $MODE == all ]]; then
    memory
fi
exit "$status"
