#!/usr/bin/env bash
# Fetches and unpacks the third-party sources the build needs, pinned by version and sha256,
# into a cache outside the work tree. Everything comes through apt's own client; a private
# apt configuration points at the newer Debian suite without touching the system's sources.
#
#   cmake/fetch-deps.sh            fetch what is missing, print nothing else on success
#   ORV_DEPS_CACHE=DIR             where the cache lives (default ~/.cache/orv-nimbra)
set -euo pipefail

cache="${ORV_DEPS_CACHE:-$HOME/.cache/orv-nimbra}"
suite=trixie
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$cache"

log() { printf 'fetch-deps: %s\n' "$*" >&2; }

# ---- private apt configuration -------------------------------------------------------------
mirror_uri() {
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources || true)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1=="deb" && $0 !~ /security/ {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list || true)
    fi
    [ -n "$uri" ] || { log "no Debian mirror found in the machine's apt sources"; exit 1; }
    printf '%s' "$uri"
}

apt_dir="$cache/apt"
apt_opts=()
setup_private_apt() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    local uri; uri=$(mirror_uri)
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    cat > "$apt_dir/sources.list" <<SRC
deb [signed-by=$keyring] $uri $suite main
deb-src [signed-by=$keyring] $uri $suite main
SRC
    apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
              -o "Dir::Etc::sourceparts=/dev/null"
              -o "Dir::State::Lists=$apt_dir/lists"
              -o "Dir::Cache::archives=$apt_dir/archives"
              -o "Dir::Cache::pkgcache="
              -o "Dir::Cache::srcpkgcache="
              -o "APT::Sandbox::User=root")
    if [ ! -f "$apt_dir/.updated" ]; then
        log "updating private apt lists for $suite"
        apt-get "${apt_opts[@]}" -q update >&2
        touch "$apt_dir/.updated"
    fi
}

check_sha() { # file sha256
    local got; got=$(sha256sum "$1" | cut -d' ' -f1)
    [ "$got" = "$2" ] || { log "sha256 mismatch for $1: $got"; return 1; }
}

# Downloads the named files of a source package into DIR, then checks each by sha256.
# apt-get may report an error after the tarballs arrived (a missing .dsc): the hashes decide.
fetch_source() { # dir pkg=version file:sha ...
    local dir=$1 spec=$2; shift 2
    mkdir -p "$dir"
    local missing=0 pair
    for pair in "$@"; do
        [ -f "$dir/${pair%%:*}" ] && check_sha "$dir/${pair%%:*}" "${pair##*:}" 2>/dev/null || missing=1
    done
    if [ $missing = 1 ]; then
        setup_private_apt
        log "downloading source $spec"
        (cd "$dir" && apt-get "${apt_opts[@]}" -q source --download-only "$spec" >&2) || true
    fi
    for pair in "$@"; do
        [ -f "$dir/${pair%%:*}" ] || { log "missing $dir/${pair%%:*}"; exit 1; }
        check_sha "$dir/${pair%%:*}" "${pair##*:}"
    done
}

fetch_binary() { # dir pkg=version file sha
    local dir=$1 spec=$2 file=$3 sha=$4
    mkdir -p "$dir"
    if ! { [ -f "$dir/$file" ] && check_sha "$dir/$file" "$sha" 2>/dev/null; }; then
        setup_private_apt
        log "downloading package $spec"
        (cd "$dir" && apt-get "${apt_opts[@]}" -q download "$spec" >&2)
    fi
    check_sha "$dir/$file" "$sha"
}

