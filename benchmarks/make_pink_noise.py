#!/usr/bin/env python3
"""Writes the bank benchmark's inputs as 32-bit float stereo WAVs: steady pink noise (-18 dBFS RMS,
independent on the two sides; Voss-McCartney with 16 rows), or, with --silence, digital silence.
The generator is seeded, so every run writes the same file.

    make_pink_noise.py OUTPUT SECONDS SAMPLE_RATE [--silence]
"""
import array
import random
import sys

from wav_file import write_stereo_float

ROWS = 16


def pink(rng, count):
    rows = [rng.uniform(-1.0, 1.0) for _ in range(ROWS)]
    total = sum(rows)
    out = []
    for n in range(1, count + 1):
        # The row that changes is the number of trailing zeros of the counter.
        row = (n & -n).bit_length() - 1
        if row < ROWS:
            total -= rows[row]
            rows[row] = rng.uniform(-1.0, 1.0)
            total += rows[row]
        out.append(total + rng.uniform(-1.0, 1.0))
    return out


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    path = sys.argv[1]
    seconds = int(sys.argv[2])
    rate = int(sys.argv[3])
    silent = "--silence" in sys.argv[4:]
    frames = seconds * rate

    samples = array.array("f", bytes(8 * frames))
    if not silent:
        rng = random.Random(25)
        left, right = pink(rng, frames), pink(rng, frames)
        rms = (sum(x * x for x in left) / frames) ** 0.5
        scale = 10.0 ** (-18.0 / 20.0) / rms
        for i in range(frames):
            samples[2 * i] = left[i] * scale
            samples[2 * i + 1] = right[i] * scale

    write_stereo_float(path, samples, rate)


if __name__ == "__main__":
    main()
