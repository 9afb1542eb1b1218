#!/usr/bin/env bash
# Builds VESKWin (installing what is missing) and starts the desktop program with the given
# series files, which are loaded into the sample stack.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target veskwin vesk
exec ./build/src/gui/veskwin "$@"