# ---- JUCE 8.0.6 with Debian's patches for the system image and compression libraries ------
# Then the project's own, applied in the order of this list, each to the tree the ones before it
# leave, and each pinned by sha256: cmake/patches/README.md has a row per patch in the same order
# (what it fixes, where the fault shows, the test that fails without it), and each file's header
# says why. A new patch is one line at the end here and one row there. Every hunk must apply at
# the very line it names: one that needs an offset or fuzz stops the build, so a patch changed
# without the ones after it refreshed cannot drift. The patched tree's folder carries the list's
# hash, so trees with other patches live beside it.
juce_ver=8.0.6+ds
juce_patches=(
    juce-message-thread-waits.patch:2c78bbc0778876ba57cfff517986fc600eac6ba7f44403af1b4ddc7dcdb00899
    juce-timers-on-message-thread.patch:cd465d21c53ba2364925909f9399fefaf3832cfc0d9e2395534d3a42ca5e7a1c
    juce-vst2-entry-points.patch:852966257b4c9643779128efe00b3b07320491ed4d85ae85c7b003162a36a046
    juce-idle-editor.patch:4bf5b108db1c0930899ef62669420143554eecef5229a4d032a62bb3a7e0f27c
    juce-destroyed-host-window.patch:cb2eab9912ecfccb07e8913923afee501f07930b799017affae108f4fd9ac6e0
    juce-settings-query-children.patch:3922507352c072d0ae65104b99fc9e47864e55f2c05efb6ffa84f4fc69ff218b
    juce-display-keeps-its-x-errors.patch:95cd9a78b54fa0518c91b303676086923db628e6ccf9263f53a0e01903143cf2
    juce-vst3-state-restarts-values.patch:0e98b6c3b95b4f8981efc486539d1958f9324e3d710ac6b7ebad6464aba6e893
    juce-queued-x-events.patch:c789996b6fbeacc83254a39b365b46364ea444fb874e3a02b3476caadd436194
    juce-vst3-setup-holds-blocks.patch:218106d3721e4795271870a0567fa2b3d438333a7abcedf6a8f4c8bfea11e60e
    juce-vst3-private-data-bounds.patch:a308f8f4ae976b567483bcd23da5ecc17815aca3f7d07dc1ef60ae215ae66c91
    juce-timers-on-descriptor.patch:4d29a76c4a82745744da6836763ef3326179b89c177d691dd6fa165f784d08f7
    juce-vst3-timers-on-descriptor.patch:e4d4ba1ff26a656c45918f6a251fe27d90d87af3190a47c0ad612fb55f4e5c79
    juce-desktop-click-only-listeners.patch:2d16937e2d80308d310f1889ca752ff5fff39f57adc20345364c7b2cb88dc232
    juce-text-editor-click-only-listener.patch:4b1f2aa44473482dc5b56dc39b5d063b734a06156b92b4e4d016b2688c543014
    juce-vst2-wrapper-at-rest.patch:7afcecb04f6110647f5c714ce6165c731d35c6e5eb31a4c5e5e79e05b75d4cf0
    juce-editor-closes-only-its-own.patch:3990c8ffba5b3eb1c7954e45c6acd734cb18fabd4820f6220cdc2026b8fc2f6b
    juce-vst3-long-blocks.patch:241a20b6086a0ebb180bae4e3e876a16868736d403efe7a01c47766de0a43d8e
    juce-vst3-parameter-info-restarts-values.patch:86e8e152e203371c9c1401c9c96ced76726791d530327a78c65d3ff942063380
)
juce_patch_id=$(printf '%s\n' "${juce_patches[@]}" | sha256sum | cut -c1-12)
juce_dir="$cache/juce-$juce_ver-2-p$juce_patch_id"
if [ ! -f "$juce_dir/.ready" ]; then
    for pair in "${juce_patches[@]}"; do
        check_sha "$here/patches/${pair%%:*}" "${pair##*:}" || exit 1
    done
    fetch_source "$cache/dl/juce" "juce=8.0.6+ds-2" \
        "juce_${juce_ver}.orig.tar.xz:4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef" \
        "juce_${juce_ver}-2.debian.tar.xz:98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1"
    log "unpacking JUCE"
    rm -rf "$juce_dir" "$juce_dir.tmp"; mkdir -p "$juce_dir.tmp"
    tar -xf "$cache/dl/juce/juce_${juce_ver}.orig.tar.xz" -C "$juce_dir.tmp" --strip-components=1
    tar -xf "$cache/dl/juce/juce_${juce_ver}-2.debian.tar.xz" -C "$juce_dir.tmp"
    for p in 32bit round arm-neon debian_fixed-defines debian_link_systemlibs debian_buildcmake; do
        f=$(ls "$juce_dir.tmp/debian/patches/" | grep -E "^([0-9]+-)?$p(\.patch|\.diff)?$" | head -n1)
        [ -n "$f" ] || { log "JUCE patch $p not found"; exit 1; }
        (cd "$juce_dir.tmp" && patch -p1 -s --forward < "debian/patches/$f") >&2
    done
    for pair in "${juce_patches[@]}"; do
        applied=$(cd "$juce_dir.tmp" && LC_ALL=C patch -p1 --forward --fuzz=0 --no-backup-if-mismatch \
                      < "$here/patches/${pair%%:*}" 2>&1) \
            || { printf '%s\n' "$applied" >&2; log "JUCE patch ${pair%%:*} does not apply"; exit 1; }
        if grep -E 'succeeded at [0-9]+ .*(offset|fuzz)' <<< "$applied" >&2; then
            log "JUCE patch ${pair%%:*} applies only at other lines than it names: refresh its hunks"
            exit 1
        fi
    done
    mv "$juce_dir.tmp" "$juce_dir"; touch "$juce_dir/.ready"
