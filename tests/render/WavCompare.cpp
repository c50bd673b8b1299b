// Compares a render with a reference render, without JUCE. The two must have the same layout and
// length, and their difference must stay far below the reference: optimisations may change float
// rounding, never the sound.
//
//   orv_wav_compare RENDER REFERENCE [--max-error-db DB]
//
// The error is the largest sample difference relative to the reference's peak, in dB (-100 by
// default). Prints both figures; exits 1 when the render fails the comparison.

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
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xfffe;

struct FloatWav
{
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // interleaved
};

[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "orv_wav_compare: " << message << std::endl;
    std::exit (1);
}

std::uint32_t readLe (const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// Reads 32-bit float WAV only: a reference in integers would hide the rounding it is meant to catch.
FloatWav readFloatWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail ("cannot open " + path);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        fail (path + " is not a RIFF WAVE file");

    FloatWav wav;
    int formatTag = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;

    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const std::size_t size = readLe (chunk + 4, 4);
        const std::size_t available = std::min<std::size_t> (size, bytes.size() - pos - 8);

        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            formatTag = (int) readLe (chunk + 8, 2);
            wav.channels = (int) readLe (chunk + 10, 2);
            wav.sampleRate = (int) readLe (chunk + 12, 4);
            bits = (int) readLe (chunk + 22, 2);
            if (formatTag == kFormatExtensible && available >= 26)
                formatTag = (int) readLe (chunk + 32, 2);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }

        pos += 8 + size + (size & 1);
    }

    if (formatTag != kFormatFloat || bits != 32)
        fail (path + " is not a 32-bit float WAV file");
    if (data == nullptr || wav.channels <= 0)
        fail (path + " has no audio data");

    wav.samples.resize (dataSize / 4);
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
    {
        const std::uint32_t raw = readLe (data + 4 * i, 4);
        std::memcpy (&wav.samples[i], &raw, sizeof (float));
    }

    return wav;
}

double toDb (double ratio)
{
    return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -1000.0;
}
} // namespace

int main (int argc, char* argv[])
{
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
