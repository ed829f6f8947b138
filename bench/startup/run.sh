#!/bin/bash
# Start-to-exit time of `hl "<WP_DESKTOP>"`, `tw HANDLE SETUP` and
# `tw HANDLE` (Release build) against a static do-nothing C program, /bin/true
# and the sqlite3 shell doing the same on the same store; medians of 300 runs
# each (hyperfine).
#   1. no store yet (the well-known objects answer): hl, nothing, /bin/true
#   2. a store of 300 objects: hl, nothing, the sqlite3 shell's same query
#      and "cout only", a static C++ program that prints a handle through
#      std::cout and does nothing else (hl's floor without SQLite)
#   3. the same store: tw HANDLE SETUP, nothing, the shell's same update
#   4. the same store: tw HANDLE, nothing, the shell's same select
# In 2 to 4 "sqlite only" is a static C program that opens the store and runs
# the shell's SQL through the SQLite the commands link (cmake/OwnSqlite.cmake):
# what SQLite itself costs, the floor under any command that opens the store
# once.
# Usage: bench/startup/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
hl=$build/command/hl
tw=$build/command/tw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/nothing" "$top/bench/startup/nothing.c"
c++ -O2 -static -o "$work/cout_only" "$top/bench/startup/cout_only.cpp"
sqlite_only=$build/bench/startup/bench_sqlite_only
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
    -n "sqlite only (store)" "$sqlite_only $store \"$query\"" -n "cout only" "$work/cout_only"

# tw on one object in the middle of the store: the update is one write
# transaction, as tw's is; the select reads the object's fields and settings.
handle=$(OS2_DESKTOP_DB=$store "$hl" "<BENCH_150>" || true)
update="PRAGMA busy_timeout=5000; BEGIN IMMEDIATE; INSERT INTO settings(handle, key, value) \
VALUES($handle, 'BACKGROUND', 'PINES.BMP') \
ON CONFLICT(handle, key) DO UPDATE SET value = excluded.value; COMMIT;"
select="SELECT object_id, title FROM objects WHERE handle = $handle; \
SELECT key, value FROM settings WHERE handle = $handle ORDER BY key;"
# Both must work before their times count (hyperfine -i ignores failures).
OS2_DESKTOP_DB=$store "$tw" "$handle" "BACKGROUND=PINES.BMP;"
sqlite3 "$store" "$update" >/dev/null
"$sqlite_only" "$store" "$update"
[ "$(OS2_DESKTOP_DB=$store "$tw" "$handle")" = "OBJECTID=<BENCH_150>;TITLE=Bench;BACKGROUND=PINES.BMP;" ]
OS2_DESKTOP_DB=$store run "$work/c.csv" -n "nothing" "$work/nothing" \
    -n "tw HANDLE SETUP" "$tw $handle BACKGROUND=PINES.BMP;" \
    -n "sqlite3 shell update" "sqlite3 $store \"$update\"" \
    -n "sqlite only update" "$sqlite_only $store \"$update\""
OS2_DESKTOP_DB=$store run "$work/d.csv" -n "nothing" "$work/nothing" \
    -n "tw HANDLE" "$tw $handle" -n "sqlite3 shell select" "sqlite3 -readonly $store \"$select\"" \
    -n "sqlite only select" "$sqlite_only $store \"$select\""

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
        printf "goal: hl (store) <= 0.30x the sqlite3 shell: %.2fx %s (sqlite only %.2fx nothing, %.2fx the shell; cout only %.2fx the shell)\n",
            r, (r <= 0.3 ? "MET" : "NOT MET"), med[7] / ref[2], med[7] / med[6], med[8] / med[6]
        for (k = 10; k <= 14; k += 4) {
            r = med[k] / med[k + 1]
            printf "goal: %s <= 0.50x the sqlite3 shell: %.2fx %s (%.2fx nothing; sqlite only %.2fx the shell)\n",
                name[k], r, (r <= 0.5 ? "MET" : "NOT MET"), med[k] / ref[f[k]], med[k + 2] / med[k + 1]
        }
    }' "$work/a.csv" "$work/b.csv" "$work/c.csv" "$work/d.csv"
