#!/usr/bin/env bash
# The whole factory bank as a user meets it: renders 10 s of stereo pink noise through every
# factory preset (VST3, orv_render, 48 kHz, block 512, one core) and prints CPU seconds per second
# of audio for each against Dragonfly Hall Reverb at its defaults in the same run, then the
# bank's maximum, mean and five heaviest presets; the resident memory per instance at 48 and
# 192 kHz (orv_instance_memory: six instances in one process, 12 s of noise through each); and
# the cost of 20 s of silence.
#   BUILD_DIR=build (default)   REPEAT=1 (best of, per preset)   PEER_REPEAT=5
#   PRESETS="a|b|..." to render only the named presets (file names without extension)
#   SKIP_MEMORY=1, SKIP_SILENCE=1 to leave a table out   BENCH_CORE=0 (the core the renders run on)
#   RENDERER, ORV_PLUGIN, MEMORY_TOOL: another build's renderer, VST3 bundle or memory tool (to keep a
#   "before" build aside while this one moves on)
#   BEFORE_PLUGIN (and BEFORE_RENDERER, this build's renderer by default): a "before" build rendered
#   beside this one, preset for preset and turn for turn, with each preset's after/before ratio; the
#   machine's spare speed can drift by more than a change is worth between two separate runs
#   BEFORE_CORE: with BEFORE_PLUGIN, the two builds render each turn at the same time, one on
#   BENCH_CORE and one on BEFORE_CORE, trading cores from turn to turn: on a shared machine whose
#   speed changes from second to second, a slow spell then falls on both renders of a turn
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
repeat="${REPEAT:-1}"
peer_repeat="${PEER_REPEAT:-5}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCHMARKS=ON
elif ! grep -q '^ORV_BUILD_BENCHMARKS:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DORV_BUILD_BENCHMARKS=ON > /dev/null
fi
if [ -z "${ORV_PLUGIN:-}" ]; then
    cmake --build "$build" --target orv_render ORV-Nimbra_VST3 orv_instance_memory > /dev/null
fi

