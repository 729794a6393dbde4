#!/usr/bin/env bash
# Runs every libFuzzer target over the engine for SECONDS each (default 60), seeded from the peer fixtures and
# from the targets' own sound files. Crashes, hangs, leaks and undefined behaviour (fatal in the fuzz build) are
# written to build/fuzz/findings/<target>/, the whole run's messages to build/fuzz/findings/<target>.log; keep
# each finding as a small file under tests/fuzz_regressions/<target>/ so the normal tests replay it.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   (targets: table memo ndx ntx mdx cdx expression parser import form)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table memo ndx ntx mdx cdx expression parser import form)
if ! command -v clang++ >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang
fi
cmake --preset fuzz >/dev/null
# Only what is run is built (the form target alone needs the window layer).
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}" fuzz_expression
fixtures=${VELMORA_FIXTURES_DIR:-../shared/fixtures}
work=build/fuzz/work
mkdir -p "$work"
VELMORA_FUZZ_SEEDS="$work/own" build/fuzz/fuzz/fuzz_expression -runs=0 >/dev/null 2>&1 || true
# The form target reads its descriptions on the window system's headless platform; what Qt and the libraries
# beneath it keep until exit is no leak of ours.
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_qt.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  findings="build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  case $t in
    table) pattern='*.[dD][bB][fF]' ;;
    memo) pattern='' ;;  # the target's input starts with a layout byte: fixtures go in below with theirs
    ndx) pattern='*.[nN][dD][xX]' ;;
    ntx) pattern='*.[nN][tT][xX]' ;;
    mdx) pattern='*.[mM][dD][xX]' ;;
    cdx) pattern='*.[cCdD][dD][xX]' ;;
    expression | parser | import | form) pattern='' ;;
  esac
  if [ -n "$pattern" ] && [ -d "$fixtures" ]; then
    find "$fixtures" -type f -name "$pattern" -size -256k -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  fi
  case $t in
    table) cp -n "$work/own/table/"* "$corpus/" 2>/dev/null || true ;;
    ndx) cp -n "$work/own/ndx/"* "$corpus/" 2>/dev/null || true ;;
    ntx) cp -n "$work/own/ntx/"* "$corpus/" 2>/dev/null || true ;;
    mdx) cp -n "$work/own/mdx/"* "$corpus/" 2>/dev/null || true ;;
    cdx) cp -n "$work/own/cdx/"* "$corpus/" 2>/dev/null || true ;;
    memo)
      cp -n "$work/own/memo/"* "$corpus/" 2>/dev/null || true
      # Each fixture memo file behind the byte of its layout (a .DBT under both dBase layouts).
      if [ -d "$fixtures" ]; then
        while IFS= read -r -d '' f; do
          case ${f,,} in
            *.fpt) layouts=2 ;;
            *) layouts="0 1" ;;
          esac
          for l in $layouts; do
            { printf "\\$(printf '%03o' "$l")"; cat "$f"; } >"$corpus/fixture-$l-$(basename "$f")"
          done
        done < <(find "$fixtures" -type f \( -iname '*.dbt' -o -iname '*.fpt' \) -size -256k -print0)
      fi
      ;;
    expression | parser) cp -n "$work/own/expr/"* "$corpus/" 2>/dev/null || true ;;
    form)
      VELMORA_FUZZ_SEEDS="$work/own" build/fuzz/fuzz/fuzz_form -runs=0 >/dev/null 2>&1 || true
      cp -n "$work/own/form/"* "$corpus/" 2>/dev/null || true
      ;;
    import)
      # Byte 0 even: CSV; odd: JSON Lines.
      printf '\000NAME,QTY,DAY,OK,NOTE\nab,1.5,2024-02-29,true,"a\nnote"\n"q""x",-3,,false,\n' >"$corpus/seed.csv"
      printf '\001{"NAME":"ab","QTY":1.5,"DAY":"2024-02-29","OK":true,"NOTE":"memo"}\n{"NAME":null,"QTY":-3}\n' >"$corpus/seed.jsonl"
      ;;
  esac
  [ -d "tests/fuzz_regressions/$t" ] && cp -n "tests/fuzz_regressions/$t/"* "$corpus/" 2>/dev/null || true
  echo "== $t for ${seconds}s"
  # Every message of the run is kept; a finding stops the run with its report.
  build/fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -close_fd_mask=1 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" >"$findings.log" 2>&1 || true
  tail -n 30 "$findings.log"
  echo "findings: $(find "$findings" -type f | wc -l)"
done
