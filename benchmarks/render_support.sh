# What the render benchmarks share; sourced by them, not run. Needs $renderer and $work set.

# One core (BENCH_CORE, 0 by default, or `core` for one call); as root, also real-time priority, so
# other work on the machine cannot take turns on it.
pin_to() {
    pin=()
    command -v taskset > /dev/null && pin=(taskset -c "$1")
    if [ "$(id -u)" -eq 0 ] && command -v chrt > /dev/null; then
        pin=(chrt -f 50 "${pin[@]}")
    fi
}

# CPU seconds per audio second of one render of INPUT: render_once INPUT [renderer arguments...]
# `core` and `render_output` (a file of its own) let two renders run at the same time.
render_once() {
    local input="$1" figure pin
    shift
    pin_to "${core:-${BENCH_CORE:-0}}"
    figure="$("${pin[@]}" "$renderer" "$@" --input "$input" --sample-rate 48000 --block 512 --bits 32 \
              --output "${render_output:-$work/out.wav}" --quiet 2>> "$work/render.log" \
              | sed -n 's/^cpu seconds per audio second: //p')"
    if [ -z "$figure" ]; then
        echo "$(basename "$0"): a render failed ($*); see $work/render.log" >&2
        exit 1
    fi
    echo "$figure"
}

# The smaller of two figures; an empty second one counts as none yet.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# The best of TIMES renders: best_of TIMES INPUT [renderer arguments...]
best_of() {
    local times="$1" best="" _
    shift
    for _ in $(seq "$times"); do
        best="$(smaller "$(render_once "$@")" "$best")"
    done
    echo "$best"
}

# A over B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
