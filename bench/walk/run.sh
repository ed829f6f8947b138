#!/bin/bash
# The directory walk against find(1) over whole trees, side by side.
#
#   bench/walk/run.sh [BUILD_DIR] [TREE...]
#
# For a generated tree of 101,111 entries and for /usr (or the TREEs given),
# it times `walk_bench TREE` (ForEachFile with FEF_RECURSE, printing every
# entry's path, size and three stamps) as the search decides, with
# OS2_FIND_OVERLAP=0 (each status read on its own) and with
# OS2_FIND_OVERLAP=all (every batch through io_uring), against
# `find TREE -printf '%p %s %A@ %T@ %C@\n'` and `du -s TREE`, all to
# /dev/null, best of RUNS runs each (default 7, alternated), after one
# warm-up run (a warm cache); then counts the status calls of each (status
# system calls with `strace -f -c`, plus the reads made through io_uring and
# the io_uring_enter calls) and divides by the entries.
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

# Best time of RUNS runs of a command line (all of them alternated with the
# others by the caller), seconds.
best_of() {
    local name=$1
    shift
    local s t
    s=$(now)
    "$@" > /dev/null 2>&1
    t=$(echo "$(now) - $s" | bc)
    best[$name]=$(echo "if ($t < ${best[$name]:-999}) $t else ${best[$name]:-999}" | bc)
}

# Status calls of one walk: status system calls (strace) plus the status
# reads made through io_uring. Under strace every system call is slow, which
# the search would take for reads that wait for the device, so a walk as the
# search decides counts its own calls instead (the last field it prints).
status_calls() {
    local out=$WORK/calls.strace ring
    ring=$(env "$@" "$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $6}')
    env "$@" strace -f -c -e trace=%%stat,io_uring_enter -o "$out" "$BENCH" "$tree" > /dev/null 2>&1
    awk -v ring="$ring" '$NF != "total" && $4 ~ /^[0-9]+$/ {n += $4} END {print n + ring}' "$out"
}
own_calls() {
    "$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $8}'
}

bench_tree() {
    local tree=$1
    local entries
    declare -gA best=()
    entries=$(find "$tree" | wc -l)
    "$BENCH" "$tree" > /dev/null 2>&1
    find "$tree" -printf '%p %s %A@ %T@ %C@\n' > /dev/null
    du -s "$tree" > /dev/null
    for _ in $(seq "$RUNS"); do
        best_of walk "$BENCH" "$tree"
        best_of plain env OS2_FIND_OVERLAP=0 "$BENCH" "$tree"
        best_of all env OS2_FIND_OVERLAP=all "$BENCH" "$tree"
        best_of find find "$tree" -printf '%p %s %A@ %T@ %C@\n'
        best_of du du -s "$tree"
    done
    local visited walk plain all find
    visited=$("$BENCH" "$tree" 2>&1 > /dev/null | awk '{print $2}')
    walk=$(own_calls)
    plain=$(status_calls OS2_FIND_OVERLAP=0)
    all=$(status_calls OS2_FIND_OVERLAP=all)
    strace -f -c -e trace=%%stat -o "$WORK/find.strace" \
        find "$tree" -printf '%p %s %A@ %T@ %C@\n' > /dev/null
    find=$(awk '$NF == "total" {print $4}' "$WORK/find.strace")
    ratio() { echo "scale=4; $1 / $2" | bc; }
    # met VALUE LIMIT: "MET" when VALUE <= LIMIT, else "NOT MET".
    met() { if [ "$(echo "$1 <= $2" | bc)" = 1 ]; then echo MET; else echo "NOT MET"; fi; }
    local to_find to_du decided calls
    to_find=$(ratio "${best[walk]}" "${best[find]}")
    to_du=$(ratio "${best[walk]}" "${best[du]}")
    decided=$(ratio "${best[walk]}" "${best[plain]}")
    calls=$(ratio "$walk" "$entries")
    printf '%-28s entries %7d (walk visits %7d), %d cores\n' "$tree" "$entries" "$visited" "$(nproc)"
    printf '  find -printf %6.3f s   du -s %6.3f s\n' "${best[find]}" "${best[du]}"
    printf '  walk, %-34s %6.3f s  /find %.2f (goal <= 0.60 %s)  /du %.2f (goal <= 0.80 %s)\n' \
        "as the host decides" "${best[walk]}" "$to_find" "$(met "$to_find" 0.60)" \
        "$to_du" "$(met "$to_du" 0.80)"
    printf '  walk, %-34s %6.3f s  /find %.2f  /du %.2f\n' "one at a time (OS2_FIND_OVERLAP=0)" \
        "${best[plain]}" "$(ratio "${best[plain]}" "${best[find]}")" \
        "$(ratio "${best[plain]}" "${best[du]}")"
    printf '  walk, %-34s %6.3f s  /find %.2f  /du %.2f\n' "every batch (OS2_FIND_OVERLAP=all)" \
        "${best[all]}" "$(ratio "${best[all]}" "${best[find]}")" "$(ratio "${best[all]}" "${best[du]}")"
    # Never slower than the plain path: 2% is the spread of repeated runs.
    printf '  walk as the host decides / one at a time: %.2f (goal <= 1.00 within 2%% %s)\n' \
        "$decided" "$(met "$decided" 1.02)"
    printf '  status calls per entry (goal <= 1.05 %s): as decided %.3f, one at a time %.3f, every batch %.3f, find %.3f\n' \
        "$(met "$calls" 1.05)" "$calls" "$(ratio "$plain" "$entries")" "$(ratio "$all" "$entries")" \
        "$(ratio "$find" "$entries")"
}

if [[ $# -eq 0 ]]; then
    make_tree "$WORK/tree"
    set -- "$WORK/tree" /usr
fi
for tree in "$@"; do bench_tree "$tree"; done
