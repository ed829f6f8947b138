#!/bin/bash
# hl's start-to-exit time on a store of 100,000 objects against one of 300
# (the release preset's static hl, 300 runs each, hyperfine): the
# query of the last object's ID in each. Goal: at most 1.05 times the small
# store's, so that a store that grows costs a query nothing it can feel.
# Usage: bench/startup/large.sh [BUILD_DIR] (as run.sh)
set -euo pipefail
source "$(dirname "$0")/build_dir.sh"
cmake --build "$build" --target hl bench_store_fill >/dev/null
command -v hyperfine >/dev/null || { echo "large.sh: hyperfine is missing (tools/install-deps)" >&2; exit 2; }
hl=$build/command/hl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/startup/bench_store_fill" "$work/small.db" 300
"$build/bench/startup/bench_store_fill" "$work/large.db" 100000
for s in "small.db <BENCH_299>" "large.db <BENCH_99999>"; do
    set -- $s
    [ "$(OS2_DESKTOP_DB=$work/$1 "$hl" "$2" || true)" != 0 ] ||
        { echo "large.sh: hl finds no $2 in $1" >&2; exit 1; }
done

# Three rounds of 100 runs a store, the stores taking turns, so that both
# meet the same machine load; each figure is the median of its rounds'
# medians.
for round in 1 2 3; do
    OS2_DESKTOP_DB=$work/small.db hyperfine -N -i --runs 100 --warmup 10 --style none \
        --export-csv "$work/small.$round.csv" "$hl <BENCH_299>" >/dev/null 2>&1
    OS2_DESKTOP_DB=$work/large.db hyperfine -N -i --runs 100 --warmup 10 --style none \
        --export-csv "$work/large.$round.csv" "$hl <BENCH_99999>" >/dev/null 2>&1
done
awk -F, 'FNR == 1 { next }
    { k = (FILENAME ~ /small/) ? 1 : 2; n[k]++; m[k, n[k]] = $4 * 1e6 }
    function median(k,   a, b, c) {
        a = m[k, 1]; b = m[k, 2]; c = m[k, 3]
        return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b))
    }
    END {
        small = median(1); large = median(2)
        printf "%-22s %12s\n", "command", "median (us)"
        printf "%-22s %12.0f\n", "hl (300 objects)", small
        printf "%-22s %12.0f\n", "hl (100,000 objects)", large
        r = large / small
        printf "goal: hl (100,000 objects) vs hl (300 objects) <= 1.05x: %.2fx %s\n", r, (r <= 1.05 ? "MET" : "NOT MET")
    }' "$work"/small.*.csv "$work"/large.*.csv
