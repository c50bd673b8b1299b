#!/usr/bin/env python3
"""Seeded random search over the whole parameter space for the heaviest setting.

Draws COUNT settings (every parameter but the on/off switch uniform in 0..1, the EQ bands'
parameters included), renders 10 s of pink noise through each with orv_render (48 kHz, block 512,
one core) and prints the heaviest ones as CPU seconds per audio second and as a ratio against
Dragonfly Hall at its defaults, rendered between them. The heaviest eight are then measured again,
each beside the peer (a machine's spare speed drifts over a search), and the heaviest of those is
saved as a preset with orv_save_setting.

    random_search.py RENDERER PLUGIN PEER INPUT SAVE_TOOL OUTPUT_PRESET [COUNT=500] [SEED=25]

BENCH_CORE (default 0) is the core the renders run on.
"""
import os
import random
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    renderer, plugin, peer, noise, save_tool, output = sys.argv[1:7]
    count = int(sys.argv[7]) if len(sys.argv) > 7 else 500
    seed = int(sys.argv[8]) if len(sys.argv) > 8 else 25
    pin = ["taskset", "-c", os.environ.get("BENCH_CORE", "0")]
    if os.geteuid() == 0:
        pin = ["chrt", "-f", "50"] + pin
    work = os.path.dirname(os.path.abspath(output))

    listing = subprocess.run([renderer, "--plugin", plugin, "--list-params"], capture_output=True, text=True,
                             check=True).stdout
    # The host's own bypass is the wrapper's, not the plug-in's: it is left out.
    parameters = [(int(m.group(1)), m.group(2), m.group(3))
                  for m in re.finditer(r"^\s*(\d+)\s+(\d+)\s+\"([^\"]*)\"", listing, re.M) if m.group(3) != "Bypass"]

    def render(arguments):
        out = subprocess.run(pin + [renderer] + arguments + ["--input", noise, "--sample-rate", "48000",
                             "--block", "512", "--bits", "32", "--output", os.path.join(work, "search.wav"),
                             "--quiet"], capture_output=True, text=True)
        found = re.search(r"cpu seconds per audio second: ([0-9.]+)", out.stdout)
        if not found:
            sys.exit("random_search.py: a render failed: " + out.stderr[-500:])
        return float(found.group(1))

    def arguments_of(values):
        arguments = ["--plugin", plugin]
        for index, host_id, _ in parameters:
            arguments += ["--param", "%s=%.6f" % (host_id, values[index])]
        return arguments

    rng = random.Random(seed)
    peer_best = min(render(["--plugin", peer]) for _ in range(3))
    results = []
    for n in range(count):
        values = {index: (0.0 if name == "On / Off" else rng.random()) for index, _, name in parameters}
        results.append((render(arguments_of(values)), n, values))
        if n % 50 == 49:
            peer_best = min(peer_best, render(["--plugin", peer]))
            print("%d settings, heaviest so far %.2f times the peer" % (n + 1, max(results)[0] / peer_best),
                  flush=True)

    results.sort(reverse=True)
    print("Random search: %d settings (seed %d), 10 s of pink noise each; Dragonfly Hall %.5f" % (count, seed, peer_best))
    for figure, n, _ in results[:5]:
        print("  setting %4d: %.5f s per audio s, %.2f times the peer" % (n, figure, figure / peer_best))
    mean = sum(r[0] for r in results) / len(results)
    print("  mean %.2f times the peer; above 3 times: %d" % (mean / peer_best, sum(1 for r in results if r[0] > 3 * peer_best)))

    # A render costs what the machine has to spare at that moment, and on a shared machine that
    # drifts over a search; the peer's best is taken over the whole run. So the heaviest few are
    # measured again, each turn beside a render of the peer, best of three apiece, and the setting
    # saved is the heaviest of those.
    confirmed = []
    for _, n, values in results[:8]:
        pairs = [(render(["--plugin", peer]), render(arguments_of(values))) for _ in range(3)]
        best_peer, best_setting = min(p for p, _ in pairs), min(s for _, s in pairs)
        confirmed.append((best_setting / best_peer, n, values))
    confirmed.sort(key=lambda c: c[0], reverse=True)
    print("The heaviest eight measured again beside the peer (best of three each):")
    for ratio, n, _ in confirmed:
        print("  setting %4d: %.2f times the peer" % (n, ratio))

    worst = confirmed[0][2]
    subprocess.run([save_tool, output, "Random Search Worst"] + ["%d=%.6f" % (i, v) for i, v in sorted(worst.items())],
                   check=True)
    print("saved the heaviest setting as " + output)


if __name__ == "__main__":
    main()
