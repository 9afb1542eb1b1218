#!/usr/bin/env bash
# Measures the cross-date engines, corpus-scale reading and dating against a library side by
# side on generated data.
#   scripts/measure-speed.sh [WORKDIR]
# Needs a build in build/ (vesk and vesk_corpus) and /usr/bin/time. With OLD_VESK=path/to/vesk
# every step is also run by that (older) program, right after the new one, and the outputs
# are compared.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
vesk="$here/build/vesk"
corpus_tool="$here/build/bench/vesk_corpus"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
cmake --build "$here/build" --target vesk vesk_corpus >/dev/null

measure() {  # label, command...: wall seconds, user seconds, peak memory
  local label="$1"; shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %M KB peak" "$@"
}
same() {  # two reports without the lines that carry the clock
  cmp -s <(grep -v 'DATE:' "$1") <(grep -v 'DATE:' "$2")
}

echo "== Cross-dating: 150 tree series (150-400 years) against 20 chronologies of 800 years"
echo "   Find match, 10 best positions, OR conditions"
[ -f "$work/crossdate/samples.rwl" ] || "$corpus_tool" crossdate "$work/crossdate" >/dev/null
cd "$work/crossdate"
runs=(reference fast)
[ -n "${OLD_VESK:-}" ] && runs+=(old)
for run in "${runs[@]}"; do
  program="$vesk" engine="$run"
  [ "$run" = old ] && program="$OLD_VESK" engine=fast
  measure "$run" "$program" crossdate --engine "$engine" -s samples.rwl -r chronos.fh \
    --set Crossdate.ListedBestMatchPositions=10 --set Crossdate.MatchConditions=1 > "report-$run.txt"
done
for run in "${runs[@]:1}"; do
  if same report-reference.txt "report-$run.txt"; then
    echo "   $run: report identical to the reference engine's ($(wc -l < "report-$run.txt") lines)"
  else
    echo "   $run: REPORT DIFFERS"; exit 1
  fi
done

echo "== Reading: vesk info -f tucson over a generated corpus of 9,367 ring-width files"
[ -d "$work/tucson" ] || "$corpus_tool" tucson "$work/tucson"
cd "$work/tucson"
measure "info" "$vesk" info -f tucson *.rwl > "$work/info.txt"
if [ -n "${OLD_VESK:-}" ]; then
  measure "info (old)" "$OLD_VESK" info -f tucson *.rwl > "$work/info-old.txt"
  cmp -s "$work/info.txt" "$work/info-old.txt" && echo "   same output as the old program"
fi
echo "   $(wc -l < "$work/info.txt") data sets; files in $work"

echo "== Dating against a library: one chronology per corpus file, then one sample against all"
# The program's warnings go to library.err, the measured time (its last line) comes back here.
measure "chrono --each" "$vesk" chrono --each -f tucson -o "$work/library.fh" --yes *.rwl \
  > /dev/null 2> "$work/library.err"
tail -n 1 "$work/library.err"
grep '^T0042000' site00042.rwl > "$work/sample.rwl"
cd "$work"
measure "crossdate against the library" "$vesk" crossdate -s sample.rwl -r library.fh \
  --set Crossdate.ResultGrouping=2 --set Crossdate.ResultSorting=4 > library-report.txt
if [ -n "${OLD_VESK:-}" ]; then
  # The older program builds one chronology per process.
  mkdir -p "$work/library-old"
  start=$(date +%s.%N)
  for f in "$work"/tucson/*.rwl; do
    key="$(basename "$f" .rwl)"
    "$OLD_VESK" chrono -f tucson -s "$f" --key "$key" -o "$work/library-old/$key.fh" --yes > /dev/null 2>&1
  done
  echo "chrono, one process per file (old): $(echo "$(date +%s.%N) - $start" | bc) s wall"
  measure "crossdate against the library (old)" "$OLD_VESK" crossdate -s sample.rwl -r library.fh \
    --set Crossdate.ResultGrouping=2 --set Crossdate.ResultSorting=4 > library-report-old.txt
  same library-report.txt library-report-old.txt && echo "   same report as the old program"
fi
