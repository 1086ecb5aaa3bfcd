#!/usr/bin/env bash
# Packs the Windows build (WIN_BUILD_DIR, default build-win64) into a zip a
# Windows user can unpack and run: the programs, the resource library, the
# device profiles and a short README. Prints the zip's path.
set -euo pipefail
cd "$(dirname "$0")/.."
winbuild="${WIN_BUILD_DIR:-build-win64}"
stage="$winbuild/zip/bladerun"
rm -rf "$winbuild/zip"
mkdir -p "$stage/profiles"
cp "$winbuild/bladerun.exe" "$winbuild/BLADERUN.DLX" "$winbuild/webgate.exe" "$stage/"
cp profiles/* "$stage/profiles/"
# Line ends of the texts as Windows editors expect them.
sed 's/$/\r/' scripts/windows/README.txt >"$stage/README.txt"
x86_64-w64-mingw32-strip "$stage/bladerun.exe" "$stage/webgate.exe"
zip="$(pwd)/$winbuild/bladerun-windows-x86_64.zip"
rm -f "$zip"
(cd "$winbuild/zip" && zip -qr9 "$zip" bladerun)
echo "$zip"
