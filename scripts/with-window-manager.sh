#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows: JUCE's windows need
# a window manager that speaks EWMH (without one, window set-up fails with BadAtom), and the tests
# that maximise a window or put a panel along the screen need one that answers.
#   with-window-manager.sh COMMAND [ARGS...]
# The command runs only once the manager has announced itself; one that does not come up is
# started again, and if none does, the run stops here with what openbox said. Should the manager
# go away while the command runs, that is told after it, beside the command's own status.
set -euo pipefail
log="$(mktemp)"
wm=""
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi; rm -f "$log"' EXIT

# The window the manager names on the root window exists and names itself back.
announced() {
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p' || true)
    [ -n "$id" ] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$id"
}

for attempt in 1 2 3; do
    openbox --sm-disable >>"$log" 2>&1 &
    wm=$!
    # Bounded by time rather than by looks: on a loaded machine each look takes longer.
    end=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$end" ] && kill -0 "$wm" 2>/dev/null; do
        announced && break 2
        sleep 0.1
    done
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=""
    echo "with-window-manager: openbox did not come up on $DISPLAY (attempt $attempt)" >&2
done
if [ -z "$wm" ]; then
    cat "$log" >&2
    echo "with-window-manager: no window manager on $DISPLAY" >&2
    exit 1
fi

status=0
"$@" || status=$?
if ! kill -0 "$wm" 2>/dev/null; then
    echo "with-window-manager: openbox went away during the run; it said:" >&2
    cat "$log" >&2
fi
exit "$status"