renderer="${RENDERER:-$(find "$build/tools/render/orv_render_artefacts" -type f -name orv_render -perm -u+x | head -n 1)}"
orv_plugin="${ORV_PLUGIN:-$(find "$build/plugin/ORV-Nimbra_artefacts" -maxdepth 3 -type d -name 'ORV-Nimbra.vst3' | head -n 1)}"
memory_tool="${MEMORY_TOOL:-$build/benchmarks/orv_instance_memory}"
dragonfly="$(find /usr/lib/lxvst -maxdepth 2 -name 'DragonflyHallReverb*.so' 2>/dev/null | head -n 1 || true)"
if [ -z "$dragonfly" ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get install -y dragonfly-reverb-vst
    dragonfly="$(find /usr/lib/lxvst -maxdepth 2 -name 'DragonflyHallReverb*.so' 2>/dev/null | head -n 1 || true)"
fi
for needed in "$renderer" "$orv_plugin" "$dragonfly"; do
    if [ -z "$needed" ] || [ ! -e "$needed" ]; then
        echo "render_bank_benchmark.sh: missing renderer, plug-in or peer" >&2
        exit 1
    fi
done

work="$build/benchmarks/bank"
mkdir -p "$work"
noise="$work/pink_noise_10s.wav"
silence="$work/silence_20s.wav"
[ -f "$noise" ] || python3 "$root/benchmarks/make_pink_noise.py" "$noise" 10 48000
[ -f "$silence" ] || python3 "$root/benchmarks/make_pink_noise.py" "$silence" 20 48000 --silence

source "$root/benchmarks/render_support.sh"

# The peer is rendered between the presets too, so a slow spell of the machine falls on both.
peer_best=""
peer_turn() {
    peer_best="$(smaller "$(render_once "$noise" --plugin "$dragonfly")" "$peer_best")"
}

factory="$root/resources/presets/Factory ORV"
# The bank as it is installed: the default preset, the factory folder and the artists' folders.
mapfile -t presets < <(find "$root/resources/presets" -name '*.orvnimbra' | LC_ALL=C sort)
results="$work/results.txt"
: > "$results"

echo
echo "Factory bank: 10 s of stereo pink noise, 48 kHz, block 512, one core; CPU seconds per audio second"
for _ in $(seq "$peer_repeat"); do peer_turn; done
count=0
for preset in "${presets[@]}"; do
    name="$(basename "$preset" .orvnimbra)"
    if [ -n "${PRESETS:-}" ] && [[ "|$PRESETS|" != *"|$name|"* ]]; then
        continue
    fi
    if [ -n "${BEFORE_PLUGIN:-}" ]; then
        # Turn for turn, so a slow spell falls on both builds alike.
        figure="" before=""
        for turn in $(seq "$repeat"); do
            if [ -n "${BEFORE_CORE:-}" ]; then
                cores=("${BENCH_CORE:-0}" "$BEFORE_CORE")
                (( turn % 2 == 0 )) && cores=("$BEFORE_CORE" "${BENCH_CORE:-0}")
                core="${cores[1]}" render_output="$work/before.wav" renderer="${BEFORE_RENDERER:-$renderer}" \
                    render_once "$noise" --plugin "$BEFORE_PLUGIN" --preset "$preset" > "$work/before.txt" &
                core="${cores[0]}" render_output="$work/after.wav" \
                    render_once "$noise" --plugin "$orv_plugin" --preset "$preset" > "$work/after.txt" &
                wait
                for side in before after; do
                    if [ ! -s "$work/$side.txt" ]; then
                        echo "render_bank_benchmark.sh: a render failed ($name); see $work/render.log" >&2
                        exit 1
                    fi
                done
                before="$(smaller "$(cat "$work/before.txt")" "$before")"
                figure="$(smaller "$(cat "$work/after.txt")" "$figure")"
            else
                before="$(smaller "$(renderer="${BEFORE_RENDERER:-$renderer}" render_once "$noise" --plugin "$BEFORE_PLUGIN" --preset "$preset")" "$before")"
                figure="$(smaller "$(render_once "$noise" --plugin "$orv_plugin" --preset "$preset")" "$figure")"
            fi
        done
        printf '%s\t%s\t%s\n' "$figure" "$name" "$before" >> "$results"
    else
        figure="$(best_of "$repeat" "$noise" --plugin "$orv_plugin" --preset "$preset")"
        printf '%s\t%s\n' "$figure" "$name" >> "$results"
    fi
    count=$((count + 1))
    (( count % 10 == 0 )) && peer_turn
done
peer_turn

echo "Dragonfly Hall (best of its turns): $peer_best"
printf '%-32s %10s %8s\n' "preset" "ORV" "ratio"
sort -rn "$results" | head -n 5 | while IFS=$'\t' read -r figure name _; do
    printf '%-32s %10s %8s\n' "$name" "$figure" "$(ratio "$figure" "$peer_best")"
done
awk -F'\t' -v peer="$peer_best" '
    { sum += $1; n += 1; if ($1 > max) max = $1 }
    END { printf "bank of %d: max %.2f, mean %.2f times the peer (mean %.5f s per audio s)\n", n, max / peer, sum / n / peer, sum / n }' "$results"

if [ -n "${BEFORE_PLUGIN:-}" ]; then
    awk -F'\t' -v peer="$peer_best" '
        { sum += $3; n += 1; if ($3 > max) max = $3; ratios += $1 / $3 }
        END { printf "before, same turns: max %.2f, mean %.2f times the peer; after/before per preset: mean %.3f\n",
                     max / peer, sum / n / peer, ratios / n }' "$results"
    echo "the three largest gains and the largest loss, after/before:"
    awk -F'\t' '{ printf "%.3f\t%s\n", $1 / $3, $2 }' "$results" | sort -n \
        | awk 'NR <= 3 { print; next } { last = $0 } END { if (last != "") print last }' \
        | while IFS=$'\t' read -r change name; do printf '  %-30s %s\n' "$name" "$change"; done
fi

if [ -z "${SKIP_MEMORY:-}" ]; then
    echo
    echo "Resident memory per instance (six instances in one process, 12 s of noise through each)"
    for rate in 48000 192000; do
        for entry in "Default|$root/resources/presets/Default.orvnimbra" "FX Water|$factory/FX/FX Water.orvnimbra"; do
            printf '%-10s %7s Hz: ' "${entry%%|*}" "$rate"
            HOME="$work/home" "$memory_tool" "${entry#*|}" "$rate" 6 12 | sed -n 's/^resident MB per instance: //p' | tr -d '\n'
            echo " MB"
        done
    done
fi

if [ -z "${SKIP_SILENCE:-}" ]; then
    echo
    echo "20 s of digital silence; CPU seconds per audio second (best of 3)"
    peer_silence="$(best_of 3 "$silence" --plugin "$dragonfly")"
    printf '%-22s %12s\n' "Dragonfly Hall" "$peer_silence"
    for entry in "Default|$root/resources/presets/Default.orvnimbra" "FX Water|$factory/FX/FX Water.orvnimbra"; do
        figure="$(best_of 3 "$silence" --plugin "$orv_plugin" --preset "${entry#*|}")"
        printf '%-22s %12s %8s\n' "${entry%%|*}" "$figure" "$(ratio "$figure" "$peer_silence")"
    done
fi
