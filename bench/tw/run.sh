#!/bin/bash
# tw on a 100,000-object store, against the sqlite3 shell doing the same:
#   bench/tw/run.sh BUILD_DIR
#   - tw --list against the shell printing the same columns;
#   - tw --dump then tw --load into a new store, against sqlite3 .dump piped
#     into a new database;
#   - tw HANDLE (show) on the 100,000-object store against a 300-object one.
# Means of hyperfine runs; each pair runs interleaved in one hyperfine call.
set -euo pipefail
build=$(cd "$1" && pwd)
tw=$build/command/tw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in hyperfine sqlite3 awk; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

# A store of COUNT objects (plus the well-known ones), made by one tw --load:
# half program objects (handles 0x2xxxx), half data files (0x3xxxx), each
# with an ID and two settings; handles with a zero low byte are left out.
fill() { # STORE COUNT
    local store=$1 count=$2
    OS2_DESKTOP_DB=$work/empty.db "$tw" --dump | sed '$d' >"$work/fill.dump"
    awk -v count="$count" 'BEGIN {
        h[0] = 131072; h[1] = 196608
        for (i = 0; i < count; i++) {
            k = i % 2
            do h[k]++; while (h[k] % 256 == 0)
            printf "object %d %s\nid <BENCH_%d>\ntitle Bench %d\nlocation <WP_DESKTOP>\n", h[k], (k ? "WPDataFile" : "WPProgram"), i, i
            printf "setting EXENAME C:/APPS/BENCH%d.EXE\nsetting STARTUPDIR C:/APPS\n", i
        }
        print "end"
    }' >>"$work/fill.dump"
    rm -f "$store"
    OS2_DESKTOP_DB=$store "$tw" --load "$work/fill.dump"
}
big=$work/big.db
small=$work/small.db
fill "$big" 100000
fill "$small" 300

# The same columns, the same order, the same bytes.
echo "SELECT handle, ifnull(object_id, ''), class, title, location FROM objects ORDER BY handle;" \
    >"$work/list.sql"
OS2_DESKTOP_DB=$big "$tw" --list >"$work/tw.list"
sqlite3 -readonly -separator $'\t' "$big" <"$work/list.sql" >"$work/sqlite.list"
cmp -s "$work/tw.list" "$work/sqlite.list" ||
    { echo "run.sh: tw --list and the shell disagree" >&2; exit 1; }
[ "$(wc -l <"$work/tw.list")" -eq 100009 ] || { echo "run.sh: the store is not whole" >&2; exit 1; }

run() { # CSV RUNS hyperfine-arguments...
    local csv=$1 runs=$2
    shift 2
    hyperfine -N --runs "$runs" --warmup 2 --style none --export-csv "$csv" "$@" >/dev/null 2>&1
}
# hyperfine -N runs no shell: the pipelines and redirections run in one.
run "$work/list.csv" 20 \
    -n "tw --list" "sh -c 'OS2_DESKTOP_DB=$big $tw --list >/dev/null'" \
    -n "sqlite3 shell select" "sh -c 'sqlite3 -readonly -separator \"	\" $big <$work/list.sql >/dev/null'"
run "$work/copy.csv" 10 --prepare "rm -f $work/copy.db $work/copy.db-journal $work/dump" \
    -n "tw --dump then tw --load" \
    "sh -c 'OS2_DESKTOP_DB=$big $tw --dump >$work/dump && OS2_DESKTOP_DB=$work/copy.db $tw --load $work/dump'" \
    -n "sqlite3 .dump | sqlite3" "sh -c 'sqlite3 -readonly $big .dump | sqlite3 $work/copy.db'"
run "$work/show.csv" 300 -n "tw HANDLE (300 objects)" "sh -c 'OS2_DESKTOP_DB=$small exec $tw 131073 >/dev/null'" \
    -n "tw HANDLE (100000 objects)" "sh -c 'OS2_DESKTOP_DB=$big exec $tw 131073 >/dev/null'"
# A copy made by the load dumps as the store it came from.
OS2_DESKTOP_DB=$big "$tw" --dump >"$work/a.dump"
OS2_DESKTOP_DB=$work/again.db "$tw" --load "$work/a.dump"
OS2_DESKTOP_DB=$work/again.db "$tw" --dump >"$work/b.dump"
cmp -s "$work/a.dump" "$work/b.dump" || { echo "run.sh: the loaded copy differs" >&2; exit 1; }

awk -F, 'FNR == 1 { next }
    { i++; name[i] = $1; mean[i] = $2 * 1e3 }
    function goal(text, r, limit) {
        printf "goal: %s <= %.2fx: %.2fx %s\n", text, limit, r, (r <= limit ? "MET" : "NOT MET")
    }
    END {
        printf "%-30s %12s\n", "command", "mean (ms)"
        for (k = 1; k <= i; k++) printf "%-30s %12.1f\n", name[k], mean[k]
        goal("tw --list vs the sqlite3 shell", mean[1] / mean[2], 0.5)
        goal("tw --dump + --load vs sqlite3 .dump | sqlite3", mean[3] / mean[4], 1.0)
        goal("tw HANDLE, 100,000 vs 300 objects", mean[6] / mean[5], 1.05)
    }' "$work/list.csv" "$work/copy.csv" "$work/show.csv"
