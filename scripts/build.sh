#!/usr/bin/env bash
# Fetches the dependencies, builds the plug-ins and installs them into the user's plug-in folders.
#   BUILD_DIR=build (default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# ccache hashes paths below the checkout relative to it, so a fresh clone in another folder still
# finds what an earlier build compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

bash "$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target ORV-Nimbra_All orv_render

artefacts="$build/plugin/ORV-Nimbra_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/ORV-Nimbra.vst3"
cp -r "$artefacts/VST3/ORV-Nimbra.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/ORV-Nimbra.so" "$HOME/.vst/"
mkdir -p "$HOME/.clap"
cp "$artefacts/CLAP/ORV-Nimbra.clap" "$HOME/.clap/"
echo "installed into $HOME/.vst3, $HOME/.vst and $HOME/.clap"

# The plug-in's main job without a DAW: render a short demo through the installed build.
BUILD_DIR="$build" bash "$root/scripts/demo.sh"
