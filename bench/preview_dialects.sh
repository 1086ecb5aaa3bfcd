#!/usr/bin/env bash
# One preview per dialect: a 100 x 40 mm frame with a 10 mm circle imported
# with every shipped profile and drawn from its real stream into
# BUILD_DIR/previews/PROFILE.png, each with its caption on stdout.
#
#   bash bench/preview_dialects.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/previews"
mkdir -p "$out"
cat >"$out/drawing.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120mm" height="60mm" viewBox="0 0 120 60">
  <rect x="10" y="10" width="100" height="40" fill="none" stroke="black"/>
  <circle cx="60" cy="30" r="10" fill="none" stroke="black"/>
</svg>
SVG
for file in profiles/*.profile; do
  profile="$(basename "$file" .profile)"
  "$build/bladerun-plot" import "$out/drawing.svg" -o "$out/$profile.plt" --profile "$profile" --fit >/dev/null
  echo "== $profile"
  "$build/bladerun-plot" preview "$out/$profile.plt" -o "$out/$profile.png" --profile "$profile" --baud 9600 \
    --size 1000
done
