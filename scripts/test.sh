#!/usr/bin/env bash
# Builds everything and runs all tests: unit tests, the host tests that load the built plug-ins
# (the stress test among them), and the VST3 validator in its normal and extended modes; then
# scripts/test-extra.sh: the unit tests under sanitizers and a short fuzzing run.
#   BUILD_DIR=build (default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# ccache hashes paths below the checkout relative to it, so a fresh clone in another folder still
# finds what an earlier build compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

bash "$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# Tests write settings below HOME: start each run from an empty one.
rm -rf "$build/test-home"
cd "$build"
# Editor tests open real windows: a screen larger than the largest editor, with a window manager.
xvfb-run -a -s "-screen 0 2560x1600x24" bash "$root/scripts/with-window-manager.sh" \
    ctest --output-on-failure -j "$(nproc)"
if [ -d "$build/screenshots" ]; then
    echo "screenshots of the editor for people to look at: $build/screenshots"
fi

# Sanitizers and a short fuzzing run, in build folders of their own.
BUILD_DIR="$build" bash "$root/scripts/test-extra.sh"
