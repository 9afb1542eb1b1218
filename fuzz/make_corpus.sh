#!/bin/sh
# Builds a seed corpus for fuzz_readers: every fixture and shared series file, whatever its
# size, once for every entry of the format registry, prefixed with the two selector bytes
# (entry, file name).
#
# Usage: fuzz/make_corpus.sh OUTDIR [FUZZ_READERS]
#
# FUZZ_READERS is the built target (default: fuzz_readers beside OUTDIR); it lists the registry
# entries and the file names it knows, so a new entry is seeded as soon as it exists. The shared
# real-world files are taken from VESK_SHARED_DATA_DIR, else from the first shared/data folder
# found beside the checkout or above it (a worktree sits a level deeper).
set -eu
out=${1:?usage: make_corpus.sh OUTDIR [FUZZ_READERS]}
mkdir -p "$out"
target=${2:-$(cd "$(dirname "$out")" && pwd)/fuzz_readers}
here=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$target" ] || { echo "make_corpus.sh: $target is no built fuzz_readers" >&2; exit 1; }

shared=${VESK_SHARED_DATA_DIR:-}
if [ -z "$shared" ]; then
  dir=$here
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    if [ -d "$dir/shared/data" ]; then shared=$dir/shared/data; break; fi
  done
fi
[ -n "$shared" ] && [ -d "$shared" ] || echo "make_corpus.sh: no shared data found; seeding from tests/data only" >&2

list=$(VESK_FUZZ_LIST=1 "$target")
entries=$(printf '%s\n' "$list" | awk '$1 == "format" { n++ } END { print n + 0 }')
[ "$entries" -gt 0 ] || { echo "make_corpus.sh: $target listed no registry entries" >&2; exit 1; }
names=$(printf '%s\n' "$list" | awk '$1 == "name" { n++ } END { print n + 0 }')

# Index of the target's file name with this extension ("" when it knows none).
name_of_ext() {
  printf '%s\n' "$list" | awk -v ext="$(printf '%s' "$1" | tr 'A-Z' 'a-z')" \
    '$1 == "name" { n = $3; sub(/^[^.]*/, "", n); sub(/^\./, "", n); if (n == ext && ext != "") { print $2; exit } }'
}
# Default extension of registry entry i.
ext_of_entry() {
  printf '%s\n' "$list" | awk -v i="$1" '$1 == "format" && $2 == i { if ($4 != "-") print $4; exit }'
}

n=0
# The peers' result tables in the shared folder are no series files (and half a megabyte each).
find "$here/tests/data" ${shared:+"$shared"} -type f ! -path '*/peer-reference/*' 2>/dev/null | sort | while read -r f; do
  n=$((n + 1))
  case "$f" in */*.*) own=$(name_of_ext "${f##*.}") ;; *) own= ;; esac
  entry=0
  while [ "$entry" -lt "$entries" ]; do
    # The file's own extension when the target knows it, else the entry's, else a name that
    # changes from file to file, so each reader also meets files under other extensions.
    name=$own
    [ -n "$name" ] || name=$(name_of_ext "$(ext_of_entry "$entry")")
    [ -n "$name" ] || name=$(( (entry + n) % names ))
    { printf "\\$(printf %03o "$entry")\\$(printf %03o "$name")"; cat "$f"; } > "$out/seed-$n-$entry"
    entry=$((entry + 1))
  done
done
echo "make_corpus.sh: $(find "$out" -type f | wc -l) seeds for $entries registry entries in $out" >&2
