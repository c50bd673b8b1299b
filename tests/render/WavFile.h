/*
 * Reads a WAV file into a Wav with samples as interleaved doubles. The whole file is loaded into
 * memory and checked for the RIFF and WAVE tags. Its chunks are then walked for the fmt fields and
 * the data position. The format is checked against the four it accepts, and each sample is
 * converted with full scale at 1. On any problem, fail prints the name held by toolName and ends
 * the process with status 1, so readWav returns only a usable Wav.
 */
#pragma once

// Reads a WAV file without JUCE, for the render tests' own checks: the renderer's output is read by
// code that shares nothing with the code that wrote it. 16, 24 and 32-bit integer and 32-bit float.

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

namespace wavfile
{
struct Wav
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<double> samples; // interleaved, full scale = 1
};

inline constexpr int kFormatPcm = 1;
inline constexpr int kFormatFloat = 3;
inline constexpr int kFormatExtensible = 0xfffe;

// Assembles `bytes` (1 to 4) little-endian bytes from the highest down: {0x34, 0x12} with 2 gives
// 0x1234.
inline std::uint32_t readLe (const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The tool's name, for its error messages.
inline std::string& toolName()
{
    // One static string shared by every caller, so a tool sets it once at the start of main.
    static std::string name = "wav";
    return name;
}

[[noreturn]] inline void fail (const std::string& message)
{
    std::cerr << toolName() << ": " << message << std::endl;
    std::exit (1);
}

inline Wav readWav (const std::string& path)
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
        // Clamps the declared size to what the file still holds, so a truncated or overstated
        // chunk is never read past the end.
        const std::size_t available = std::min<std::size_t> (size, bytes.size() - pos - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            wav.formatTag = (int) readLe (chunk + 8, 2);
            wav.channels = (int) readLe (chunk + 10, 2);
            wav.sampleRate = (int) readLe (chunk + 12, 4);
            wav.bitsPerSample = (int) readLe (chunk + 22, 2);
            // For extensible format the real tag sits at offset 24 of the chunk body, hence 26
            // bytes needed.
            if (wav.formatTag == kFormatExtensible && available >= 26)
                wav.formatTag = (int) readLe (chunk + 32, 2); // first field of the sub-format GUID
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }
        // Chunks are padded to even length: a size of 3 advances 12 bytes. A later data chunk
        // replaces an earlier one.
        pos += 8 + size + (size & 1);
    }

    if (wav.channels <= 0 || data == nullptr)
        fail (path + " has no fmt or data chunk");

    const int bytesPerSample = wav.bitsPerSample / 8;
    const bool isFloat = wav.formatTag == kFormatFloat && wav.bitsPerSample == 32;
    const bool isPcm = wav.formatTag == kFormatPcm && (wav.bitsPerSample == 16 || wav.bitsPerSample == 24 || wav.bitsPerSample == 32);
    if (! isFloat && ! isPcm)
        fail (path + ": unsupported sample format " + std::to_string (wav.formatTag) + "/" + std::to_string (wav.bitsPerSample));

    // A trailing partial sample is dropped: 10 bytes of 24-bit data give 3 samples.
    const std::size_t count = dataSize / (std::size_t) bytesPerSample;
    wav.samples.reserve (count);
    // 2^(bits-1), so 16-bit -32768 maps to -1.0.
    const double fullScale = std::ldexp (1.0, wav.bitsPerSample - 1);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* p = data + i * (std::size_t) bytesPerSample;
        const std::uint32_t raw = readLe (p, bytesPerSample);
        if (isFloat)
        {
            float value;
            // Reinterprets the bits of the assembled value as a float.
            std::memcpy (&value, &raw, sizeof value);
            wav.samples.push_back (value);
        }
        else
        {
            const int shift = 32 - wav.bitsPerSample;
            // Moves the sample's sign bit to bit 31 and shifts back: 24-bit 0xFFFFFF becomes -256,
            // then -1.
            const auto value = (std::int32_t) (raw << shift) >> shift; // sign-extend
            wav.samples.push_back (value / fullScale);
        }
    }
    return wav;
}
} // namespace wavfile
