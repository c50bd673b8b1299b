#!/usr/bin/env python3
"""Writes the render benchmark's input: stereo noise bursts as a 32-bit float WAV.

Each second holds a burst of white noise (a random 50 to 400 ms, -12 dBFS peak, independent on the
two sides, short fades) followed by silence, so a reverb spends time both on input and on tails.
The generator is seeded, so every run writes the same file.

    make_noise_bursts.py OUTPUT [SECONDS] [SAMPLE_RATE]
"""
import array
import random
import sys

from wav_file import write_stereo_float


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 48000

    rng = random.Random(12)
    level = 0.25
    fade = int(0.005 * rate)
    samples = array.array("f", bytes(8 * seconds * rate))

    for second in range(seconds):
        start = second * rate
        length = int(rng.uniform(0.05, 0.4) * rate)
        for i in range(length):
            ramp = min(1.0, i / fade, (length - 1 - i) / fade)
            samples[2 * (start + i)] = level * ramp * rng.uniform(-1.0, 1.0)
            samples[2 * (start + i) + 1] = level * ramp * rng.uniform(-1.0, 1.0)

    write_stereo_float(path, samples, rate)


if __name__ == "__main__":
    main()
