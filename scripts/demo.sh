#!/usr/bin/env bash
# Builds bladerun and runs it once on a demo Windows directory, in batch mode.
# What it shows grows with the program; for now the job list is looked for
# and, as there is none yet, its open message is shown.
# BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DBLADERUN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bladerun
windir="$build/demo-windir"
mkdir -p "$windir"
echo "== bladerun --windir $windir --batch"
rc=0
"$build/bladerun" --windir "$windir" --batch || rc=$?
echo "== bladerun ended with exit code $rc"
exit "$rc"
