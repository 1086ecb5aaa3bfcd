#!/usr/bin/env bash
# The main job: installs what is needed, builds, queues a few demo jobs in a
# demo Windows directory and lets bladerun work through the whole queue in
# batch mode: jobs to a simulated cutter on COM1 (bladerun-devsim on a
# pseudo-terminal) and one to a file. Ends with what each device received.
#
# The demo builds in a tree of its own (BUILD_DIR, default build-demo) and
# passes its options on the command line, so nothing it chooses is left in
# the cache of the build tree the tests use.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-demo}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLADERUN_BENCH=OFF \
  -DBLADERUN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bladerun bladerun-queue bladerun-plot bladerun-devsim webgate

windir="$(pwd)/$build/demo-windir"
rm -rf "$windir"
mkdir -p "$windir/jobs" "$windir/dosdevices" "$windir/out"
# The simulated cutter takes XON/XOFF flow control at 9600 baud.
printf '[ports]\nCOM1:=9600,n,8,1,x\n' >"$windir/win.ini"

queue() {  # port name text-file
  "$build/bladerun-plot" encode "scripts/demo/$3" "$windir/jobs/${3%.txt}.plt"
  "$build/bladerun-queue" --windir "$windir" add --port "$1" --name "$2" --data "$windir/jobs/${3%.txt}.plt"
}

echo "== the demo jobs, from their text form (scripts/demo/*.txt)"
queue COM1: "Star with rounded corner" star.txt
queue COM1: "Round label x3" copies.txt
queue FILE "Large sign in 4 panels" panels.txt
queue COM1: "Two-part job, part 1" continued-first.txt
queue CONT "Two-part job, part 2" continued-second.txt
"$build/bladerun-queue" --windir "$windir" list

echo "== bladerun --dry-run: a picture of each queued job from its stream; nothing is sent"
"$build/bladerun" --windir "$windir" --batch --dry-run --output "$windir/preview"
mkdir -p docs
cp "$windir/preview/03-Large_sign_in_4_panels.png" docs/demo-preview.png

echo "== a simulated cutter on COM1: ($windir/dosdevices/com1)"
"$build/bladerun-devsim" --family text --link "$windir/dosdevices/com1" --xonxoff --buffer 512 \
  --rate 4000 --record "$windir/out/com1.received" --summary "$windir/out/com1.summary" \
  --timeout 600 &
devsim=$!
trap 'kill "$devsim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$windir/dosdevices/com1" ] && break; sleep 0.1; done

echo "== bladerun --windir $windir --batch --output $windir/out/panels.plt"
rc=0
"$build/bladerun" --windir "$windir" --batch --output "$windir/out/panels.plt" || rc=$?
kill -TERM "$devsim" 2>/dev/null || true
wait "$devsim" 2>/dev/null || true
trap - EXIT

echo "== bladerun ended with exit code $rc"
echo "== what the devices received"
summary_value() { awk -v k="$1" '$1 == k { print $2; exit }' "$windir/out/com1.summary"; }
echo "COM1 (simulated cutter): $(wc -c <"$windir/out/com1.received") bytes," \
  "$(summary_value commands) commands, $(summary_value errors) errors;" \
  "first bytes: $(head -c 60 "$windir/out/com1.received")"
echo "FILE ($windir/out/panels.plt): $(wc -c <"$windir/out/panels.plt") bytes," \
  "$(grep -o 'IN;' "$windir/out/panels.plt" | wc -l) plots (one per panel)"
left="$("$build/bladerun-queue" --windir "$windir" list 2>/dev/null || true)"
echo "== the job list now holds: ${left:-nothing (every job was done)}"
exit "$rc"