fi

# ---- VST2-compatible header (FST), with the speaker arrangement's inline array --------------
fst_dir="$cache/fst-0.177.0-1"
if [ ! -f "$fst_dir/.ready" ]; then
    fetch_binary "$cache/dl/fst" "fst-dev=0.177.0-1" "fst-dev_0.177.0-1_all.deb" \
        9ff8cf9a643332efa777500e897b7d7af3d22df9f25728306355d9f0de0899f8
    rm -rf "$fst_dir"; mkdir -p "$fst_dir"
    dpkg -x "$cache/dl/fst/fst-dev_0.177.0-1_all.deb" "$fst_dir/deb"
    hdr=$(find "$fst_dir/deb" -name fst.h | head -n1)
    [ -n "$hdr" ] || { log "fst.h not found"; exit 1; }
    # JUCE sizes a speaker arrangement as if eight speakers were inline; a flexible array
    # makes both its VST2 wrapper and its VST2 hosting write past the allocation.
    grep -q 'speakers\[\];' "$hdr" || { log "fst.h: speakers[] not found"; exit 1; }
    sed -i 's/speakers\[\];/speakers[8];/' "$hdr"
    touch "$fst_dir/.ready"
fi
fst_header=$(find "$fst_dir/deb" -name fst.h | head -n1)
# FST leaves the pin property flags at 0, so a pin reports neither "stereo" nor "use the speaker
# arrangement": JUCE's VST2 host then splits our stereo buses into mono ones and a host that
# honours the main bus feeds and reads one channel (L == R). These are the flag values of the
# VST 2.4 ABI that hosts read. Applied on every run so a cache unpacked before it gets it too.
if grep -q 'FST_FLAG_UNKNOWN(PinIsActive)' "$fst_header"; then
    sed -i -e 's/FST_FLAG_UNKNOWN(PinIsActive)/FST_FLAG(PinIsActive, 0)/' \
           -e 's/FST_FLAG_UNKNOWN(PinIsStereo)/FST_FLAG(PinIsStereo, 1)/' \
           -e 's/FST_FLAG_UNKNOWN(PinUseSpeaker)/FST_FLAG(PinUseSpeaker, 2)/' "$fst_header"
fi
for flag in 'PinIsActive, 0' 'PinIsStereo, 1' 'PinUseSpeaker, 2'; do
    grep -q "FST_FLAG($flag)" "$fst_header" || { log "fst.h: pin flag $flag not set"; exit 1; }
