#!/usr/bin/env bash
# Installs what bladerun needs (linuxcnc-uspace is only for its rs274 reader of
# G-code, which tests use as an independent oracle; without recommends it stays small) to build and test on Debian (run as root, or with sudo available).
set -euo pipefail
pkgs=(build-essential cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
      libcli11-dev clang libclang-rt-14-dev ccache
      libsvgpp-dev libxml2-dev libboost-dev hp2xx linuxcnc-uspace tmux)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
