#!/usr/bin/env bash
# The Windows build under wine: cross-builds bladerun.exe, BLADERUN.DLX,
# webgate.exe and the stage's own programs (build-win64), sets up one wine
# prefix for the run, and checks
#   - the same FILE jobs, one per device dialect that can write to a file,
#     give byte-identical output through bladerun.exe and the Linux bladerun;
#   - jobs to COM1: through the communications API reach a simulated cutter
#     on a pseudo-terminal whole and as the Linux build sends them: held back
#     by XON/XOFF, and with the block (family 7) and frame (family 8)
#     handshakes;
#   - the face under Xvfb: a test driver double-clicks the tray icon through
#     its callback message while a job runs, deletes a job in the job list
#     dialog and presses Continue; a missing plot data file's message box is
#     answered by the driver; screenshots of the tray icon, the dialog and the
#     box;
#   - webgate.exe hands the address, as one argument, to a stand-in browser
#     registered for http;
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
  # -k asks the server to end; -w waits until it has, as it still writes the
  # prefix's registry on its way out.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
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
# Wine's mount manager rewrites dosdevices/comN at every session start, from
# HKLM\Software\Wine\Ports or else the machine's own /dev/ttyS*: a link made
# by hand is replaced by the first real UART, which takes every byte and sends
# it nowhere. So COM1 is named in the registry, as a fixed path that each
# simulated device links to its pseudo-terminal.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/com1" /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p 600 2>/dev/null || true  # stays up between the runs below

failed=0
echo "-- the portable unit tests, cross-built, under wine"
unit_tests=(numbers curves device records plotdata panels engine_moves vector_output arc_emit engine_job full_path)
if [ ! -e "$winbuild/numbers_test.exe" ]; then
  echo "unit tests under wine skipped: no GoogleTest sources to build them from (Debian's googletest)"
else
  for t in "${unit_tests[@]}"; do
    log="$work/unit-$t.log"
    if (cd "$winbuild" && timeout 600 wine "./${t}_test.exe" >"$log" 2>&1 </dev/null); then
      echo "ok ${t}_test.exe: $(grep -a -o 'PASSED  \] [0-9]* tests\?' "$log" | cut -d' ' -f4) tests passed"
    else
      echo "FAILED ${t}_test.exe:"
      grep -a -E '^\[  FAILED  \]|Failure' "$log" | tr -d '\r' | head -n 20
      failed=1
    fi
  done
fi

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

echo "-- without a desktop: no window, no job started, not reported as done"
nodesk="$work/no-desktop"
mkdir -p "$nodesk/jobs"
cp "$work/hpgl-plain.plt" "$nodesk/jobs/job.plt"
"$build/bladerun-queue" --windir "$nodesk" add --port FILE --name nodesk --data "$nodesk/jobs/job.plt" >/dev/null
status=0
(cd "$nodesk" && DISPLAY= timeout 120 wine "$winbuild/bladerun.exe" --windir "$nodesk" \
  --output "$nodesk/out.plt" >"$nodesk/log" 2>&1) || status=$?
if [ "$status" -eq 0 ] || [ -e "$nodesk/out.plt" ] ||
   ! "$build/bladerun-queue" --windir "$nodesk" list 2>/dev/null | grep -q nodesk; then
  echo "FAILED no desktop: exit $status, the job must stay queued and nothing be written"
  cat "$nodesk/log" 2>/dev/null || true
  failed=1
else
  echo "ok no desktop: exit $status, the job waits in the list"
fi

