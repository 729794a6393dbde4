#!/usr/bin/env bash
# Compares the ordane tool with sqlite3 (an embedded SQL database), pgdbf and with itself on one table of staff
# records (about 100 bytes each, 1,000,000 by default), page cache warm. Each pair runs alternately RUNS times;
# the line shows the median CPU time (user + system, whole process) and peak memory of each side and the ratio
# of the first to the second, so a ratio <= 1.0 means ordane is as fast. Not part of the tests.
# Usage: bench/against_sqlite.sh [BUILD_DIR] [RECORDS] [RUNS]   (default build/default, 1000000, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
records=${2:-1000000}
runs=${3:-3}
command -v sqlite3 >/dev/null && command -v pgdbf >/dev/null || scripts/setup.sh
cmake --build "$build" --target ordane bench_index_formats >/dev/null
ordane="$(pwd)/$build/tools/ordane"
pair="python3 $(pwd)/bench/pair_timer.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fields="ID N(8); NAME C(20); CITY C(20); STATE C(2); HIRED D; SALARY N(10,2); NOTE C(30)"
columns="ID INTEGER, NAME TEXT, CITY TEXT, STATE TEXT, HIRED TEXT, SALARY REAL, NOTE TEXT"
python3 "$OLDPWD/bench/make_staff_csv.py" staff.csv "$records"

# Empty tables to import into: ordane's with an NDX on NAME and a CDX of two tags, sqlite3's with two indexes.
"$ordane" create empty.dbf --version 0x03 --fields "$fields"
cp empty.dbf keyed.dbf
"$ordane" index keyed.dbf --create name.ndx --key NAME >/dev/null
"$ordane" index keyed.dbf --create keyed.cdx --tag CITY --key "CITY+STATE" >/dev/null
"$ordane" index keyed.dbf --create keyed.cdx --tag HIRED --key "DTOS(HIRED)" >/dev/null
mkdir keyed.empty && cp keyed.dbf name.ndx keyed.cdx keyed.empty/
sqlite3 empty.db "CREATE TABLE staff($columns);"
sqlite3 keyed.db "CREATE TABLE staff($columns); CREATE INDEX staff_name ON staff(NAME);
                  CREATE INDEX staff_city ON staff(CITY, STATE);"
import_sql() { echo "sqlite3 -cmd '.mode csv' $1 '.import --skip 1 staff.csv staff'"; }

printf '%-34s %11s %11s %11s %11s %7s\n' "work ($records records)" "ordane" "peak" "reference" "peak" "ratio"
$pair "import, NDX + 2-tag CDX / sqlite3" "$runs" \
    "cp keyed.empty/* ." "exec $ordane import keyed.dbf --from staff.csv --index name.ndx --index keyed.cdx" \
    "rm -f run.db; cp keyed.db run.db" "exec $(import_sql run.db)"
$pair "import, no index / sqlite3" "$runs" \
    "cp empty.dbf run.dbf" "exec $ordane import run.dbf --from staff.csv" \
    "rm -f run.db; cp empty.db run.db" "exec $(import_sql run.db)"

# The table and database of the remaining pairs: the whole file, imported once, with a date field.
cp empty.dbf staff.dbf
"$ordane" import staff.dbf --from staff.csv >/dev/null 2>&1
rm -f staff.db; cp empty.db staff.db; eval "$(import_sql staff.db)"
"$ordane" index staff.dbf --create staff.ndx --key NAME >/dev/null
"$ordane" index staff.dbf --create staff.ntx --key NAME >/dev/null
cat staff.dbf staff.db >/dev/null

$pair "dump --filter STATE / count(*)" "$runs" \
    "" "exec $ordane dump staff.dbf --format csv --filter 'STATE = \"CA\"'" \
    "" "exec sqlite3 staff.db \"SELECT count(*) FROM staff WHERE STATE = 'CA'\""
$pair "dump --filter DTOS(HIRED) / count(*)" "$runs" \
    "" "exec $ordane dump staff.dbf --format csv --filter 'DTOS(HIRED) >= \"20230101\"'" \
    "" "exec sqlite3 staff.db \"SELECT count(*) FROM staff WHERE HIRED >= '2023-01-01'\""
for format in jsonl csv; do
    $pair "dump --format $format / pgdbf" "$runs" "" "exec $ordane dump staff.dbf --format $format" "" "exec pgdbf staff.dbf"
done
$pair "dump --raw / pgdbf" "$runs" "" "exec $ordane dump staff.dbf --raw" "" "exec pgdbf staff.dbf"
$pair "dump --index NAME / physical dump" "$runs" \
    "" "exec $ordane dump staff.dbf --format csv --index staff.ndx --tag STAFF" \
    "" "exec $ordane dump staff.dbf --format csv"

# 100,000 random seeks in a tag of 1,000,000 names, in process (the benchmark builds its own table).
seeks=$("$OLDPWD/$build/bench/bench_index_formats" --benchmark_filter='Seek100kRandomKeys/(NDX|NTX)' \
        --benchmark_format=csv 2>/dev/null | grep Seek100k)
python3 - "$seeks" <<'PY'
import sys
times = {}
for line in sys.argv[1].splitlines():
    cells = line.split(",")
    times[cells[0].strip('"').split("/")[1]] = float(cells[3])  # cpu_time, in the benchmark's unit
print("%-34s %9.1f ms %11s %9.1f ms %11s %7.2f" % ("100k random seeks, NTX / NDX", times["NTX"], "", times["NDX"], "",
                                                   times["NTX"] / times["NDX"]))
PY
