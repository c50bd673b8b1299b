#!/usr/bin/env bash
# The host stress tests under ThreadSanitizer (clang), in a build folder of their own: the VST3 and
# VST2 through JUCE's plug-in hosting (orv_host_tests) and the CLAP through our own host
# (orv_clap_host_tests); then the VST2 rate tests, whose host thread sets the rate and block size
# while its audio thread processes (orv_vst2_rate_tests, all of them).
# Not part of CI: a run takes about ten minutes on three cores.
#   bash scripts/tsan.sh
#   TSAN_BUILD_DIR=build-tsan (default)
#   TSAN_FILTER='*Stress*' (default; a gtest filter for the stress tests; without an X display the
#               editor stress test, which opens editors in windows, is left out)
#   TSAN_CPUS=2-4 (optional: run every build and test step on these cores, e.g. to keep others free)
#   TSAN_JOBS=3 (default: the number of cores available)
# Every report lands in $TSAN_BUILD_DIR/tsan-logs/<test binary>.log; one summary line per binary
# follows the run, and the script fails when a test fails or TSan reports anything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"
default_filter='*Stress*'
[ -n "${DISPLAY:-}" ] || default_filter='*Stress*-*HostedEditor*'
filter="${TSAN_FILTER:-$default_filter}"
jobs="${TSAN_JOBS:-$(nproc)}"
pin=()
if [ -n "${TSAN_CPUS:-}" ]; then
    pin=(taskset -c "$TSAN_CPUS")
fi
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

bash "$root/scripts/install-packages.sh"

# The plug-ins are modules that the test hosts open with dlopen; JUCE's wrappers and our CLAP layer
# link them with --no-undefined. Instrumented, they refer to the TSan runtime, which clang links
# statically into the executable only, and they find it there when loaded: -z undefs, placed last
# on the link line, lets those references stay open. (Clang's shared TSan runtime is no way out:
# on Linux it crashes in its own __cxa_atexit interceptor before it is set up.)
tsan=-fsanitize=thread
"${pin[@]}" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" -DCMAKE_MODULE_LINKER_FLAGS="$tsan" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,-z,undefs"
"${pin[@]}" cmake --build "$build" -j "$jobs" --target orv_host_tests orv_clap_host_tests orv_vst2_rate_tests

# detect_deadlocks=0: JUCE 8.0.6's MessageManagerLock takes its locks in an order the deadlock
# detector rejects. report_destroy_locked=0: the same lock destroys a mutex its thread still holds
# (harmless: nobody else ever sees that mutex), and with clang 14's runtime reporting that can
# hang the whole process when another thread switches its trace at the same moment.
export TSAN_OPTIONS="detect_deadlocks=0 second_deadlock_stack=1 halt_on_error=0 report_destroy_locked=0"

logs="$build/tsan-logs"
mkdir -p "$logs"
# Each run: a test binary and its gtest filter.
runs=(
    "$build/tests/host/orv_host_tests_artefacts/RelWithDebInfo/orv_host_tests|$filter"
    "$build/tests/clap/orv_clap_host_tests|$filter"
    "$build/tests/vst2/orv_vst2_rate_tests|*"
)
summary=()
failed=0
for run in "${runs[@]}"; do
    binary="${run%%|*}"
    run_filter="${run#*|}"
    name="$(basename "$binary")"
    log="$logs/$name.log"
    home="$build/test-home/$name"
    rm -rf "$home" && mkdir -p "$home"
    echo "== $name --gtest_filter='$run_filter' (log: $log)"
    start=$SECONDS
    status=0
    HOME="$home" "${pin[@]}" "$binary" --gtest_filter="$run_filter" > "$log" 2>&1 || status=$?
    seconds=$((SECONDS - start))
    grep -E "^\[(stress|race|       OK|  FAILED  )" "$log" || true
    reports=$(grep -c "^WARNING: ThreadSanitizer" "$log" || true)
    distinct=$({ grep "^SUMMARY: ThreadSanitizer" "$log" || true; } | sort -u | wc -l)
    passed=$(grep -c "^\[       OK \]" "$log" || true)
    failures=$(grep -c "^\[  FAILED  \] .*)$" "$log" || true)
    summary+=("$name: exit $status, $passed passed, $failures failed, $reports TSan reports ($distinct distinct), ${seconds}s")
    if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
        failed=1
    fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
