#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The WAV file a render writes. A write that fails (a full disk, a device that takes nothing) is a
// RenderError that gives the system's reason, and the part of the file that was written goes
// again: a cut-off WAV whose header may still describe a whole render would pass for a result.
// Something at the path that is not a regular file (a device, a pipe) is written into as it is and
// never removed.
class WavOutput
{
public:
    WavOutput (const juce::File& file, double sampleRate, int bitsPerSample);
    ~WavOutput();

    juce::AudioFormatWriter& writer() noexcept { return *wavWriter; }

    // Throws the stream's own failure, when it has one; a render that stopped with an error of its
    // own calls this first so that the reason reaches the user.
    void throwIfFailed() const;

    // Completes the header and pushes everything to the file; throws when any of it failed.
    void finish();

private:
    juce::File file;
    bool removeOnFailure = false;
    bool writeFailed = false;
    bool finished = false;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> wavWriter;

    JUCE_DECLARE_NON_COPYABLE (WavOutput)
};
