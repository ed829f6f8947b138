#!/bin/bash
# Start-to-exit time of a program of the library's users (query.cpp: hl's
# query through the public API) linked with the shared library against the
# same program linked with the archive, beside the static do-nothing program:
#   1. no store yet (the well-known objects answer)
#   2. a store of 300 objects, the last object's ID
# Goal: with the shared library at most 1.2x with the archive, each case:
# what loading libhl.so.1 adds, resolving its symbols and running the static
# initializers of all its objects, where the archive brings only the objects
# the program uses.
# The commands are measured interleaved: ROUNDS rounds (default 10), each
# running every command 30 times (hyperfine, after 5 warm-up runs), so that
# a change in the machine's load falls on all of them alike; the figures
# are the medians of all runs.
# Usage: bench/startup/shared.sh [BUILD_DIR [ROUNDS]]
# Without BUILD_DIR it configures and builds the release preset with the
# benchmark programs (build/release); with one, it builds the programs it
# runs there.
set -euo pipefail
source "$(dirname "$0")/build_dir.sh"
rounds=${2:-10}
cmake --build "$build" --target bench_query bench_query_static bench_store_fill >/dev/null
for tool in hyperfine python3 cc; do
    command -v "$tool" >/dev/null || { echo "shared.sh: $tool is missing (tools/install-deps)" >&2; exit 2; }
done
shared=$build/bench/startup/bench_query
archive=$build/bench/startup/bench_query_static
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/nothing" "$top/bench/startup/nothing.c"
store=$work/desktop.db
"$build/bench/startup/bench_store_fill" "$store" 300 >/dev/null
last="<BENCH_299>"
# Each is linked as its name says and gives the answer hl gives before its
# time counts.
{ ldd "$shared" | grep -q 'libhl[.]so[.]1' && ! ldd "$archive" | grep -q 'libhl[.]so'; } ||
    { echo "shared.sh: the programs are not linked with the library's two forms" >&2; exit 1; }
for program in "$shared" "$archive"; do
    [ "$(OS2_DESKTOP_DB=$work/none.db "$program" "<WP_DESKTOP>" || true)" = 255189 ] &&
        [ "$(OS2_DESKTOP_DB=$store "$program" "$last" || true)" != 0 ] ||
        { echo "shared.sh: $program does not answer" >&2; exit 1; }
done

# case_rounds NAME DB OBJECTID: the rounds of one case, one JSON file a round.
case_rounds() {
    local name=$1 db=$2 id=$3
    for round in $(seq "$rounds"); do
        OS2_DESKTOP_DB=$db hyperfine -N -i --runs 30 --warmup 5 --style none \
            --export-json "$work/$name.$round.json" -n nothing "$work/nothing" \
            -n "libhl.a" "$archive $id" -n "libhl.so.1" "$shared $id" >/dev/null 2>&1
    done
}
case_rounds none "$work/none.db" "<WP_DESKTOP>"
case_rounds store "$store" "$last"

python3 - "$work" <<'EOF'
import glob, json, statistics, sys
work = sys.argv[1]
print("%-26s %12s %12s" % ("program", "median (us)", "vs nothing"))
goals = []
for case, title in (("none", "no store"), ("store", "store")):
    times = {}
    for path in glob.glob("%s/%s.*.json" % (work, case)):
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    med = {name: statistics.median(t) * 1e6 for name, t in times.items()}
    for name in ("nothing", "libhl.a", "libhl.so.1"):
        print("%-26s %12.0f %11.2fx" % ("%s (%s)" % (name, title), med[name], med[name] / med["nothing"]))
    goals.append((title, med["libhl.so.1"] / med["libhl.a"]))
for title, ratio in goals:
    print("goal: libhl.so.1 vs libhl.a (%s) <= 1.20x: %.2fx %s" % (title, ratio, "MET" if ratio <= 1.2 else "NOT MET"))
EOF
