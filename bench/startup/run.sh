#!/bin/bash
# Start-to-exit time of `hl "<WP_DESKTOP>"` (Release build) against a static
# do-nothing C program, /bin/true and the sqlite3 shell running the same
# query on the same store; medians of 300 runs each (hyperfine).
#   1. no store yet (the well-known objects answer): hl, nothing, /bin/true
#   2. a store of 300 objects: hl, nothing, the sqlite3 shell, and a static C
#      program that does nothing but the same query through the same SQLite
#      archive (the floor of any query through that library)
# Usage: bench/startup/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
hl=$build/command/hl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/nothing" "$top/bench/startup/nothing.c"
cc -O2 -static -o "$work/sqlite_query" "$top/bench/startup/sqlite_query.c" -lsqlite3 -lm 2>/dev/null
store=$work/desktop.db
"$build/bench/startup/bench_store_fill" "$store" 300 >/dev/null

run() { # CSV NAME COMMAND ...
    local csv=$1
    shift
    hyperfine -N -i --runs 300 --warmup 30 --style none --export-csv "$csv" "$@" >/dev/null 2>&1
}
OS2_DESKTOP_DB=$work/none.db run "$work/a.csv" -n nothing "$work/nothing" -n true /bin/true \
    -n "hl (no store)" "$hl <WP_DESKTOP>"
query="SELECT handle FROM objects WHERE object_id='<WP_DESKTOP>'"
OS2_DESKTOP_DB=$store run "$work/b.csv" -n "nothing" "$work/nothing" \
    -n "hl (store)" "$hl <WP_DESKTOP>" -n "sqlite3 shell (store)" "sqlite3 -readonly $store \"$query\"" \
    -n "C query (store)" "$work/sqlite_query $store <WP_DESKTOP>"

awk -F, 'FNR == 1 { file++; next }
    { i++; name[i] = $1; med[i] = $4 * 1e6; f[i] = file; if (FNR == 2) ref[file] = med[i] }
    END {
        printf "%-22s %12s %12s\n", "command", "median (us)", "vs nothing"
        for (k = 1; k <= i; k++) printf "%-22s %12.0f %11.2fx\n", name[k], med[k], med[k] / ref[f[k]]
        r = med[3] / ref[1]
        printf "goal: hl (no store) <= 1.50x nothing: %.2fx %s\n", r, (r <= 1.5 ? "MET" : "NOT MET")
        r = med[5] / ref[2]
        printf "goal: hl (store) <= 1.50x nothing: %.2fx %s\n", r, (r <= 1.5 ? "MET" : "NOT MET")
        r = med[5] / med[6]
        printf "goal: hl (store) <= 0.30x the sqlite3 shell: %.2fx %s\n", r, (r <= 0.3 ? "MET" : "NOT MET")
        printf "      the C query alone: %.2fx nothing, %.2fx the sqlite3 shell\n", med[7] / ref[2], med[7] / med[6]
    }' "$work/a.csv" "$work/b.csv"
