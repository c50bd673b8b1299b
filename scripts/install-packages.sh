#!/usr/bin/env bash
# Installs the machine's own build and test packages when any is missing.
set -euo pipefail

packages=(cmake g++ ninja-build ccache pkg-config dpkg-dev xz-utils patch
          libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
          libxrandr-dev libxcursor-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox x11-utils libxtst-dev
          libexpat1-dev clang libclang-rt-14-dev libglib2.0-bin locales)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}" >&2
