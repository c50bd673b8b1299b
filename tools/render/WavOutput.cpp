#include "tools/render/WavOutput.h"

#include "tools/render/RenderError.h"

#include <filesystem>

namespace
{
// Lends the file's stream to the WAV writer, which would otherwise own it and close it inside its
// destructor, where a failed last write goes unseen; notes any write or seek that failed, short
// writes included, which leave no error status behind.
class LentStream final : public juce::OutputStream
{
public:
    LentStream (juce::OutputStream& s, bool& failedFlag) : target (s), failed (failedFlag) {}

    void flush() override {}
    bool setPosition (juce::int64 position) override { return note (target.setPosition (position)); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (target.write (data, numBytes)); }

private:
    bool note (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    juce::OutputStream& target;
    bool& failed;
};

// Unbuffered, so every write meets the file at once and fails there, and nothing is left for a
// flush, whose fsync a device (/dev/null) refuses.
constexpr size_t kUnbuffered = 0;
} // namespace

WavOutput::WavOutput (const juce::File& fileToWrite, double sampleRate, int bitsPerSample) : file (fileToWrite)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status (file.getFullPathName().toStdString(), error);

    if (fs::is_directory (status))
        throw RenderError ("cannot write the output " + file.getFullPathName() + ": it is a folder");

    if (! fs::exists (status) || fs::is_regular_file (status))
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file; a render replaces it.
        if (file.exists() && ! file.deleteFile())
            throw RenderError ("cannot replace the output " + file.getFullPathName());
        removeOnFailure = true;
    }

    stream = std::make_unique<juce::FileOutputStream> (file, kUnbuffered);
    if (! stream->openedOk())
        throw RenderError ("cannot write the output " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    wavWriter.reset (wav.createWriterFor (new LentStream (*stream, writeFailed), sampleRate, 2, bitsPerSample, {}, 0));
    if (wavWriter == nullptr)
        throw RenderError ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV at " + juce::String (sampleRate, 0)
                           + " Hz");
}

WavOutput::~WavOutput()
{
    if (finished)
        return;

    wavWriter.reset();
    stream.reset();
    if (removeOnFailure)
        file.deleteFile();
}

void WavOutput::throwIfFailed() const
{
    if (stream == nullptr)
        return;
    if (stream->getStatus().failed())
        throw RenderError ("cannot write the output " + file.getFullPathName() + ": "
                           + stream->getStatus().getErrorMessage());
    if (writeFailed)
        throw RenderError ("cannot write the output " + file.getFullPathName() + ": the file took fewer bytes than written (disk full?)");
}

void WavOutput::finish()
{
    wavWriter.reset(); // writes the header's final sizes
    throwIfFailed();
    stream.reset();
    finished = true;
}
