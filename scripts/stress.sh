#!/usr/bin/env bash
# Stress run of the engine through the ordane tool: importers, editors (replace, delete) and readers (walks in tag
# order, seeks) work at once on one table with an NTX, a two-tag CDX and a two-tag MDX, under each lock convention
# in turn, while a chaos loop SIGKILLs writers at random moments. At the end of each convention's turn it checks
#   - that every row of an import that reported success is there exactly once, and of a killed import's rows the
#     first ones, none after a lost one (rows are told apart by N, which no editor changes), none twice;
#   - that every walk held every record committed before it began, exactly once (a record is counted before
#     its keys are written: an import still running may have counted one that no tag holds yet, and a killed
#     one may have left the rows it kept without keys);
#   - that verify is clean after a reindex of whatever a kill left stale.
# Usage: scripts/stress.sh [SECONDS]   (default 60, shared evenly by the four conventions)
# ORDANE names the tool (default: build/default/tools/ordane under the checkout); STRESS_DIR keeps the work
# folder there instead of a temporary one that is removed at the end.
set -u

seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
ordane=${ORDANE:-$root/build/default/tools/ordane}
[ -x "$ordane" ] || { echo "stress: no ordane tool at $ordane (build first, or set ORDANE)" >&2; exit 2; }
if [ -n "${STRESS_DIR:-}" ]; then
    work=$STRESS_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

importers=3 editors=2 walkers=2 seekers=1
slice=$(( seconds / 4 ))
[ "$slice" -ge 5 ] || slice=5
failures=0
report() { echo "stress: $*"; }
fail() { echo "stress: FAILED: $*" >&2; failures=$((failures + 1)); }

# Runs the tool in the background as worker $1, its process id in $dir/pid.$1 while it runs (for the chaos loop)
# and its standard error in $dir/err.$1; answers its exit status (137 when killed).
run_tool() {
    local name=$1; shift
    "$ordane" "$@" >/dev/null 2>"$dir/err.$name" &
    local pid=$!
    echo "$pid" >"$dir/pid.$name"
    wait "$pid"
    local rc=$?
    rm -f "$dir/pid.$name"
    return $rc
}

importer() {  # $1 id
    local id=$1 batch=0 rows n prefix letters
    # Editors give new keys only to the first importer's rows, all named E...: a walk then holds every other
    # row in a place no edit moves, and must show each of them.
    letters=(A B C D F G H I J K L M N O P Q R S T U V W X Y Z)
    if [ "$id" -eq 1 ]; then prefix=E; else prefix=${letters[RANDOM % ${#letters[@]}]}; fi
    while [ ! -e "$dir/stop" ]; do
        batch=$((batch + 1))
        rows=$(( (RANDOM % 40) + 1 ))
        n=$(( (id * 100000 + batch) * 100 ))
        {
            echo "NAME,N,W"
            for ((i = 1; i <= rows; i++)); do
                printf '%s%s%s%s%05d,%d,I%d\n' "$prefix" "${letters[RANDOM % ${#letters[@]}]}" \
                    "${letters[RANDOM % ${#letters[@]}]}" "${letters[RANDOM % ${#letters[@]}]}" $((RANDOM)) $((n + i)) "$id"
            done
        } >"$dir/imp$id.csv"
        run_tool "imp$id" import "$table" "${lockopt[@]}" "${indexes[@]}" --from "$dir/imp$id.csv"
        case $? in
            0) echo "$n $rows" >>"$dir/imported" ;;
            137) echo "$n $rows ${EPOCHREALTIME/[!0-9]/}" >>"$dir/killed" ;;
            *) echo "$n $rows $(head -c 300 "$dir/err.imp$id")" >>"$dir/import_errors" ;;
        esac
    done
}

editor() {  # $1 id
    local id=$1 target rc
    while [ ! -e "$dir/stop" ]; do
        if (( RANDOM % 3 == 0 )); then
            target=$(( (RANDOM % importers + 1) * 100000 * 100 + (RANDOM % 50) * 100 ))
            run_tool "ed$id" delete "$table" "${lockopt[@]}" "${indexes[@]}" \
                --filter "N >= $target .AND. N < $((target + 100)) .AND. MOD(N, 7) = 0"
        else
            target=$(( 100000 * 100 + (RANDOM % 50) * 100 ))
            run_tool "ed$id" replace "$table" "${lockopt[@]}" "${indexes[@]}" \
                --filter "N >= $target .AND. N < $((target + 100))" --set "NAME=\"E$id$RANDOM\"" --set "W=\"E$id\""
        fi
        rc=$?
        [ $rc -eq 0 ] || [ $rc -eq 137 ] || echo "edit $rc $(head -c 300 "$dir/err.ed$id")" >>"$dir/edit_errors"
        [ $rc -eq 137 ] && echo 1 >>"$dir/edits_killed"
        echo 1 >>"$dir/edits"
    done
}

