#!/usr/bin/env bash
# Measures the cross-date engines and corpus-scale reading side by side on generated data.
#   scripts/measure-speed.sh [WORKDIR]
# Needs a build in build/ (vesk and vesk_corpus) and /usr/bin/time. With OLD_VESK=path/to/vesk
# the corpus is also read by that (older) program for comparison.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
vesk="$here/build/vesk"
corpus_tool="$here/build/bench/vesk_corpus"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
cmake --build "$here/build" --target vesk vesk_corpus >/dev/null

measure() {  # label, command...: wall seconds, user seconds, peak memory
  local label="$1"; shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %M KB peak" "$@"
}

echo "== Cross-dating: 150 tree series (150-400 years) against 20 chronologies of 800 years"
echo "   Find match, 10 best positions, OR conditions"
[ -f "$work/crossdate/samples.rwl" ] || "$corpus_tool" crossdate "$work/crossdate" >/dev/null
cd "$work/crossdate"
for engine in reference fast; do
  measure "$engine" "$vesk" crossdate --engine "$engine" -s samples.rwl -r chronos.fh \
    --set Crossdate.ListedBestMatchPositions=10 --set Crossdate.MatchConditions=1 > "report-$engine.txt"
done
# The banner and the closing line carry the clock; everything else must be the same bytes.
if cmp -s <(grep -v 'DATE:' report-reference.txt) <(grep -v 'DATE:' report-fast.txt); then
  echo "   reports identical ($(wc -l < report-fast.txt) lines)"
else
  echo "   REPORTS DIFFER"; exit 1
fi

echo "== Reading: vesk info -f tucson over a generated corpus of 9,367 ring-width files"
[ -d "$work/tucson" ] || "$corpus_tool" tucson "$work/tucson"
cd "$work/tucson"
measure "info" "$vesk" info -f tucson *.rwl > "$work/info.txt"
if [ -n "${OLD_VESK:-}" ]; then
  measure "info (old)" "$OLD_VESK" info -f tucson *.rwl > "$work/info-old.txt"
  cmp -s "$work/info.txt" "$work/info-old.txt" && echo "   same output as the old program"
fi
echo "   $(wc -l < "$work/info.txt") data sets; files in $work"
