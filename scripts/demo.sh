#!/usr/bin/env bash
# Renders the built-in test signal through the built VST3 with its default preset into
# build/demo.wav, and prints the real-time factor.
#   BUILD_DIR=build (default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target orv_render

renderer="$(find "$build/tools/render/orv_render_artefacts" -type f -name orv_render -perm -u+x | head -n 1)"
if [ -z "$renderer" ]; then
    echo "demo.sh: orv_render was not built in $build" >&2
    exit 1
fi

"$renderer" --output "$build/demo.wav" --quiet
