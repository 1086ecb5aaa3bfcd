#!/usr/bin/env bash
# Installs what bladerun needs to build and test on Debian (run as root, or with
# sudo available). hp2xx and linuxcnc-uspace (for its rs274 G-code reader) are
# independent readers of our device streams in tests; without recommends the
# latter stays small.
set -euo pipefail
pkgs=(build-essential cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
      libcli11-dev clang libclang-rt-14-dev ccache
      libsvgpp-dev libxml2-dev zlib1g-dev libboost-dev hp2xx linuxcnc-uspace tmux locales)
# The Windows build and its tests under wine (scripts/wine-test.sh).
pkgs+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth x11-utils imagemagick zip)
pkgs+=(libcairo2-dev pkg-config)  # preview pictures
# Lettering: fonts through fontconfig, FreeType and HarfBuzz; the tests cut the Debian fonts alone.
pkgs+=(pkg-config libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2)
pkgs+=(libfribidi-dev fonts-freefont-otf)  # lettering: mixed directions; an OpenType font with CFF outlines for the tests
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale with a decimal comma: device number texts are tested under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "no de_DE locale: the comma locale test is skipped"
fi
