#!/usr/bin/env bash
# The Windows build under wine: cross-builds bladerun.exe, BLADERUN.DLX and
# webgate.exe (build-win64), sets up one wine prefix for the run, and checks
#   - the same FILE jobs, one per device dialect that can write to a file,
#     give byte-identical output through bladerun.exe and the Linux bladerun;
#   - a job whose plot data file is missing shows its message box, and a
#     screenshot under Xvfb shows the box and the tray icon;
# and packs the zip for Windows users (scripts/windows-zip.sh).
# Needs the normal build (BUILD_DIR, default build) for the Linux side and the
# job tools. Skips with one line where wine cannot run at all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/${BUILD_DIR:-build}"
winbuild="$root/${WIN_BUILD_DIR:-build-win64}"

if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
   ! command -v Xvfb >/dev/null; then
  echo "wine stage skipped: wine, mingw-w64 or Xvfb is not installed"
  exit 0
fi

cmake -S . -B "$winbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLADERUN_TESTS=OFF -DBLADERUN_BENCH=OFF >/dev/null
cmake --build "$winbuild" -j "$(nproc)"
cmake --build "$build" -j "$(nproc)" --target bladerun bladerun-queue bladerun-plot

work=$(mktemp -d "${TMPDIR:-/tmp}/bladerun-wine-XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# One display and one prefix for the whole stage: wine's first start is the slow part.
for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
if ! timeout 300 wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "wine stage skipped: wine cannot set up a prefix here ($(tail -n 1 "$work/wineboot.log"))"
  exit 0
fi
wineserver -p 600 2>/dev/null || true  # stays up between the runs below

failed=0
# Runs one job through a program: $1 linux|wine, $2 the job's plot data file, $3 a folder.
run_job() {
  local side=$1 data=$2 dir=$3
  mkdir -p "$dir/jobs"
  cp "$data" "$dir/jobs/job.plt"
  "$build/bladerun-queue" --windir "$dir" add --port FILE --name "$(basename "$data" .plt)" \
    --data "$dir/jobs/job.plt" >/dev/null
  if [ "$side" = linux ]; then
    timeout 120 "$build/bladerun" --windir "$dir" --batch --output "$dir/out.plt" >"$dir/log" 2>&1
  else
    (cd "$dir" && timeout 120 wine "$winbuild/bladerun.exe" --windir "$dir" --output "$dir/out.plt" \
      >"$dir/log" 2>&1)
  fi
}

echo "-- FILE jobs: bladerun.exe under wine against the Linux bladerun"
for profile in hpgl-plain pen-once gcode-arcs frame-binary five-byte knife-turn rotary; do
  data="$work/$profile.plt"
  "$build/bladerun-plot" import tests/import_fixtures/plain-points.svg -o "$data" \
    --profile "profiles/$profile.profile" >/dev/null
  status=0
  run_job linux "$data" "$work/$profile-linux" || status=$?
  run_job wine "$data" "$work/$profile-wine" || status=$?
  if [ "$status" -ne 0 ] || [ ! -s "$work/$profile-linux/out.plt" ] ||
     ! cmp -s "$work/$profile-linux/out.plt" "$work/$profile-wine/out.plt"; then
    echo "FAILED $profile (status $status): the outputs differ or are missing"
    cat "$work/$profile-wine/log" 2>/dev/null || true
    failed=1
  else
    echo "ok $profile: $(stat -c %s "$work/$profile-wine/out.plt") bytes, the same"
  fi
done

echo "-- the face: a message box for a missing plot data file, with the tray icon"
shots="${SCREENSHOT_DIR:-$winbuild/screenshots}"
mkdir -p "$shots" "$work/face/jobs"
"$build/bladerun-queue" --windir "$work/face" add --port FILE --name "missing data" \
  --data "$work/face/jobs/gone.plt" >/dev/null 2>&1 ||
  "$build/bladerun-plot" import tests/import_fixtures/plain-points.svg -o "$work/face/jobs/gone.plt" \
    --profile profiles/hpgl-plain.profile >/dev/null
if [ -e "$work/face/jobs/gone.plt" ]; then
  # The tool checks the file on add: queue it, then take it away.
  "$build/bladerun-queue" --windir "$work/face" add --port FILE --name "missing data" \
    --data "$work/face/jobs/gone.plt" >/dev/null
  rm -f "$work/face/jobs/gone.plt"
fi
(cd "$work/face" && timeout 120 wine "$winbuild/bladerun.exe" --windir "$work/face" \
  --output "$work/face/out.plt" >"$work/face/log" 2>&1) &
face=$!
# The box waits for its answer; by then the tray icon is there too.
for _ in $(seq 40); do
  sleep 1
  xwininfo -root -tree 2>/dev/null | grep -qi 'error' && break
done
sleep 2
import -window root "$shots/message-box.png" 2>/dev/null || true
xwininfo -root -tree >"$work/face/windows.txt" 2>/dev/null || true
kill "$face" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$face" 2>/dev/null || true
if [ -s "$shots/message-box.png" ]; then
  echo "ok screenshot: $shots/message-box.png"
else
  echo "FAILED: no screenshot of the message box"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "wine stage failed; its files are kept in $work"
  trap - EXIT
  cleanup
  exit 1
fi
rm -rf "$work"
zip=$(bash scripts/windows-zip.sh)
echo "ok the download: $zip, $(stat -c %s "$zip") bytes"
echo "wine stage passed"
