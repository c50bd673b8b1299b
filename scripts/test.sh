#!/usr/bin/env bash
# Builds everything and runs all tests: unit tests, the host tests that load the built plug-ins,
# and the VST3 validator.
#   BUILD_DIR=build (default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# Tests write settings below HOME: start each run from an empty one.
rm -rf "$build/test-home"
cd "$build"
xvfb-run -a ctest --output-on-failure -j "$(nproc)"
