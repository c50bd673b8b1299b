#!/usr/bin/env bash
# The checks after the main test run, each in a build folder of its own:
#   1. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (gcc); any report
#      fails the run;
#   2. a short libFuzzer run (clang) of the three readers of outside data, from the committed
#      seed corpus; scripts/fuzz.sh runs the same fuzzers for longer.
# Only the needed targets are built; ccache keeps the second and third JUCE builds cheap.
#   BUILD_DIR=build (default); SAN_BUILD_DIR=$BUILD_DIR-san, FUZZ_BUILD_DIR=$BUILD_DIR-fuzz
#   FUZZ_SECONDS=20 (per fuzzer)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
san="${SAN_BUILD_DIR:-$build-san}"
fuzz="${FUZZ_BUILD_DIR:-$build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"

bash "$root/scripts/install-packages.sh"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
san_tests=(orv_eq_tests orv_engine_tests orv_core_tests)
cmake --build "$san" --target "${san_tests[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${san_tests[@]}"; do
    home="$san/test-home/$t"
    rm -rf "$home" && mkdir -p "$home"
    echo "-- $t"
    HOME="$home" "$san/tests/$t" --gtest_brief=1
done

echo "== short fuzzing run, ${seconds}s per fuzzer"
cmake -S "$root/tests/fuzz" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fuzzers=(state_chunk preset_file reverb_setting)
cmake --build "$fuzz" --target "${fuzzers[@]/#/orv_fuzz_}"

for f in "${fuzzers[@]}"; do
    # New finds go to a scratch folder: the committed corpus only changes by hand.
    scratch="$fuzz/corpus-ci/$f"
    rm -rf "$scratch" && mkdir -p "$scratch" "$fuzz/artifacts"
    log="$fuzz/artifacts/$f.log"
    echo "-- $f"
    status=0
    "$fuzz/orv_fuzz_$f" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$root/tests/fuzz/orv.dict" -artifact_prefix="$fuzz/artifacts/$f-" \
        "$scratch" "$root/tests/fuzz/corpus/$f" > "$log" 2>&1 || status=$?
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzzer $f failed (exit $status); the input is in $fuzz/artifacts" >&2
        exit 1
    fi
done
