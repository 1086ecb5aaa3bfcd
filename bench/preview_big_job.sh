#!/usr/bin/env bash
# Time and memory of a preview of a big job: an SVG of N cubic curves
# (default 100,000, as 25,000 small circles of four curves each) imported
# with a profile and drawn by bladerun-plot preview from its real stream.
#
#   bash bench/preview_big_job.sh [BUILD_DIR] [CURVES] [PROFILE]
set -euo pipefail
build="${1:-build}"
curves="${2:-100000}"
profile="${3:-hpgl-plain}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$curves" >"$work/big.svg" <<'PY'
import sys
n = int(sys.argv[1]) // 4
cols = 250
print('<svg xmlns="http://www.w3.org/2000/svg" width="1250mm" height="%dmm" viewBox="0 0 1250 %d">'
      % ((n // cols + 1) * 5, (n // cols + 1) * 5))
for i in range(n):
    x, y = (i % cols) * 5 + 2.5, (i // cols) * 5 + 2.5
    r, k = 1.8, 1.8 * 0.5523
    print('<path fill="none" stroke="black" d="M%.2f %.2f C%.2f %.2f %.2f %.2f %.2f %.2f '
          'C%.2f %.2f %.2f %.2f %.2f %.2f C%.2f %.2f %.2f %.2f %.2f %.2f '
          'C%.2f %.2f %.2f %.2f %.2f %.2fZ"/>' % (
              x + r, y, x + r, y + k, x + k, y + r, x, y + r,
              x - k, y + r, x - r, y + k, x - r, y,
              x - r, y - k, x - k, y - r, x, y - r,
              x + k, y - r, x + r, y - k, x + r, y))
print('</svg>')
PY

"$build/bladerun-plot" import "$work/big.svg" -o "$work/big.plt" --profile "$profile" --order drawing \
  --media-width 1300 >/dev/null
echo "curves: $curves, plot data file: $(stat -c %s "$work/big.plt") bytes, profile $profile"
/usr/bin/time -f "preview: %e s wall, %U s user, %M kB peak memory" \
  "$build/bladerun-plot" preview "$work/big.plt" -o "$work/big.png"
echo "picture: $(stat -c %s "$work/big.png") bytes"