done
# FST gives the VST 2.4 names whose numbers it does not know placeholders (100000 plus the line),
# so JUCE's VST2 wrapper never matches what a host sends (a host's bypass, 44, went unanswered) and
# JUCE's VST2 hosting misreads what a plug-in asks of it. These are the ABI's numbers for every such
# opcode and for the constants JUCE's two VST2 sources use. Applied on every run, like the pin flags.
vst24_values=(
    EFFECT_OPCODE:EditDraw:16 EFFECT_OPCODE:EditMouse:17 EFFECT_OPCODE:EditTop:20 EFFECT_OPCODE:EditSleep:21
    EFFECT_OPCODE:SetBypass:44 EFFECT_OPCODE:BeginSetProgram:67 EFFECT_OPCODE:EndSetProgram:68
    HOST_OPCODE:Idle:3 HOST_OPCODE:PinConnected:4 HOST_OPCODE:SetTime:9
    HOST_OPCODE:GetNumAutomatableParameters:11 HOST_OPCODE:GetParameterQuantization:12 HOST_OPCODE:IOChanged:13
    HOST_OPCODE:GetInputLatency:18 HOST_OPCODE:GetOutputLatency:19 HOST_OPCODE:GetPreviousPlug:20
    HOST_OPCODE:GetNextPlug:21 HOST_OPCODE:WillReplaceOrAccumulate:22 HOST_OPCODE:GetAutomationState:24
    HOST_OPCODE:OfflineStart:25 HOST_OPCODE:OfflineRead:26 HOST_OPCODE:OfflineWrite:27
    HOST_OPCODE:OfflineGetCurrentPass:28 HOST_OPCODE:OfflineGetCurrentMetaPass:29
    HOST_OPCODE:SetOutputSampleRate:30 HOST_OPCODE:GetOutputSpeakerArrangement:31 HOST_OPCODE:VendorSpecific:35
    HOST_OPCODE:SetIcon:36 HOST_OPCODE:GetLanguage:38 HOST_OPCODE:OpenWindow:39 HOST_OPCODE:CloseWindow:40
    HOST_OPCODE:OpenFileSelector:45 HOST_OPCODE:CloseFileSelector:46 HOST_OPCODE:EditFile:47
    HOST_OPCODE:GetChunkFile:48 HOST_OPCODE:GetInputSpeakerArrangement:49
    CONSTANT:Smpte24fps:0 CONSTANT:Smpte25fps:1 CONSTANT:Smpte2997fps:2 CONSTANT:Smpte30fps:3
    CONSTANT:Smpte2997dfps:4 CONSTANT:Smpte30dfps:5 CONSTANT:SmpteFilm16mm:6 CONSTANT:SmpteFilm35mm:7
    CONSTANT:Smpte239fps:10 CONSTANT:Smpte249fps:11 CONSTANT:Smpte599fps:12 CONSTANT:Smpte60fps:13
    FLAG:AutomationWriting:6 FLAG:AutomationReading:7)
for entry in "${vst24_values[@]}"; do
    IFS=: read -r kind name value <<< "$entry"
    sed -i "s/FST_${kind}_UNKNOWN(${name})/FST_${kind}(${name}, ${value})/" "$fst_header"
    grep -q "FST_${kind}(${name}, ${value})" "$fst_header" || { log "fst.h: $name not set to $value"; exit 1; }
done
if grep -qE '^ +FST_(HOST|EFFECT)_OPCODE_UNKNOWN\(' "$fst_header"; then
    log "fst.h: an opcode still has a placeholder number"; exit 1
fi
# FST's time info has two made-up fields at offsets 72 and 76 and moves the SMPTE offset and frame
# rate behind the end of the ABI's 88-byte VstTimeInfo: with the SMPTE flag set, JUCE's wrapper
# read 8 bytes past the host's struct. The ABI's order, held by asserts on the size and offsets.
if grep -q 'FST_UNKNOWN(currentBar)' "$fst_header"; then
    sed -i -e 's|^ *int FST_UNKNOWN(currentBar), FST_UNKNOWN(magic);.*$|  int smpteOffset;\n  int smpteFrameRate;|' \
           -e '/^ *FST_UNKNOWN(int) smpteFrameRate;/d' -e '/^ *FST_UNKNOWN(int) smpteOffset;/d' "$fst_header"
fi
if ! grep -q 'VST 2.4 ABI: VstTimeInfo' "$fst_header"; then
    sed -i 's|^} FST_UNKNOWN(t_fstTimeInfo);$|&\
#ifdef __cplusplus\
#include <cstddef>\
static_assert (sizeof (t_fstTimeInfo) == 88, "VST 2.4 ABI: VstTimeInfo is 88 bytes");\
static_assert (offsetof (t_fstTimeInfo, timeSigDenominator) == 68, "VST 2.4 ABI: VstTimeInfo layout");\
static_assert (offsetof (t_fstTimeInfo, smpteOffset) == 72, "VST 2.4 ABI: VstTimeInfo layout");\
static_assert (offsetof (t_fstTimeInfo, smpteFrameRate) == 76, "VST 2.4 ABI: VstTimeInfo layout");\
static_assert (offsetof (t_fstTimeInfo, samplesToNextClock) == 80, "VST 2.4 ABI: VstTimeInfo layout");\
static_assert (offsetof (t_fstTimeInfo, flags) == 84, "VST 2.4 ABI: VstTimeInfo layout");\
#endif|' "$fst_header"
fi
grep -q 'offsetof (t_fstTimeInfo, smpteOffset) == 72' "$fst_header" && ! grep -q 'currentBar' "$fst_header" \
    || { log "fst.h: time info not in the VST 2.4 layout"; exit 1; }
