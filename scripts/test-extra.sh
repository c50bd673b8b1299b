#!/usr/bin/env bash
# The checks after the main test run:
#   1. the unit tests under the sanitizers, in one instrumented build folder (clang, AddressSanitizer
#      and UndefinedBehaviorSanitizer with libFuzzer's coverage, see tests/fuzz/CMakeLists.txt); any
#      report fails the run;
#   2. the tests of blocks longer than the plug-in was prepared for, in each format's test host, and
#      the VST2 switches and close kept for later, with the modules' own code (format wrappers,
#      VST2 entry, CLAP layer) and the hosts built with AddressSanitizer (ORV_ASAN_MODULES) in a
#      folder beside the main build, whose compiler cache gives it the shared code;
#   3. a short libFuzzer run of the three readers of outside data, from the committed seed corpus;
#      scripts/fuzz.sh runs the same fuzzers for longer.
# Only the needed targets are built, JUCE's modules once for both.
#   BUILD_DIR=build (default); SANITIZE_BUILD_DIR=$BUILD_DIR-sanitize; ASAN_MODULES_BUILD_DIR=$BUILD_DIR-asan-modules
#   FUZZ_SECONDS=20 (per fuzzer)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
inst="${SANITIZE_BUILD_DIR:-$build-sanitize}"
modules="${ASAN_MODULES_BUILD_DIR:-$build-asan-modules}"
seconds="${FUZZ_SECONDS:-20}"

bash "$root/scripts/install-packages.sh"

cmake -S "$root/tests/fuzz" -B "$inst" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
san_tests=(orv_eq_tests orv_engine_tests orv_core_tests)
fuzzers=(state_chunk preset_file reverb_setting)
cmake --build "$inst" --target "${san_tests[@]}" "${fuzzers[@]/#/orv_fuzz_}"

# Each host test binary, where it lands in the build folder, and the tests of it to run.
san_hosts=(
    "orv_vst3_rate_tests|tests/host|*LongBlocks*"
    "orv_vst2_rate_tests|tests/vst2|*LongBlocks*:*KeptForLater*"
    "orv_clap_host_tests|tests/clap|*LongBlocks*")
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$modules" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_ASAN_MODULES=ON
# The VST3 build runs JUCE's manifest helper, not instrumented, on the instrumented module.
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 cmake --build "$modules" --target "${san_hosts[@]%%|*}"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${san_tests[@]}"; do
    home="$inst/test-home/$t"
    rm -rf "$home" && mkdir -p "$home"
    echo "-- $t"
    HOME="$home" "$inst/orv/tests/$t" --gtest_brief=1
done

echo "== the plug-ins in their test hosts under AddressSanitizer"
for run in "${san_hosts[@]}"; do
    IFS='|' read -r t folder filter <<< "$run"
    home="$modules/test-home/$t"
    rm -rf "$home" && mkdir -p "$home"
    echo "-- $t --gtest_filter='$filter'"
    log="$home/run.log"
    HOME="$home" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" "$modules/$folder/$t" --gtest_brief=1 --gtest_filter="$filter" 2>&1 | tee "$log"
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