echo "-- serial jobs to COM1: through the communications API, against the Linux bladerun"
# Runs one job to COM1: with a simulated cutter on a pseudo-terminal:
# $1 linux|wine, $2 plot data file, $3 folder, $4 the "ports" value ("" for
# the default), then the simulator's options.
run_serial() {
  local side=$1 data=$2 dir=$3 ports=$4
  shift 4
  mkdir -p "$dir/jobs" "$dir/dosdevices"
  cp "$data" "$dir/jobs/job.plt"
  [ -z "$ports" ] || printf '[ports]\nCOM1:=%s\n' "$ports" >"$dir/win.ini"
  "$build/bladerun-queue" --windir "$dir" add --port COM1: --name serial --data "$dir/jobs/job.plt" >/dev/null
  local link="$dir/dosdevices/com1"
  [ "$side" = wine ] && link="$work/com1"
  rm -f "$link"
  "$build/bladerun-devsim" --link "$link" --record "$dir/received" --summary "$dir/summary" \
    --timeout 150 "$@" >"$dir/devsim.log" 2>&1 &
  local devsim=$!
  for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.1; done
  local status=0
  if [ "$side" = linux ]; then
    timeout 120 "$build/bladerun" --windir "$dir" --batch >"$dir/log" 2>&1 || status=$?
  else
    (cd "$dir" && timeout 120 wine "$winbuild/bladerun.exe" --windir "$dir" >"$dir/log" 2>&1) || status=$?
  fi
  sleep 0.3  # what is still in the pseudo-terminal reaches the record
  kill "$devsim" 2>/dev/null || true
  wait "$devsim" 2>/dev/null || true
  return "$status"
}
# A long text job (about 16 kB) held back by XON/XOFF from a small, slow
# buffer, and the two acknowledged protocols.
{
  printf 'header.description = IN;\nheader.penUp = PU\nheader.penDown = PD\nheader.separator = ,\n'
  printf 'header.terminator = ;\nheader.scaleDivisor = 1\nheader.copies = 1\npath 0\nM 0 0\n'
  for i in $(seq 1 2000); do echo "L $((i * 10)) $(((i % 2) * 5000 + 100))"; done
} >"$work/zigzag.txt"
"$build/bladerun-plot" encode "$work/zigzag.txt" "$work/zigzag.plt" >/dev/null
"$build/bladerun-plot" import tests/import_fixtures/inkscape-a4.svg -o "$work/block.plt" \
  --profile profiles/block-handshake.profile >/dev/null
"$build/bladerun-plot" import tests/import_fixtures/inkscape-a4.svg -o "$work/frame.plt" \
  --profile profiles/frame-handshake.profile >/dev/null
while read -r name data ports devsim_args; do
  [ "$ports" = - ] && ports=""
  status=0
  # shellcheck disable=SC2086  # the simulator's options are words
  run_serial linux "$work/$data" "$work/$name-linux" "$ports" $devsim_args </dev/null || status=$?
  # shellcheck disable=SC2086
  run_serial wine "$work/$data" "$work/$name-wine" "$ports" $devsim_args </dev/null || status=$?
  got="$work/$name-wine/received"
  why=""
  if [ "$status" -ne 0 ]; then why="a run ended with $status"
  elif [ ! -s "$got" ]; then why="nothing arrived"
  elif ! cmp -s "$work/$name-linux/received" "$got"; then why="the streams differ"
  elif [ -e "$work/$name-wine/CUTTER.DAT" ]; then why="the job is still listed"
  elif ! grep -qx 'errors 0' "$work/$name-wine/summary"; then why="the device saw errors"
  elif [ "$name" = xonxoff ] && grep -qx 'xoff_sent 0' "$work/$name-wine/summary"; then
    why="the device never had to hold the sender back"
  fi
  if [ -n "$why" ]; then
    echo "FAILED serial $name: $why"
    cat "$work/$name-wine/log" "$work/$name-wine/summary" 2>/dev/null | head -n 20 || true
    failed=1
  else
    echo "ok serial $name: $(stat -c %s "$got") bytes arrived whole, the same as from Linux" \
      "($(grep -E '^(xoff_sent|blocks|frames) ' "$work/$name-wine/summary" | tr '\n' ' '))"
  fi
done <<'JOBS'
xonxoff zigzag.plt 9600,n,8,1,x --family text --xonxoff --rate 8000 --buffer 256
block-handshake block.plt - --family 7
frame-handshake frame.plt - --family 8
JOBS

