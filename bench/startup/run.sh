#!/bin/bash
# Start-to-exit time of hl and tw (the release preset's static commands)
# against their peers, medians of 300 runs each, the commands of a group run
# in turn (interleave.c), so that the machine's load changes them alike:
#   1. no store yet (the well-known objects answer): hl against "nothing", a
#      static C program that does nothing, and /bin/true
#   2. a store of 300 objects, hl of the last object's ID: against nothing,
#      the sqlite3 shell's same query, and "floor" (bench/startup/floor.c), a
#      static C program that makes hl's open and query through the same
#      Debian SQLite, linked the same way
#   3. the same store: tw HANDLE SETUP against the shell's same update, with
#      tw's synchronous=EXTRA
#   4. the same store: tw HANDLE against the shell's same select
# Goals: hl without a store <= 1.1x nothing; hl with the store <= 1.1x the
# floor and <= 0.5x the shell; tw HANDLE SETUP <= 0.6x the shell, tw HANDLE
# <= 0.5x the shell.
# Usage: bench/startup/run.sh [BUILD_DIR]
# Without BUILD_DIR it configures and builds the release preset with the
# benchmark programs (build/release); with one, it builds the programs it
# runs there.
set -euo pipefail
source "$(dirname "$0")/build_dir.sh"
cmake --build "$build" --target hl tw bench_store_fill bench_floor >/dev/null
for tool in sqlite3 cc; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (tools/install-deps)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every measured program runs from a copy in the work folder, each written
# alike by cp: the file a linker writes in place can start measurably slower
# than the same bytes copied (hl by about a sixth on the build machine), as the
# host keeps its pages in smaller pieces.
mkdir "$work/built"
cc -O2 -static -o "$work/built/nothing" "$top/bench/startup/nothing.c"
cp "$work/built/nothing" "$build/command/hl" "$build/command/tw" \
    "$build/bench/startup/bench_floor" "$work/"
nothing=$work/nothing
hl=$work/hl
tw=$work/tw
floor=$work/bench_floor
cc -O2 -o "$work/interleave" "$top/bench/startup/interleave.c"
sqlite3=$(command -v sqlite3)
store=$work/desktop.db
"$build/bench/startup/bench_store_fill" "$store" 300 >/dev/null
last="<BENCH_299>"

run() { # CSV -- NAME PROGRAM ARG... [-- NAME PROGRAM ARG...]...
    local csv=$1
    shift
    "$work/interleave" 300 "$@" >"$csv"
}
query="SELECT handle FROM objects WHERE object_id='$last'"
# Each must give the same answer before its time counts (the runs' exit
# status, the handle's low byte, is not looked at).
expected=$(OS2_DESKTOP_DB=$store "$hl" "$last" || true)
[ "$expected" != 0 ] && [ "$("$floor" "$store" "$last" || true)" = "$expected" ] &&
    [ "$(sqlite3 -readonly "$store" "$query")" = "$expected" ] ||
    { echo "run.sh: hl, the floor and the shell disagree on $last" >&2; exit 1; }

OS2_DESKTOP_DB=$work/none.db run "$work/a.csv" -- nothing "$nothing" -- true /bin/true \
    -- "hl (no store)" "$hl" "<WP_DESKTOP>"
OS2_DESKTOP_DB=$store run "$work/b.csv" -- nothing "$nothing" \
    -- "hl (store)" "$hl" "$last" -- "floor (store)" "$floor" "$store" "$last" \
    -- "sqlite3 shell (store)" "$sqlite3" -readonly "$store" "$query"

# tw on one object in the middle of the store: the update is one write
# transaction with tw's durability (synchronous=EXTRA: the folder synced
# after the journal's deletion), as tw's is; the select reads the object's
# fields and settings.
handle=$(OS2_DESKTOP_DB=$store "$hl" "<BENCH_150>" || true)
update="PRAGMA busy_timeout=5000; PRAGMA synchronous=EXTRA; BEGIN IMMEDIATE; INSERT INTO settings(handle, key, value) \
VALUES($handle, 'BACKGROUND', 'PINES.BMP') \
ON CONFLICT(handle, key) DO UPDATE SET value = excluded.value; COMMIT;"
select="SELECT object_id, title FROM objects WHERE handle = $handle; \
SELECT key, value FROM settings WHERE handle = $handle ORDER BY key;"
OS2_DESKTOP_DB=$store "$tw" "$handle" "BACKGROUND=PINES.BMP;"
sqlite3 "$store" "$update" >/dev/null
[ "$(OS2_DESKTOP_DB=$store "$tw" "$handle")" = "OBJECTID=<BENCH_150>;TITLE=Bench;BACKGROUND=PINES.BMP;" ]
OS2_DESKTOP_DB=$store run "$work/c.csv" -- nothing "$nothing" \
    -- "tw HANDLE SETUP" "$tw" "$handle" "BACKGROUND=PINES.BMP;" \
    -- "sqlite3 shell update" "$sqlite3" "$store" "$update"
OS2_DESKTOP_DB=$store run "$work/d.csv" -- nothing "$nothing" \
    -- "tw HANDLE" "$tw" "$handle" -- "sqlite3 shell select" "$sqlite3" -readonly "$store" "$select"

awk -F, 'FNR == 1 { file++ }
    { i++; name[i] = $1; med[i] = $2; f[i] = file; if (FNR == 1) ref[file] = med[i] }
    function goal(text, r, limit) {
        printf "goal: %s <= %.2fx: %.2fx %s\n", text, limit, r, (r <= limit ? "MET" : "NOT MET")
    }
    END {
        printf "%-22s %12s %12s\n", "command", "median (us)", "vs nothing"
        for (k = 1; k <= i; k++) printf "%-22s %12.0f %11.2fx\n", name[k], med[k], med[k] / ref[f[k]]
        goal("hl (no store) vs nothing", med[3] / ref[1], 1.1)
        goal("hl (store) vs the floor", med[5] / med[6], 1.1)
        goal("hl (store) vs the sqlite3 shell", med[5] / med[7], 0.5)
        goal("tw HANDLE SETUP vs the sqlite3 shell", med[9] / med[10], 0.6)
        goal("tw HANDLE vs the sqlite3 shell", med[12] / med[13], 0.5)
    }' "$work/a.csv" "$work/b.csv" "$work/c.csv" "$work/d.csv"
