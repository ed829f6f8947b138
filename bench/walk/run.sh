#!/bin/bash
# The directory walk against find(1) over whole trees, side by side.
#
#   bench/walk/run.sh [BUILD_DIR] [TREE...]
#
# For a generated tree of 101,111 entries and for /usr (or the TREEs given),
# it times `walk_bench TREE` (ForEachFile with FEF_RECURSE, printing every
# entry's path, size and three stamps) and
# `find TREE -printf '%p %s %A@ %T@ %C@\n'`, both to /dev/null, best of
# RUNS runs each (default 7, alternated), after one warm-up run; then counts
# the status calls of each with `strace -f -c` and divides by the entries.
# BUILD_DIR is a release build (default build/release); walk_bench is taken
# from BUILD_DIR/bench when it is built there, else compiled here against
# BUILD_DIR's libraries.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${1:-build/release}
shift || true
RUNS=${RUNS:-7}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/walkbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [[ ! -d "$BUILD_DIR" ]]; then cmake --preset release -B "$BUILD_DIR" > /dev/null; fi
BENCH="$BUILD_DIR/bench/walk/walk_bench"
if [[ ! -x "$BENCH" ]]; then
    cmake --build "$BUILD_DIR" --target hl_files > /dev/null
    BENCH="$WORK/walk_bench"
    c++ -std=c++20 -O2 -I. bench/walk/walk_bench.cpp "$BUILD_DIR/files/libhl_files.a" \
        "$BUILD_DIR/text/libhl_text.a" "$BUILD_DIR/platform/libhl_platform.a" -o "$BENCH"
fi

# 10 x 10 x 10 directories, 100 files in each of the deepest.
make_tree() {
    local root=$1
    for a in $(seq -w 0 9); do
        for b in $(seq -w 0 9); do
            for c in $(seq -w 0 9); do
                local d="$root/dir$a/sub$b/leaf$c"
                mkdir -p "$d"
                (cd "$d" && touch $(seq -f "file%03g.dat" 0 99))
            done
        done
    done
}

now() { date +%s.%N; }

bench_tree() {
    local tree=$1
    local entries walk find w f bw=999 bf=999
    entries=$(find "$tree" | wc -l)
    "$BENCH" "$tree" > /dev/null 2>&1
    find "$tree" -printf '%p %s %A@ %T@ %C@\n' > /dev/null
    for _ in $(seq "$RUNS"); do
        local s
        s=$(now); "$BENCH" "$tree" > /dev/null 2>&1; w=$(echo "$(now) - $s" | bc)
        s=$(now); find "$tree" -printf '%p %s %A@ %T@ %C@\n' > /dev/null; f=$(echo "$(now) - $s" | bc)
        bw=$(echo "if ($w < $bw) $w else $bw" | bc)
        bf=$(echo "if ($f < $bf) $f else $bf" | bc)
    done
    local visited
    visited=$("$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $2}')
    strace -f -c -e trace=%%stat -o "$WORK/walk.strace" "$BENCH" "$tree" > /dev/null 2>&1
    strace -f -c -e trace=%%stat -o "$WORK/find.strace" \
        find "$tree" -printf '%p %s %A@ %T@ %C@\n' > /dev/null
    walk=$(awk '$NF == "total" {print $4}' "$WORK/walk.strace")
    find=$(awk '$NF == "total" {print $4}' "$WORK/find.strace")
    printf '%-28s entries %7d (walk visits %7d)\n' "$tree" "$entries" "$visited"
    printf '  time   walk %6.3f s  find %6.3f s  walk/find %.2f (goal <= 1.00, aim 0.80)\n' \
        "$bw" "$bf" "$(echo "scale=4; $bw / $bf" | bc)"
    printf '  status calls  walk %7d (%.3f per entry, goal <= 1.05)  find %7d (%.3f per entry)\n' \
        "$walk" "$(echo "scale=4; $walk / $entries" | bc)" "$find" \
        "$(echo "scale=4; $find / $entries" | bc)"
}

if [[ $# -eq 0 ]]; then
    make_tree "$WORK/tree"
    set -- "$WORK/tree" /usr
fi
for tree in "$@"; do bench_tree "$tree"; done