# The two header names JUCE includes, each one include of FST's header with its VST2 type names.
mkdir -p "$fst_dir/sdk/pluginterfaces/vst2.x"
for h in aeffect.h aeffectx.h; do
    printf '#pragma once\n#ifndef FST2VST\n #define FST2VST 1\n#endif\n#include "%s"\n' "$fst_header" \
        > "$fst_dir/sdk/pluginterfaces/vst2.x/$h"
done

# ---- the reference VST3 validator ----------------------------------------------------------
vst3_ver=3.7.10.14+~4.13.3
vst3_dir="$cache/vst3sdk-$vst3_ver-4"
if [ ! -f "$vst3_dir/.ready" ]; then
    fetch_source "$cache/dl/vst3sdk" "vst3sdk=${vst3_ver}-4" \
        "vst3sdk_${vst3_ver}.orig.tar.gz:0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81" \
        "vst3sdk_${vst3_ver}.orig-base.tar.gz:b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb" \
        "vst3sdk_${vst3_ver}.orig-cmake.tar.gz:f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349" \
        "vst3sdk_${vst3_ver}.orig-pluginterfaces.tar.gz:fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a" \
        "vst3sdk_${vst3_ver}.orig-public-sdk.tar.gz:ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335"
    log "unpacking the VST3 SDK"
    rm -rf "$vst3_dir" "$vst3_dir.tmp"; mkdir -p "$vst3_dir.tmp/src"
    tar -xzf "$cache/dl/vst3sdk/vst3sdk_${vst3_ver}.orig.tar.gz" -C "$vst3_dir.tmp/src" --strip-components=1
    for part in base pluginterfaces public-sdk cmake; do
        dest=$part; [ $part = public-sdk ] && dest=public.sdk
        mkdir -p "$vst3_dir.tmp/src/$dest"
        tar -xzf "$cache/dl/vst3sdk/vst3sdk_${vst3_ver}.orig-$part.tar.gz" -C "$vst3_dir.tmp/src/$dest" --strip-components=1
    done
    echo 'add_subdirectory(validator)' > "$vst3_dir.tmp/src/public.sdk/samples/vst-hosting/CMakeLists.txt"
    log "building the VST3 validator"
    cmake -S "$vst3_dir.tmp/src" -B "$vst3_dir.tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
        -DSMTG_ADD_VST3_HOSTING_SAMPLES=ON -DSMTG_RUN_VST_VALIDATOR=OFF >&2
    cmake --build "$vst3_dir.tmp/build" --target validator >&2
    mv "$vst3_dir.tmp" "$vst3_dir"
    validator=$(find "$vst3_dir/build" -type f -name validator -perm -u+x | head -n1)
    [ -n "$validator" ] || { log "validator binary not found"; exit 1; }
    ln -sf "$validator" "$vst3_dir/validator"
    touch "$vst3_dir/.ready"
fi

# ---- the CLAP C headers, as Debian ships them inside DPF's sources --------------------------
clap_dir="$cache/dpf-source-1.7+ds-3"
if [ ! -f "$clap_dir/.ready" ]; then
    fetch_binary "$cache/dl/dpf" "dpf-source=1.7+ds-3" "dpf-source_1.7+ds-3_all.deb" \
        45fd447f2273f0d713fcfdb36e58e6988973a6c4729cd527829c3bed27ad13c0
    rm -rf "$clap_dir"; mkdir -p "$clap_dir"
    dpkg -x "$cache/dl/dpf/dpf-source_1.7+ds-3_all.deb" "$clap_dir/deb"
    [ -f "$clap_dir/deb/usr/share/dpf/distrho/src/clap/entry.h" ] || { log "CLAP headers not found"; exit 1; }
    touch "$clap_dir/.ready"
fi

# The build reads these paths. They replace what a build folder cached before: a patch that changed
# moves JUCE to a folder of another name, and the old one would otherwise still be built.
cat > "$cache/deps.cmake" <<CMK
set(ORV_JUCE_DIR "$juce_dir" CACHE PATH "" FORCE)
set(ORV_VST2_SDK_DIR "$fst_dir/sdk" CACHE PATH "" FORCE)
set(ORV_VST3_VALIDATOR "$vst3_dir/validator" CACHE FILEPATH "" FORCE)
set(ORV_CLAP_INCLUDE_DIR "$clap_dir/deb/usr/share/dpf/distrho/src" CACHE PATH "" FORCE)
CMK
echo "$cache/deps.cmake"
