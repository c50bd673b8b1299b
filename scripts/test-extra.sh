#!/usr/bin/env bash
# The checks after the main test run, in one instrumented build folder (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer with libFuzzer's coverage, see tests/fuzz/CMakeLists.txt):
#   1. the unit tests under the sanitizers; any report fails the run;
#   2. the VST3, VST2 and CLAP modules built alike and loaded by their test hosts, for the tests of
#      blocks longer than the plug-in was prepared for (the wrappers' buffers are where a long block
#      would run over);
#   3. a short libFuzzer run of the three readers of outside data, from the committed seed corpus;
#      scripts/fuzz.sh runs the same fuzzers for longer.
# Only the needed targets are built, JUCE's modules once for both.
#   BUILD_DIR=build (default); SANITIZE_BUILD_DIR=$BUILD_DIR-sanitize
#   FUZZ_SECONDS=20 (per fuzzer)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
inst="${SANITIZE_BUILD_DIR:-$build-sanitize}"
seconds="${FUZZ_SECONDS:-20}"

bash "$root/scripts/install-packages.sh"

cmake -S "$root/tests/fuzz" -B "$inst" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
san_tests=(orv_eq_tests orv_engine_tests orv_core_tests)
# Each host test binary, where it lands in the build folder, and the tests of it to run.
san_hosts=(
    "orv_vst3_rate_tests|tests/host|*LongBlocks*"
    "orv_vst2_rate_tests|tests/vst2|*LongBlocks*"
    "orv_clap_host_tests|tests/clap|*LongBlocks*")
fuzzers=(state_chunk preset_file reverb_setting)
# The VST3 build runs JUCE's manifest helper on the instrumented module; what JUCE leaves allocated
# at the helper's exit is not this build's question.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$inst" --target "${san_tests[@]}" "${san_hosts[@]%%|*}" "${fuzzers[@]/#/orv_fuzz_}"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${san_tests[@]}"; do
    home="$inst/test-home/$t"
    rm -rf "$home" && mkdir -p "$home"
    echo "-- $t"
    HOME="$home" "$inst/orv/tests/$t" --gtest_brief=1
done

echo "== the plug-ins in their test hosts under AddressSanitizer and UndefinedBehaviorSanitizer"
for run in "${san_hosts[@]}"; do
    IFS='|' read -r t folder filter <<< "$run"
    home="$inst/test-home/$t"
    rm -rf "$home" && mkdir -p "$home"
    echo "-- $t --gtest_filter='$filter'"
    log="$home/run.log"
    HOME="$home" "$inst/orv/$folder/$t" --gtest_brief=1 --gtest_filter="$filter" 2>&1 | tee "$log"
    grep -qE "^\[  PASSED  \] [1-9]" "$log" || { echo "$t: no test of '$filter' passed" >&2; exit 1; }
done

echo "== short fuzzing run, ${seconds}s per fuzzer"
for f in "${fuzzers[@]}"; do
    # New finds go to a scratch folder: the committed corpus only changes by hand.
    scratch="$inst/corpus-ci/$f"
    rm -rf "$scratch" && mkdir -p "$scratch" "$inst/artifacts"
    log="$inst/artifacts/$f.log"
    echo "-- $f"
    status=0
    "$inst/orv_fuzz_$f" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$root/tests/fuzz/orv.dict" -artifact_prefix="$inst/artifacts/$f-" \
        "$scratch" "$root/tests/fuzz/corpus/$f" > "$log" 2>&1 || status=$?
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzzer $f failed (exit $status); the input is in $inst/artifacts" >&2
        exit 1
    fi
done
