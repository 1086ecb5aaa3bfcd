#!/usr/bin/env bash
# The main job: installs what is needed, builds, queues a demo job and runs
# bladerun on a demo Windows directory in batch mode.
#
# What bladerun does with the job grows with the program: today it starts up,
# finds the job list, and ends after start-up (the job loop arrives with the
# plot engine), so the demo job stays queued.
# BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target bladerun bladerun-queue bladerun-plot webgate

windir="$(pwd)/$build/demo-windir"
rm -rf "$windir"
mkdir -p "$windir/jobs"

echo "== a plot data file from its text form (scripts/demo/star.txt)"
"$build/bladerun-plot" encode scripts/demo/star.txt "$windir/jobs/star.plt"
"$build/bladerun-plot" decode "$windir/jobs/star.plt" | head -n 12

echo "== queue it for output to a file"
"$build/bladerun-queue" --windir "$windir" add --port FILE --name "Demo star" \
  --data "$windir/jobs/star.plt"
"$build/bladerun-queue" --windir "$windir" list

echo "== bladerun --windir $windir --batch --output $build/demo-output.plt"
rc=0
"$build/bladerun" --windir "$windir" --batch --output "$build/demo-output.plt" || rc=$?
echo "== bladerun ended with exit code $rc; the job list now holds:"
"$build/bladerun-queue" --windir "$windir" list || true
exit "$rc"
