#!/bin/sh
# Builds a seed corpus for fuzz_readers: every fixture and shared series file, once for
# every registry entry, prefixed with the two selector bytes (entry, file name).
# Usage: fuzz/make_corpus.sh OUTDIR
set -eu
out=${1:?usage: make_corpus.sh OUTDIR}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
n=0
find "$here/tests/data" "$here/../shared/data" -type f -size -64k 2>/dev/null | sort | while read -r f; do
  n=$((n + 1))
  for entry in $(seq 0 22); do
    # The name byte cycles through the names the target knows, so each file also meets
    # the V-Format reader under its own kind of extension.
    name=$(( (entry + n) % 17 ))
    { printf "\\$(printf %03o "$entry")\\$(printf %03o "$name")"; cat "$f"; } > "$out/seed-$n-$entry"
  done
done
