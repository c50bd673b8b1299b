// Checks a rendered WAV file without JUCE, so the renderer's output is read by code that shares
// nothing with the code that wrote it.
//
//   orv_wav_check FILE [--channels N] [--rate HZ] [--bits N] [--frames N] [--finite] [--not-silent]
//                      [--tail-from S --tail-to S --tail-min-dbfs DB]
//
// Prints what it found; exits 1 naming the first check that failed.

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
struct Wav
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<double> samples; // interleaved, full scale = 1
};

constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xfffe;

std::uint32_t readLe (const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "orv_wav_check: " << message << std::endl;
    std::exit (1);
}

Wav readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail ("cannot open " + path);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        fail (path + " is not a RIFF WAVE file");

    Wav wav;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const std::size_t size = readLe (chunk + 4, 4);
        const std::size_t available = std::min<std::size_t> (size, bytes.size() - pos - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            wav.formatTag = (int) readLe (chunk + 8, 2);
            wav.channels = (int) readLe (chunk + 10, 2);
            wav.sampleRate = (int) readLe (chunk + 12, 4);
            wav.bitsPerSample = (int) readLe (chunk + 22, 2);
            if (wav.formatTag == kFormatExtensible && available >= 26)
                wav.formatTag = (int) readLe (chunk + 32, 2); // first field of the sub-format GUID
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }
        pos += 8 + size + (size & 1);
    }

    if (wav.channels <= 0 || data == nullptr)
        fail (path + " has no fmt or data chunk");

    const int bytesPerSample = wav.bitsPerSample / 8;
    const bool isFloat = wav.formatTag == kFormatFloat && wav.bitsPerSample == 32;
    const bool isPcm = wav.formatTag == kFormatPcm && (wav.bitsPerSample == 16 || wav.bitsPerSample == 24 || wav.bitsPerSample == 32);
    if (! isFloat && ! isPcm)
        fail (path + ": unsupported sample format " + std::to_string (wav.formatTag) + "/" + std::to_string (wav.bitsPerSample));

    const std::size_t count = dataSize / (std::size_t) bytesPerSample;
    wav.samples.reserve (count);
    const double fullScale = std::ldexp (1.0, wav.bitsPerSample - 1);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* p = data + i * (std::size_t) bytesPerSample;
        const std::uint32_t raw = readLe (p, bytesPerSample);
        if (isFloat)
        {
            float value;
            std::memcpy (&value, &raw, sizeof value);
            wav.samples.push_back (value);
        }
        else
        {
            const int shift = 32 - wav.bitsPerSample;
            const auto value = (std::int32_t) (raw << shift) >> shift; // sign-extend
            wav.samples.push_back (value / fullScale);
        }
    }
    return wav;
}

double numberAfter (int& i, int argc, char** argv)
{
    if (i + 1 >= argc)
        fail (std::string (argv[i]) + " needs a value");
    return std::strtod (argv[++i], nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        fail ("usage: orv_wav_check FILE [checks]");

    const Wav wav = readWav (argv[1]);
    const std::size_t frames = wav.samples.size() / (std::size_t) wav.channels;

    std::size_t nonFinite = 0;
    double peak = 0.0;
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

    if (tailFrom || tailTo || tailMinDbfs)
    {
        if (! (tailFrom && tailTo && tailMinDbfs))
            fail ("--tail-from, --tail-to and --tail-min-dbfs go together");
        const auto first = (std::size_t) std::llround (*tailFrom * wav.sampleRate);
        const auto last = std::min (frames, (std::size_t) std::llround (*tailTo * wav.sampleRate));
        if (first >= last)
            fail ("the tail window lies outside the file");

        double energy = 0.0;
        for (std::size_t i = first * (std::size_t) wav.channels; i < last * (std::size_t) wav.channels; ++i)
            energy += wav.samples[i] * wav.samples[i];
        const double rms = std::sqrt (energy / (double) ((last - first) * (std::size_t) wav.channels));
        const double rmsDbfs = rms > 0.0 ? 20.0 * std::log10 (rms) : -std::numeric_limits<double>::infinity();
        std::cout << "tail " << *tailFrom << " to " << *tailTo << " s: RMS " << rmsDbfs << " dBFS" << std::endl;
        if (! (rmsDbfs >= *tailMinDbfs))
            fail ("the tail is quieter than " + std::to_string (*tailMinDbfs) + " dBFS");
    }
    return 0;
}
