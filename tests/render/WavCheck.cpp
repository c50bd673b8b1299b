// Checks a rendered WAV file without JUCE, so the renderer's output is read by code that shares
// nothing with the code that wrote it.
//
//   orv_wav_check FILE [--channels N] [--rate HZ] [--bits N] [--frames N] [--finite] [--not-silent]
//                      [--tail-from S --tail-to S --tail-min-dbfs DB]
//
// Prints what it found; exits 1 naming the first check that failed.

#include "WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace wavfile;

// Moves i onto the option's value, so main's loop steps past it and, in the messages that follow,
// argv[i] is the expected value as typed. Text that is not a number gives 0.
double numberAfter (int& i, int argc, char** argv)
{
    if (i + 1 >= argc)
        fail (std::string (argv[i]) + " needs a value");
    return std::strtod (argv[++i], nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    toolName() = "orv_wav_check";
    if (argc < 2)
        fail ("usage: orv_wav_check FILE [checks]");

    const Wav wav = readWav (argv[1]);
    // The samples hold every channel of a frame side by side, so 96000 samples in 2 channels make
    // 48000 frames.
    const std::size_t frames = wav.samples.size() / (std::size_t) wav.channels;

    std::size_t nonFinite = 0;
    double peak = 0.0;
    // Only finite samples can raise the peak, so one infinite sample cannot set it. Non-finite
    // samples are only counted.
    for (double s : wav.samples)
    {
        if (! std::isfinite (s))
            ++nonFinite;
        else
            peak = std::max (peak, std::abs (s));
    }

    std::cout << argv[1] << ": " << wav.channels << " ch, " << wav.sampleRate << " Hz, " << wav.bitsPerSample
              << " bit, " << frames << " frames, peak " << peak << ", non-finite " << nonFinite << std::endl;

    std::optional<double> tailFrom, tailTo, tailMinDbfs;
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--channels")
        {
            // The expected value is cut to an int, so "--channels 2.9" asks for 2.
            if (wav.channels != (int) numberAfter (i, argc, argv))
                fail ("expected " + std::string (argv[i]) + " channels, found " + std::to_string (wav.channels));
        }
        else if (option == "--rate")
        {
            if (wav.sampleRate != (int) numberAfter (i, argc, argv))
                fail ("expected " + std::string (argv[i]) + " Hz, found " + std::to_string (wav.sampleRate));
        }
        else if (option == "--bits")
        {
            if (wav.bitsPerSample != (int) numberAfter (i, argc, argv))
                fail ("expected " + std::string (argv[i]) + " bits, found " + std::to_string (wav.bitsPerSample));
        }
        else if (option == "--frames")
        {
            if (frames != (std::size_t) numberAfter (i, argc, argv))
                fail ("expected " + std::string (argv[i]) + " frames, found " + std::to_string (frames));
        }
        else if (option == "--finite")
        {
            if (nonFinite > 0)
                fail (std::to_string (nonFinite) + " samples are NaN or infinite");
        }
        else if (option == "--not-silent")
        {
            // The peak stays 0 when every sample is zero or non-finite, and both cases fail here.
            if (! (peak > 0.0))
                fail ("every sample is zero");
        }
        else if (option == "--tail-from")
            tailFrom = numberAfter (i, argc, argv);
        else if (option == "--tail-to")
            tailTo = numberAfter (i, argc, argv);
        else if (option == "--tail-min-dbfs")
            tailMinDbfs = numberAfter (i, argc, argv);
        else
            fail ("unknown check " + option);
    }

    // The tail options are gathered in the loop and checked only after it, so they may come in any
    // order among the other checks.
    if (tailFrom || tailTo || tailMinDbfs)
    {
        if (! (tailFrom && tailTo && tailMinDbfs))
            fail ("--tail-from, --tail-to and --tail-min-dbfs go together");
        // Seconds become frames at the file's rate: 1.5 s at 48000 Hz starts at frame 72000. The
        // end is clamped to the file's length, so a window running past the end is shortened. A
        // start at or past that end, or one after the window's end, is refused below.
        const auto first = (std::size_t) std::llround (*tailFrom * wav.sampleRate);
        const auto last = std::min (frames, (std::size_t) std::llround (*tailTo * wav.sampleRate));
        if (first >= last)
            fail ("the tail window lies outside the file");

        double energy = 0.0;
        // The frame range is scaled by the channel count, so the RMS covers every channel in the
        // window together.
        for (std::size_t i = first * (std::size_t) wav.channels; i < last * (std::size_t) wav.channels; ++i)
            energy += wav.samples[i] * wav.samples[i];
        const double rms = std::sqrt (energy / (double) ((last - first) * (std::size_t) wav.channels));
        // Pure silence has no logarithm and becomes minus infinity, which fails any finite
        // minimum.
        const double rmsDbfs = rms > 0.0 ? 20.0 * std::log10 (rms) : -std::numeric_limits<double>::infinity();
        std::cout << "tail " << *tailFrom << " to " << *tailTo << " s: RMS " << rmsDbfs << " dBFS" << std::endl;
        // Written as a negation so that a NaN RMS, which compares false, also fails.
        if (! (rmsDbfs >= *tailMinDbfs))
            fail ("the tail is quieter than " + std::to_string (*tailMinDbfs) + " dBFS");
    }
    return 0;
}