# A walk in tag order: every record counted in the header before the walk began comes once (those an editor may
# give a new key under the walk, named E..., excepted), and none outside those twice.
walker() {  # $1 id
    local id=$1 k=0 before file tag out
    while [ ! -e "$dir/stop" ]; do
        k=$((k + 1))
        case $((k % 5)) in
            0) file=$work/$lock/T.NTX tag= ;;
            1) file=$work/$lock/A.CDX tag=NAME ;;
            2) file=$work/$lock/A.CDX tag=NUM ;;
            3) file=$work/$lock/B.MDX tag=NAME ;;
            4) file=$work/$lock/B.MDX tag=NUM ;;
        esac
        before=$("$ordane" info "$table" "${lockopt[@]}" 2>/dev/null | sed -n 's/.*"record_count":\([0-9]*\).*/\1/p')
        [ -n "$before" ] || continue
        # The imports finished by now. A record is counted before its keys are written, so the last row an import
        # still running had counted may lack them yet; a finished import vouches for all its rows.
        cp "$dir/imported" "$dir/walk$id.done"
        out=$dir/walk$id.out
        if ! "$ordane" keys "$file" --table "$table" "${lockopt[@]}" ${tag:+--tag "$tag"} >"$out" 2>"$dir/walk$id.err"; then
            # A file a writer's kill left with a stale key may be refused by name; anything else is a fault.
            echo "walk $file $tag: $(head -c 300 "$dir/walk$id.err")" >>"$dir/walk_errors"
            continue
        fi
        ended=${EPOCHREALTIME/[!0-9]/}
        echo 1 >>"$dir/walks"
        # The records' names after the walk (a record's name class, E... or not, never changes) and their N.
        "$ordane" dump "$table" "${lockopt[@]}" --deleted 2>/dev/null |
            sed -n 's/^{"recno":\([0-9]*\),.*"NAME":"\(.\)[^"]*","N":\([0-9]*\).*/\1 \2 \3/p' >"$dir/walk$id.names"
        # Each earlier record missing (judged at the end: a kill may have left it without its keys), still
        # pending, or held twice: the kind, its N, its number, when the walk ended, the file and tag walked.
        sed -n 's/^{"recno":\([0-9]*\),.*/\1/p' "$out" | awk -v before="$before" -v ended="$ended" -v what="$file ${tag:--}" '
            FILENAME == ARGV[1] { done[$1] = 1; next }
            FILENAME == ARGV[2] {
                if ($1 > before) next
                importer = int($3 / 10000000)
                if ($1 > last[importer]) last[importer] = $1
                if ($2 != "E") n[$1] = $3
                next
            }
            { seen[$1]++ }
            END {
                for (r in n) {
                    if (r in seen) {
                        if (seen[r] > 1) print "twice", n[r], r, ended, what
                        continue
                    }
                    # An importer appends its rows one after another: only its last counted one can still be
                    # waiting for its keys, and only while its import runs.
                    importer = int(n[r] / 10000000)
                    pending = importer > 0 && r + 0 == last[importer] && !((n[r] - n[r] % 100) in done)
                    print pending ? "pending" : "missing", n[r], r, ended, what
                }
            }
        ' "$dir/walk$id.done" "$dir/walk$id.names" - >>"$dir/walk_misses"
    done
}

seeker() {
    local n rc
    while [ ! -e "$dir/stop" ]; do
        n=$(awk 'BEGIN { srand() } { line[NR] = $0 } END { if (NR) { split(line[int(rand() * NR) + 1], f, " "); print f[1] + 1 } }' "$dir/imported" 2>/dev/null)
        [ -n "$n" ] || { sleep 0.1; continue; }
        seek() {
            "$ordane" seek "$table" "${lockopt[@]}" --index "$work/$lock/A.CDX" --tag NUM --exact "$n" >/dev/null 2>"$dir/seek.err"
        }
        seek
        rc=$?
        echo 1 >>"$dir/seeks"
        # A row of a finished import is there (deleted or not: a tag holds deleted records too). A seek takes no
        # lock either: one that read a page while a writer was splitting it may miss, and is told apart from a
        # key that is not there by seeking again.
        if [ $rc -eq 4 ] && seek; then
            echo "seek $n missed once, found again" >>"$dir/seek_retries"
        elif [ $rc -ne 0 ]; then
            echo "seek $n: exit $rc $(head -c 200 "$dir/seek.err")" >>"$dir/seek_faults"
        fi
    done
}

