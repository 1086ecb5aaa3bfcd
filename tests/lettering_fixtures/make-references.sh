#!/usr/bin/env bash
# Makes the reference outlines of the lettering drawings once, with Inkscape
# and the test fonts alone; the tests compare the importer against them and
# never need Inkscape. Made with Inkscape 1.2.2 (Debian 12) by:
#
#   bash tests/lettering_fixtures/make-references.sh
#
# which runs, for each drawings/NAME.svg,
#
#   FONTCONFIG_FILE=fonts.conf inkscape --export-text-to-path --export-plain-svg \
#       --export-filename=references/NAME.svg drawings/NAME.svg
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export FONTCONFIG_FILE="$here/fonts.conf"
# A fontconfig cache of our own, so the machine's cache cannot mix other fonts in.
export XDG_CACHE_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CACHE_HOME"' EXIT
mkdir -p "$here/references"
for drawing in "$here"/drawings/*.svg; do
  name="$(basename "$drawing")"
  inkscape --export-text-to-path --export-plain-svg \
    --export-filename="$here/references/$name" "$drawing" 2>/dev/null
  echo "references/$name"
done
