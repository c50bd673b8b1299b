#!/usr/bin/env bash
# A long libFuzzer run of the readers of outside data (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), from the committed seed corpus plus what earlier runs found.
#   bash scripts/fuzz.sh                      every fuzzer, an hour each
#   bash scripts/fuzz.sh preset_file          one of: state_chunk preset_file reverb_setting
#   FUZZ_SECONDS=600 FUZZ_JOBS=4 bash scripts/fuzz.sh
#   FUZZ_BUILD_DIR=build-fuzz (default)
# Inputs that crash land in $FUZZ_BUILD_DIR/artifacts; each becomes a unit test in tests/unit/core
# (rerun one with: $FUZZ_BUILD_DIR/orv_fuzz_<name> <file>). Finds that add coverage collect in
# $FUZZ_BUILD_DIR/corpus/<name>; merge the worthwhile ones into tests/fuzz/corpus by hand with
# -merge=1.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-3600}"
jobs="${FUZZ_JOBS:-1}"
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=(state_chunk preset_file reverb_setting)

bash "$root/scripts/install-packages.sh"
cmake -S "$root/tests/fuzz" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz" --target "${fuzzers[@]/#/orv_fuzz_}"

for f in "${fuzzers[@]}"; do
    mkdir -p "$fuzz/corpus/$f" "$fuzz/artifacts"
    echo "== $f for ${seconds}s"
    "$fuzz/orv_fuzz_$f" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=0 -print_final_stats=1 \
        -dict="$root/tests/fuzz/orv.dict" -artifact_prefix="$fuzz/artifacts/$f-" \
        "$fuzz/corpus/$f" "$root/tests/fuzz/corpus/$f"
done
