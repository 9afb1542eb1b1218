#!/usr/bin/env bash
# The floors of the desktop program's folders: each folder of src/gui includes only itself and the
# folders below it, so that the shell on top can open every window and no window needs the shell.
#
#   scripts/gui-floors.sh           lists every include of a desktop header: includer's folder,
#                                   includer, included header and, for an include that climbs, "UP"
#   scripts/gui-floors.sh --check   names every include that climbs; exit 1 when there is one
#
# An include "folder/x.h" is a desktop header when src/gui/folder/x.h exists (the desktop folders
# are searched before the core's, which share some names: model, math, measure, settings, graphs).
set -euo pipefail

# Bottom to top. A new folder gets its place here.
FLOORS=(widgets model settings measure math graphs app)

gui="$(cd "$(dirname "$0")/../src/gui" && pwd)"
mode="${1:---list}"
case "$mode" in
  --list | --check) ;;
  *)
    echo "usage: $0 [--list|--check]" >&2
    exit 2
    ;;
esac

floor_of() {
  local i
  for i in "${!FLOORS[@]}"; do
    if [ "${FLOORS[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

broken=0
while IFS= read -r file; do
  rel="${file#"$gui"/}"
  folder="${rel%%/*}"
  if [ "$folder" = "$rel" ]; then
    echo "src/gui/$rel: lies in no floor of src/gui (${FLOORS[*]})" >&2
    broken=$((broken + 1))
    continue
  fi
  own=$(floor_of "$folder")
  if [ "$own" -lt 0 ]; then
    echo "src/gui/$rel: the folder $folder has no floor; give it one in scripts/gui-floors.sh" >&2
    broken=$((broken + 1))
    continue
  fi
  while IFS=: read -r line header; do
    [ -f "$gui/$header" ] || continue
    target="${header%%/*}"
    up=""
    if [ "$(floor_of "$target")" -gt "$own" ]; then
      up="UP"
      broken=$((broken + 1))
      if [ "$mode" = --check ]; then
        echo "src/gui/$rel:$line: includes \"$header\", but $target is above $folder" >&2
      fi
    fi
    if [ "$mode" = --list ]; then
      printf '%-9s %-44s %-40s %s\n' "$folder" "$rel" "$header" "$up"
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"[^"]*\/[^"]*"/ {
    h = $0; sub(/^[^"]*"/, "", h); sub(/".*/, "", h); print FNR ":" h }' "$file")
done < <(find "$gui" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$mode" = --check ]; then
  if [ "$broken" -gt 0 ]; then
    echo "the floors of src/gui are broken in $broken place(s); from the bottom: ${FLOORS[*]}" >&2
    exit 1
  fi
  echo "no include in src/gui climbs (floors from the bottom: ${FLOORS[*]})"
fi