echo "-- the face under Xvfb: the tray icon, the job list dialog and a message box, driven from outside"
shots="${SCREENSHOT_DIR:-$winbuild/screenshots}"
mkdir -p "$shots"
rm -f "$shots"/*.png
driver="$winbuild/face_driver.exe"
face="$work/face"
mkdir -p "$face/jobs"
# Three jobs to COM1: the long zigzag, held back by a slow cutter, runs while
# the driver opens the list and deletes the third, smaller job.
cp "$work/zigzag.plt" "$face/jobs/long.plt"
for job in 2 3; do
  w=$((900 + 100 * job))
  {
    printf 'header.description = IN;\nheader.penUp = PU\nheader.penDown = PD\nheader.separator = ,\n'
    printf 'header.terminator = ;\nheader.scaleDivisor = 1\nheader.copies = 1\npath 0\nM 0 0\n'
    printf 'L %d 0\nL %d 1000\nL 0 1000\nL 0 0\n' "$w" "$w"
  } >"$face/rect$job.txt"
  "$build/bladerun-plot" encode "$face/rect$job.txt" "$face/jobs/rect$job.plt" >/dev/null
done
printf '[ports]\nCOM1:=9600,n,8,1,x\n' >"$face/win.ini"
for job in "long long.plt" "second rect2.plt" "third rect3.plt"; do
  set -- $job
  "$build/bladerun-queue" --windir "$face" add --port COM1: --name "$1" --data "$face/jobs/$2" >/dev/null
done
rm -f "$work/com1"
"$build/bladerun-devsim" --family text --link "$work/com1" --record "$face/received" --summary "$face/summary" \
  --timeout 150 --xonxoff --rate 1200 --buffer 256 >"$face/devsim.log" 2>&1 </dev/null &
devsim=$!
for _ in $(seq 100); do [ -L "$work/com1" ] && break; sleep 0.1; done
(
  status=0
  cd "$face" && timeout 120 wine "$winbuild/bladerun.exe" --windir "$face" >"$face/log" 2>&1 </dev/null || status=$?
  echo "exit $status" >>"$face/log"
) &
runner=$!
# The icon is there once the program has made its window and started the job.
for _ in $(seq 150); do
  "$build/bladerun-queue" --windir "$face" list 2>/dev/null | grep -q $'^1\tx' && break
  sleep 0.2
done
sleep 1
import -window root "$shots/tray-while-cutting.png" 2>/dev/null || true
timeout 100 wine "$driver" list-delete third 3000 >"$face/driver.log" 2>&1 </dev/null &
driven=$!
for _ in $(seq 300); do grep -q 'dialog open' "$face/driver.log" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
import -window root "$shots/job-list.png" 2>/dev/null || true
driver_status=0
wait "$driven" || driver_status=$?
# Read while the long job still runs: the deleted job is gone from the file.
listed=$("$build/bladerun-queue" --windir "$face" list 2>&1 | cut -f 2,4 | tr '\t\n' ' |')
wait "$runner" || true
sleep 0.3
kill "$devsim" 2>/dev/null || true
wait "$devsim" 2>/dev/null || true
why=""
if [ "$driver_status" -ne 0 ]; then why="the driver failed ($driver_status)"
elif [ "$listed" != "x long|  second|" ]; then why="the job list after Delete is [$listed]"
elif [ -e "$face/jobs/rect3.plt" ]; then why="the deleted job's plot data file is still there"
elif ! grep -qx 'exit 0' "$face/log"; then why="bladerun.exe ended with $(tail -n 1 "$face/log")"
elif [ -e "$face/CUTTER.DAT" ]; then why="jobs are left in the list"
elif ! cmp -s <(head -c "$(stat -c %s "$work/xonxoff-wine/received")" "$face/received") \
       "$work/xonxoff-wine/received"; then why="the long job did not arrive whole"
elif ! grep -q 'PD11,0;PD11,10;PD0,10;PD0,0;' "$face/received"; then why="the second job was not cut"
elif grep -q 'PD12,0;' "$face/received"; then why="the deleted job was cut"
fi
if [ -n "$why" ]; then
  echo "FAILED job list dialog: $why"
  cat "$face/driver.log" "$face/log" 2>/dev/null || true
  failed=1
else
  echo "ok job list dialog: opened by the tray callback during the job, Delete and Continue" \
    "(list then: [$listed])"
  tr -d '\r' <"$face/driver.log" | sed 's/^/   /'
fi

# A job whose plot data file is missing: its message box, answered by the
# driver; the job leaves the list and the next one is cut.
box="$work/box"
mkdir -p "$box/jobs"
cp "$work/hpgl-plain.plt" "$box/jobs/gone.plt"
cp "$work/hpgl-plain.plt" "$box/jobs/next.plt"
# The tool checks the file when the job is queued: it goes afterwards.
"$build/bladerun-queue" --windir "$box" add --port FILE --name "missing data" --data "$box/jobs/gone.plt" >/dev/null
"$build/bladerun-queue" --windir "$box" add --port FILE --name "next" --data "$box/jobs/next.plt" >/dev/null
rm -f "$box/jobs/gone.plt"
(
  status=0
  cd "$box" && timeout 120 wine "$winbuild/bladerun.exe" --windir "$box" --output "$box/out.plt" \
    >"$box/log" 2>&1 </dev/null || status=$?
  echo "exit $status" >>"$box/log"
) &
runner=$!
timeout 100 wine "$driver" answer "Unable to open" 3000 >"$box/driver.log" 2>&1 </dev/null &
driven=$!
for _ in $(seq 300); do grep -q 'message box' "$box/driver.log" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
import -window root "$shots/message-box.png" 2>/dev/null || true
driver_status=0
wait "$driven" || driver_status=$?
wait "$runner" || true
said=$(head -n 1 "$box/driver.log" | tr -d '\r')
why=""
if [ "$driver_status" -ne 0 ]; then why="the driver failed ($driver_status)"
elif [ "$said" != 'message box "": Unable to open datafile' ]; then why="the box was [$said]"
elif ! grep -qx 'exit 1' "$box/log"; then why="bladerun.exe ended with $(tail -n 1 "$box/log"), not 1 (a job not cut)"
elif [ -e "$box/CUTTER.DAT" ]; then why="jobs are left in the list"
elif ! cmp -s "$box/out.plt" "$work/hpgl-plain-linux/out.plt"; then why="the next job was not cut as from Linux"
fi
if [ -n "$why" ]; then
  echo "FAILED message box: $why"
  cat "$box/driver.log" "$box/log" 2>/dev/null || true
  failed=1
else
  echo "ok message box answered: $said; the job left the list, the next one was cut"
fi
for shot in tray-while-cutting job-list message-box; do
  if [ -s "$shots/$shot.png" ]; then
    echo "ok screenshot: $shots/$shot.png"
  else
    echo "FAILED: no screenshot $shot.png"
    failed=1
  fi
done

echo "-- webgate.exe with a stand-in browser registered for http"
# The stand-in writes the arguments it got; the address must be one of them,
# whole, however many blanks, quotes and backslashes it holds. The second
# case registers the command as an expandable value naming the program
# through the environment.
probe=$(winepath -w "$winbuild/argv_probe.exe")
export WEBGATE_PROBE="$probe"
while IFS='|' read -r kind command words; do
  args="$work/webgate-args.txt"
  rm -f "$args"
  command=${command//@PROBE@/$probe}
  wine reg add 'HKCR\http\shell\open\command' /ve /t "$kind" /f \
    /d "${command//@ARGS@/$(winepath -w "$args")}" >/dev/null 2>&1
  eval "set -- $words"
  expected=$(IFS=' '; echo "$*")
  wine "$winbuild/webgate.exe" -E "$@" </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 100); do [ -s "$args" ] && break; sleep 0.1; done
  if [ "$(cat "$args" 2>/dev/null)" = "$(printf '1\n[%s]' "$expected")" ]; then
    echo "ok webgate ($kind): the handler got [$expected] as one argument"
  else
    echo "FAILED webgate ($kind): wanted [$expected] alone, the handler got:"
    cat "$args" 2>/dev/null || echo "   (it was not started)"
    failed=1
  fi
done <<'CASES'
REG_SZ|"@PROBE@" "@ARGS@" "%1"|'http://example.test/a b?q="x y"&z=%20' 'end\'
REG_EXPAND_SZ|"%WEBGATE_PROBE%" "@ARGS@" "%1"|'http://example.test/plain'
CASES

if [ "$failed" -ne 0 ]; then
  echo "wine stage failed; its files are kept in $work"
  trap - EXIT
  cleanup
  exit 1
fi
trap - EXIT
cleanup
# A leftover scratch folder is not a failed stage: say so and go on.
rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work" 2>/dev/null; } ||
  echo "note: could not remove the scratch folder $work"
zip=$(bash scripts/windows-zip.sh)
echo "ok the download: $zip, $(stat -c %s "$zip") bytes"
echo "wine stage passed"
