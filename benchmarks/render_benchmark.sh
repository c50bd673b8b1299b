#!/usr/bin/env bash
# CPU per instance, measured as a host measures it: renders 60 s of stereo noise bursts through
# ORV-Nimbra (VST3) and through Dragonfly Hall Reverb (VST2, at its defaults) with orv_render,
# 48 kHz, block 512, on one core, and prints CPU seconds per second of audio for both and their
# ratio, for the default preset, three factory presets, the heaviest setting made by hand and the
# heaviest one the random search found (benchmarks/random_search.py).
#   BUILD_DIR=build (default)   REPEAT=3 (best of, the two plug-ins taking turns; a busy machine
#   only ever makes a run slower)
#   RENDERER=path of another orv_render to host with (the plug-in measured is still this build's)
#   BENCH_CORE=0 (the core the renders run on)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
repeat="${REPEAT:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target orv_render ORV-Nimbra_VST3

renderer="${RENDERER:-$(find "$build/tools/render/orv_render_artefacts" -type f -name orv_render -perm -u+x | head -n 1)}"
if [ -z "$renderer" ]; then
    echo "render_benchmark.sh: orv_render was not built in $build" >&2
    exit 1
fi
orv_plugin="$(find "$build/plugin/ORV-Nimbra_artefacts" -maxdepth 3 -type d -name 'ORV-Nimbra.vst3' | head -n 1)"
if [ -z "$orv_plugin" ]; then
    echo "render_benchmark.sh: the VST3 was not built in $build" >&2
    exit 1
fi

# The peer: Dragonfly Hall Reverb from the system's own package.
find_dragonfly() { find /usr/lib/lxvst -maxdepth 2 -name 'DragonflyHallReverb*.so' 2>/dev/null | head -n 1; }
dragonfly="$(find_dragonfly)"
if [ -z "$dragonfly" ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get install -y dragonfly-reverb-vst
    dragonfly="$(find_dragonfly)"
fi
if [ -z "$dragonfly" ]; then
    echo "render_benchmark.sh: no Dragonfly Hall VST2 under /usr/lib/lxvst" >&2
    exit 1
fi

work="$build/benchmarks/render"
mkdir -p "$work"
input="$work/noise_bursts_60s.wav"
[ -f "$input" ] || python3 "$root/benchmarks/make_noise_bursts.py" "$input" 60 48000

source "$root/benchmarks/render_support.sh"

factory="$root/resources/presets/Factory ORV"
cases=(
    "Default|$root/resources/presets/Default.orvnimbra"
    "Drum Room|$factory/Drums/Drum Room.orvnimbra"
    "Chord Cinematic Huge|$factory/Pads & Synths/Chord Cinematic Huge.orvnimbra"
    "FX Lo Fi Boom|$factory/FX/FX Lo Fi Boom.orvnimbra"
    "Worst case|$root/benchmarks/presets/Worst Case.orvnimbra"
    "Random search worst|$root/benchmarks/presets/Random Search Worst.orvnimbra"
)

echo
echo "60 s of stereo noise bursts, 48 kHz, block 512, one core; CPU seconds per second of audio (best of $repeat)"
echo "Dragonfly Hall: $dragonfly"
printf '%-22s %12s %16s %8s\n' "case" "ORV-Nimbra" "Dragonfly Hall" "ratio"
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    preset="${entry#*|}"
    # Best of $repeat each, the two taking turns, so a slow spell of the machine falls on both.
    orv=""
    peer=""
    for _ in $(seq "$repeat"); do
        orv="$(smaller "$(render_once "$input" --plugin "$orv_plugin" --preset "$preset")" "$orv")"
        peer="$(smaller "$(render_once "$input" --plugin "$dragonfly")" "$peer")"
    done
    printf '%-22s %12s %16s %8s\n' "$name" "$orv" "$peer" "$(ratio "$orv" "$peer")"
done
