#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows: JUCE's windows need
# a window manager that speaks EWMH (without one, window set-up fails with BadAtom).
#   with-window-manager.sh COMMAND [ARGS...]
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Wait (bounded) until the window manager has announced itself on the root window.
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
"$@"
