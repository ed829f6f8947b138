#!/bin/bash
# Start-to-exit time of `hl "<WP_DESKTOP>"` (Release build) against a static
# do-nothing C program, /bin/true and the sqlite3 shell running the same
# query on a store, side by side in one hyperfine run; medians of 300 runs.
# Usage: bench/startup/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
hl=$build/command/hl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/nothing" "$top/bench/startup/nothing.c"
# A store with the well-known objects and a few hundred more, for the runs
# that read one.
store=$work/desktop.db
"$build/bench/startup/bench_store_fill" "$store" 300 >/dev/null

export OS2_DESKTOP_DB=$work/none.db
hyperfine -N -i --runs 300 --warmup 30 --style basic --export-csv "$work/times.csv" \
    -n nothing "$work/nothing" \
    -n true /bin/true \
    -n "hl (no store)" "$hl <WP_DESKTOP>" \
    -n "hl (store)" "env OS2_DESKTOP_DB=$store $hl <WP_DESKTOP>" \
    -n "env+nothing (store)" "env OS2_DESKTOP_DB=$store $work/nothing" \
    -n "sqlite3 (store)" "sqlite3 -readonly $store \"SELECT handle FROM objects WHERE object_id='<WP_DESKTOP>'\"" \
    >/dev/null 2>&1 || true

awk -F, 'NR > 1 { name[NR] = $1; med[NR] = $4 * 1e6 }
    END {
        ref = med[2]; envref = med[6]
        printf "%-24s %12s %10s\n", "command", "median (us)", "vs nothing"
        for (i = 2; i <= NR; i++) printf "%-24s %12.0f %9.2fx\n", name[i], med[i], med[i] / ref
        printf "goal: hl (no store) <= 1.50x nothing: %.2fx %s\n", med[4] / ref, (med[4] / ref <= 1.5 ? "MET" : "NOT MET")
        printf "      hl (store) vs env+nothing: %.2fx; vs sqlite3 shell: %.2fx\n", med[5] / envref, med[5] / med[7]
    }' "$work/times.csv"
