#!/usr/bin/env bash
# Side by side, in one run: a drawing of N cubic curves queued with
# `bladerun-queue add --svg` and cut by `bladerun` to a file, against
# Inkscape's HPGL export of the same drawing. Prints both times, the ratio
# and the write calls of the bladerun run (strace, when installed).
#   bench/inkscape_ratio.sh BUILD_DIR [CURVES] [PROFILE]
# Inkscape and what its HPGL export needs, without the desktop's extras:
#   apt-get install --no-install-recommends inkscape python3-lxml python3-numpy \
#     python3-cssselect python3-tinycss2
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
curves=${2:-2000}
profile=${3:-hpgl-plain}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/in.svg" "$curves" <<'PY'
import random, sys
random.seed(7)
out, n = sys.argv[1], int(sys.argv[2])
parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="600mm" height="600mm" viewBox="0 0 600 600">']
for _ in range(n):
    x, y = random.uniform(10, 560), random.uniform(10, 560)
    parts.append(f'<path d="M {x:.3f} {y:.3f} C {x+10:.3f} {y-8:.3f} {x+20:.3f} {y+18:.3f} '
                 f'{x+30:.3f} {y+5:.3f}" fill="none" stroke="black" stroke-width="0.2"/>')
parts.append('</svg>')
open(out, 'w').write('\n'.join(parts))
PY

now() { date +%s.%N; }
win="$work/win"
mkdir -p "$win"
"$build/bladerun-queue" --windir "$win" setup --port FILE --profile "$src/profiles/$profile.profile" >/dev/null 2>&1 ||
  "$build/bladerun-queue" --windir "$win" setup --port FILE --profile "$profile" >/dev/null

# Ours once untimed, to load the programs and their libraries from disk as a
# shop's second job finds them, then five times (a tenth of a second is at
# the mercy of one busy moment), the middle time counted.
"$build/bladerun-queue" --windir "$win" add --svg "$work/in.svg" >/dev/null
"$build/bladerun" --windir "$win" --batch --output "$work/warm.plt" 2>/dev/null
runs=()
for i in 1 2 3 4 5; do
  rm -f "$work/out.plt"
  t0=$(now)
  "$build/bladerun-queue" --windir "$win" add --svg "$work/in.svg" >/dev/null
  "$build/bladerun" --windir "$win" --batch --output "$work/out.plt" 2>/dev/null
  t1=$(now)
  runs+=("$(echo "$t1 - $t0" | bc -l)")
done
ours=$(printf '%s\n' "${runs[@]}" | sort -g | sed -n 3p)

t2=$(now)
# Inkscape runs its HPGL export as a Python extension: the system's python3
# (with its lxml and cssselect), not one a version manager puts first on PATH.
PATH="/usr/bin:$PATH" inkscape "$work/in.svg" --export-filename="$work/out.hpgl" >/dev/null 2>&1
t3=$(now)

theirs=$(echo "$t3 - $t2" | bc -l)
printf 'curves %d\nbladerun-queue add + bladerun: %.3f s (runs: %s), %d bytes\n' "$curves" "$ours" \
  "$(printf '%.3f ' "${runs[@]}")" "$(stat -c %s "$work/out.plt")"
printf 'inkscape HPGL export: %.3f s, %d bytes\n' "$theirs" "$(stat -c %s "$work/out.hpgl")"
printf 'ratio %.0f\n' "$(echo "$theirs / $ours" | bc -l)"

if command -v strace >/dev/null; then
  "$build/bladerun-queue" --windir "$win" add --svg "$work/in.svg" >/dev/null
  strace -f -c -e trace=write -o "$work/strace" \
    "$build/bladerun" --windir "$win" --batch --output "$work/out2.plt" 2>/dev/null
  printf 'bladerun write calls: %s\n' "$(awk '$NF == "write" {print $4}' "$work/strace")"
fi
