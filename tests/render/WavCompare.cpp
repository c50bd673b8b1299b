// Compares a render with a reference render, without JUCE. The two must have the same layout and
// length, and their difference must stay far below the reference: optimisations may change float
// rounding, never the sound.
//
//   orv_wav_compare RENDER REFERENCE [--max-error-db DB]
//
// The error is the largest sample difference relative to the reference's peak, in dB (-100 by
// default). Prints both figures; exits 1 when the render fails the comparison.

#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace wavfile;

// Reads 32-bit float WAV only: a reference in integers would hide the rounding it is meant to catch.
Wav readFloatWav (const std::string& path)
{
    auto wav = readWav (path);
    if (wav.formatTag != kFormatFloat || wav.bitsPerSample != 32)
        fail (path + " is not a 32-bit float WAV file");
    return wav;
}

double toDb (double ratio)
{
    return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -1000.0;
}
} // namespace

int main (int argc, char* argv[])
{
    toolName() = "orv_wav_compare";
    if (argc < 3)
        fail ("usage: orv_wav_compare RENDER REFERENCE [--max-error-db DB]");

    double maxErrorDb = -100.0;
    for (int i = 3; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--max-error-db") == 0 && i + 1 < argc)
            maxErrorDb = std::atof (argv[++i]);
        else
            fail (std::string ("unknown option ") + argv[i]);
    }

    const auto render = readFloatWav (argv[1]);
    const auto reference = readFloatWav (argv[2]);

    if (render.channels != reference.channels || render.sampleRate != reference.sampleRate)
        fail ("the render's channels or rate differ from the reference's");
    if (render.samples.size() != reference.samples.size())
        fail ("the render has " + std::to_string (render.samples.size()) + " samples, the reference "
              + std::to_string (reference.samples.size()));

    double peak = 0.0, largestError = 0.0;
    std::size_t worstIndex = 0;
    bool finite = true;

    for (std::size_t i = 0; i < reference.samples.size(); ++i)
    {
        const double r = reference.samples[i];
        const double x = render.samples[i];
        finite = finite && std::isfinite (x);
        peak = std::max (peak, std::abs (r));
        const double error = std::abs (x - r);
        if (error > largestError || ! std::isfinite (error))
        {
            largestError = error;
            worstIndex = i;
        }
    }

    if (peak <= 0.0)
        fail ("the reference is silent");

    if (finite && largestError == 0.0)
    {
        std::cout << "reference peak " << toDb (peak) << " dBFS; the render is identical to the bit" << std::endl;
        return 0;
    }

    const double errorDb = toDb (largestError / peak);
    std::cout << "reference peak " << toDb (peak) << " dBFS; largest difference " << errorDb
              << " dB relative to it at frame " << worstIndex / (std::size_t) reference.channels << " (limit " << maxErrorDb
              << " dB)" << std::endl;

    if (! finite || ! (errorDb <= maxErrorDb))
        fail ("the render differs from the reference");

    return 0;
}