chaos() {
    local victims pick
    while [ ! -e "$dir/stop" ]; do
        sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
        victims=$(cat "$dir"/pid.imp* "$dir"/pid.ed* 2>/dev/null | grep -v '^$' || true)
        [ -n "$victims" ] || continue
        pick=$(echo "$victims" | shuf -n 1)
        # Only a process this run started: its id came from the file its starter wrote.
        kill -9 "$pick" 2>/dev/null && echo "${EPOCHREALTIME/[!0-9]/}" >>"$dir/kills"
    done
}

# Notes "FILE TAG RECORD" in $dir/lost_keys for each record a stale tag of FILE lacks (TAG "-" for a file of one
# tag), from verify's report in $dir/verify.out: those verify names as not found at their key, and those a walk of
# the tag does not reach (verify names twenty at most).
lost_keys() {
    local file=$1 line name walked records
    records=$("$ordane" info "$table" 2>/dev/null | sed -n 's/.*"record_count":\([0-9]*\).*/\1/p')
    grep '^{"tag":' "$dir/verify.out" | grep '"ok":false' | while IFS= read -r line; do
        name=$(echo "$line" | sed -n 's/^{"tag":"\([^"]*\)".*/\1/p')
        case $file in *.NTX) walked= ;; *) walked=$name ;; esac
        echo "$line" | grep -o 'record [0-9]* is not found at its key' | awk -v what="$file ${walked:--}" '{ print what, $2 }'
        "$ordane" keys "$file" --table "$table" ${walked:+--tag "$walked"} 2>/dev/null |
            sed -n 's/^{"recno":\([0-9]*\),.*/\1/p' | awk -v what="$file ${walked:--}" -v records="${records:-0}" '
                { seen[$1] = 1 }
                END { for (r = 1; r <= records; r++) if (!(r in seen)) print what, r }
            '
    done >>"$dir/lost_keys"
}

count() { [ -f "$1" ] && wc -l <"$1" | tr -d ' ' || echo 0; }

