#!/usr/bin/env bash
# Rewrites the reference renders that the render_matches_reference_* tests compare against. Only
# after a deliberate change of the sound: a speed-up must pass those tests unchanged.
#   BUILD_DIR=build (default)   RENDERER=path of another orv_render to host with
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target orv_render ORV-Nimbra_VST3 orv_fixed_rand_seed

renderer="${RENDERER:-$(find "$build/tools/render/orv_render_artefacts" -type f -name orv_render -perm -u+x | head -n 1)}"
plugin="$(find "$build/plugin/ORV-Nimbra_artefacts" -maxdepth 3 -type d -name 'ORV-Nimbra.vst3' | head -n 1)"
shim="$(find "$build/tests/render" -maxdepth 1 -name 'liborv_fixed_rand_seed.so' | head -n 1)"
out="$root/tests/render/reference"
factory="$root/resources/presets/Factory ORV"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

while IFS='|' read -r name preset; do
    HOME="$home" LD_PRELOAD="$shim" "$renderer" --plugin "$plugin" --preset "$preset" --sample-rate 48000 --block 512 \
        --seconds 3 --seed 7 --bits 32 --output "$out/$name.wav" --quiet
done << LIST
default|$root/resources/presets/Default.orvnimbra
drum_room|$factory/Drums/Drum Room.orvnimbra
chord_cinematic_huge|$factory/Pads & Synths/Chord Cinematic Huge.orvnimbra
fx_lo_fi_boom|$factory/FX/FX Lo Fi Boom.orvnimbra
worst_case|$root/benchmarks/presets/Worst Case.orvnimbra
fx_water|$factory/FX/FX Water.orvnimbra
chord_dust_maker|$factory/Pads & Synths/Chord Dust Maker.orvnimbra
LIST