for lock in default db4 clip fox; do
    dir=$work/$lock/run
    mkdir -p "$dir"
    table=$work/$lock/T.DBF
    lockopt=(--lock "$lock")
    indexes=(--index "$work/$lock/T.NTX" --index "$work/$lock/A.CDX" --index "$work/$lock/B.MDX")
    "$ordane" create "$table" --version 0x03 --fields 'NAME C(10); N N(12); W C(4)' >/dev/null || exit 1
    {
        echo "NAME,N,W"
        for ((i = 1; i <= 2000; i++)); do printf 'B%07d,%d,B\n' $(( (i * 7919) % 2000 )) "$i"; done
    } >"$dir/base.csv"
    "$ordane" import "$table" --from "$dir/base.csv" >/dev/null 2>&1 || exit 1
    echo "0 2000" >"$dir/imported"
    : >"$dir/killed"
    : >"$dir/walk_misses"
    "$ordane" index "$table" --create "$work/$lock/T.NTX" --key NAME >/dev/null &&
        "$ordane" index "$table" --create "$work/$lock/A.CDX" --tag NAME --key NAME >/dev/null &&
        "$ordane" index "$table" --create "$work/$lock/A.CDX" --tag NUM --key N >/dev/null &&
        "$ordane" index "$table" --create "$work/$lock/B.MDX" --tag NAME --key NAME >/dev/null &&
        "$ordane" index "$table" --create "$work/$lock/B.MDX" --tag NUM --key N >/dev/null || exit 1

    workers=()
    # (The shell's own notes of the processes the chaos loop killed are no news.)
    for ((i = 1; i <= importers; i++)); do importer "$i" 2>/dev/null & workers+=($!); done
    for ((i = 1; i <= editors; i++)); do editor "$i" 2>/dev/null & workers+=($!); done
    for ((i = 1; i <= walkers; i++)); do walker "$i" 2>/dev/null & workers+=($!); done
    for ((i = 1; i <= seekers; i++)); do seeker 2>/dev/null & workers+=($!); done
    chaos 2>/dev/null & workers+=($!)
    sleep "$slice"
    touch "$dir/stop"
    for pid in "${workers[@]}"; do wait "$pid"; done

    # What a kill left: an uneven end of the table (repair evens it) and stale keys (verify names them, reindex
    # mends them), nothing worse; with no writer killed, nothing at all. What each stale tag lacks is noted before
    # the reindex.
    if [ -s "$dir/kills" ]; then
        "$ordane" repair "$table" >/dev/null 2>"$dir/repair.err" || fail "$lock: repair: $(head -c 300 "$dir/repair.err")"
    fi
    stale=0
    : >"$dir/lost_keys"
    for f in T.NTX A.CDX B.MDX; do
        if ! "$ordane" verify "$table" --index "$work/$lock/$f" >"$dir/verify.out" 2>&1; then
            stale=$((stale + 1))
            [ -s "$dir/kills" ] || fail "$lock: $f stale though no writer was killed: $(head -c 300 "$dir/verify.out")"
            lost_keys "$work/$lock/$f"
            "$ordane" reindex "$table" --index "$work/$lock/$f" >/dev/null 2>"$dir/reindex.err" ||
                fail "$lock: reindex of $f: $(head -c 300 "$dir/reindex.err")"
            "$ordane" verify "$table" --index "$work/$lock/$f" >"$dir/verify.out" 2>&1 ||
                fail "$lock: $f not sound after reindex: $(head -c 300 "$dir/verify.out")"
        fi
    done
    "$ordane" verify "$table" >"$dir/verify.out" 2>&1 || fail "$lock: table not sound: $(head -c 300 "$dir/verify.out")"

    # Every row of a finished import once; of a killed import's rows its first ones; no row twice.
    "$ordane" dump "$table" --deleted --format csv 2>/dev/null | awk -F, 'NR > 1 { print $2 }' | sort -n >"$dir/rows"
    dup=$(uniq -d "$dir/rows" | wc -l)
    [ "$dup" -eq 0 ] || fail "$lock: $dup rows twice"
    awk -v what="$lock" '
        FILENAME == ARGV[1] { have[$1] = 1; next }
        FILENAME == ARGV[2] { for (i = 1; i <= $2; i++) if (!(($1 + i) in have)) printf "%s: row %d of a finished import missing\n", what, $1 + i
                              next }
        { gap = 0; for (i = 1; i <= $2; i++) { if (!(($1 + i) in have)) gap = 1; else if (gap) { printf "%s: a killed import kept row %d after a lost one\n", what, $1 + i; break } } }
    ' "$dir/rows" "$dir/imported" "$dir/killed" >"$dir/row_faults"
    # A walk ended after a kill may miss the rows the killed import kept (it counts a batch of records before their
    # keys go in, and an editor's later write of such a record puts its key back), and a record whose key a
    # writer's kill took out of a tag (a page split cut short) that verify found stale; a walk may also miss the
    # last row an import still running had counted. Any other miss is a fault.
    first_kill=$(sort -n "$dir/kills" 2>/dev/null | head -1)
    awk -v firstkill="${first_kill:-}" '
        FILENAME == ARGV[1] { have[$1] = 1; next }
        FILENAME == ARGV[2] { lost[$1 " " $2 " " $3] = 1; next }
        FILENAME == ARGV[3] { for (i = $2; i >= 1; i--) if (($1 + i) in have) cut[$1 + i] = $3; next }
        $1 == "pending" { pending++; next }
        $1 == "missing" && ($2 in cut) && cut[$2] < $4 { excused++; next }
        $1 == "missing" && firstkill != "" && firstkill < $4 && (($5 " " $6 " " $3) in lost) { excused++; next }
        { print "walk " $5 " " $6 ": record " $3 " of N " $2 " " $1 }
        END { print excused + 0, "walk misses of records a kill left without their keys,", pending + 0, "of rows an import still running had counted" >"/dev/stderr" }
    ' "$dir/rows" "$dir/lost_keys" "$dir/killed" "$dir/walk_misses" >"$dir/walk_faults" 2>"$dir/walk_excused"
    for f in row_faults walk_faults seek_faults import_errors edit_errors walk_errors; do
        [ -s "$dir/$f" ] && fail "$lock: $(count "$dir/$f") $f, first: $(head -1 "$dir/$f")"
    done
    report "$lock: $(count "$dir/imported") imports done, $(count "$dir/killed") killed, $(count "$dir/edits") edits" \
        "($(count "$dir/edits_killed") killed), $(count "$dir/kills") kills, $(count "$dir/walks") walks," \
        "$(count "$dir/seeks") seeks ($(count "$dir/seek_retries") missed once), $(wc -l <"$dir/rows") rows," \
        "$stale index files stale after kills, $(cat "$dir/walk_excused")"
done

if [ "$failures" -gt 0 ]; then
    echo "stress: $failures failures (work folder: ${STRESS_DIR:-removed})" >&2
    exit 1
fi
report "clean"
