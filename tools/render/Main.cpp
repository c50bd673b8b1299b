/*
 * Command-line entry point of the renderer. It reads the options, opens the plug-in and gives it a
 * stereo layout, the preset and then the parameter values, in that order. It then either lists the
 * parameters or opens the input signal, renders it through OfflineRenderer into a WAV writer and
 * reports length, peak and speed. Each failure travels as a RenderError up to main, which prints
 * it and returns its exit code; any other std::exception gets the generic failure code.
 */
#include "tools/render/HostedPlugin.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/RenderError.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/TestSignal.h"
#include "tools/render/WavOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
// The signal the plug-in is fed: a file (resampled to the render rate when it differs) or the
// built-in test signal, and how many output frames that makes before --seconds has its say.
struct InputSignal
{
    // Declared before the source that reads them, so they outlive it.
    juce::AudioBuffer<float> testSignal;
    std::unique_ptr<juce::AudioSource> fileSource; // owned apart: the resampler only borrows it
    std::unique_ptr<juce::AudioSource> source;
    // Length in frames at the render rate, not at the file's rate.
    juce::int64 frames = 0;
    juce::String description;
};

InputSignal openInput (const RenderOptions& options, juce::AudioFormatManager& audioFormats)
{
    InputSignal input;
    if (! options.input.has_value())
    {
        input.testSignal = TestSignal::generate (options.sampleRate, options.seed);
        // The memory source reads the samples of testSignal in place instead of copying them,
        // which is why testSignal is declared before the source.
        constexpr bool copyMemory = false;
        input.source = std::make_unique<juce::MemoryAudioSource> (input.testSignal, copyMemory);
        input.frames = std::llround (TestSignal::totalSeconds * options.sampleRate);
        input.description = "built-in test signal (seed " + juce::String (options.seed) + ")";
        return input;
    }

    const auto& file = *options.input;
    if (! file.existsAsFile())
        throw RenderError ("input not found: " + file.getFullPathName());

    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (file));
    if (reader == nullptr)
        throw RenderError ("cannot read the input " + file.getFullPathName() + ": not a WAV or AIFF file this tool can decode");
    if (reader->lengthInSamples <= 0 || reader->numChannels < 1 || reader->sampleRate <= 0.0)
        throw RenderError ("the input " + file.getFullPathName() + " holds no audio");

    const double fileRate = reader->sampleRate;
    // Converted to the render rate and rounded up so a partial last frame is kept: 44101 frames at
    // 44100 Hz rendered at 48000 Hz gives 48001.09, so 48002.
    input.frames = (juce::int64) std::ceil ((double) reader->lengthInSamples * options.sampleRate / fileRate);
    input.description = file.getFullPathName() + " (" + juce::String (reader->numChannels) + " ch, "
                        + juce::String (fileRate, 0) + " Hz)";

    constexpr bool deleteReader = true;
    input.fileSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), deleteReader);
    // At the same rate the reader source feeds the plug-in directly and no resampler is built.
    if (juce::exactlyEqual (fileRate, options.sampleRate))
    {
        input.source = std::move (input.fileSource);
        return input;
    }

    constexpr bool deleteInput = false;
    // Two channels, matching the renderer's stereo source buffer. The ratio is file frames per
    // output frame: 44100 Hz into 48000 Hz gives 0.91875.
    auto resampler = std::make_unique<juce::ResamplingAudioSource> (input.fileSource.get(), deleteInput, 2);
    resampler->setResamplingRatio (fileRate / options.sampleRate);
    input.source = std::move (resampler);
    input.description << ", resampled to " << juce::String (options.sampleRate, 0) << " Hz";
    return input;
}

juce::String formatName (const HostedPlugin& plugin)
{
    const auto& format = plugin.description().pluginFormatName;
    // Users know JUCE's "VST" format as VST2.
    return format == "VST" ? juce::String ("VST2") : format;
}

void say (const juce::String& line)
{
    std::cout << line << std::endl;
}

int run (const juce::StringArray& arguments)
{
    const auto options = RenderOptions::parse (arguments);
    if (options.showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    HostedPlugin plugin (options.plugin, options.sampleRate, options.blockSize, options.randSeed);
    plugin.useStereoLayout();
    if (options.preset.has_value())
        plugin.applyPreset (*options.preset);
    // Applied after the preset, so a value given on the command line overrides the one the preset
    // restored.
    for (const auto& setting : options.parameters)
        plugin.setParameter (setting.id, setting.normalisedValue);

    const auto& description = plugin.description();
    say ("plug-in: " + description.name + " " + description.version + " (" + formatName (plugin) + ") "
         + options.plugin.getFullPathName());

    // Listed after the preset and the settings, so the values shown are the ones a render would
    // start from.
    if (options.listParameters)
    {
        std::cout << plugin.describeParameters();
        return 0;
    }

    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    auto input = openInput (options, audioFormats);
    say ("input: " + input.description);
    if (options.preset.has_value())
        say ("preset: " + options.preset->getFullPathName());
    // --seconds overrides the input's length: 2.5 s at 48000 Hz gives 120000 frames.
    const juce::int64 totalFrames = options.seconds.has_value() ? std::llround (*options.seconds * options.sampleRate)
                                                                : input.frames;
    // A tiny --seconds can round to zero: 0.00001 s at 48000 Hz is 0.48, which rounds to 0.
    if (totalFrames < 1)
        throw RenderError ("nothing to render: the output would be shorter than one sample");

    WavOutput output (*options.output, options.sampleRate, options.bitsPerSample);

    OfflineRenderer::Settings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    settings.totalFrames = totalFrames;
    settings.bpm = options.bpm;
    settings.showProgress = ! options.quiet;
    OfflineRenderer renderer (plugin.processor(), settings);
    RenderStats stats;
    try
    {
        stats = renderer.render (*input.source, output.writer());
    }
    catch (const RenderError&)
    {
        output.throwIfFailed();
        throw;
    }
    output.finish();

    const double audioSeconds = stats.audioSeconds();
    say ("output: " + options.output->getFullPathName() + " (" + juce::String (stats.frames) + " frames, "
         + juce::String (audioSeconds, 3) + " s, " + juce::String (options.sampleRate, 0) + " Hz, "
         + (options.bitsPerSample == 32 ? juce::String ("32-bit float") : juce::String (options.bitsPerSample) + "-bit")
         + " stereo, block " + juce::String (options.blockSize) + ")");
    // A zero peak is reported as "silent" rather than passed to the decibel conversion. A peak of
    // 0.5 prints as -6.02 dBFS.
    say ("peak: " + (stats.peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (stats.peak), 2) + " dBFS"
                                         : juce::String ("silent")));

    // Only integer sample formats clip above 1.0; 32-bit float stores the value as it is.
    if (stats.peak > 1.0f && options.bitsPerSample != 32)
        std::cerr << "orv_render: warning: the output peaks above full scale and was clipped; --bits 32 keeps it"
                  << std::endl;

    // Zero wall time gives 0 rather than a division by zero. For example, 10 s of audio in 0.5 s
    // prints 20.0x.
    const double realTimeFactor = stats.pluginWallSeconds > 0.0 ? audioSeconds / stats.pluginWallSeconds : 0.0;
    say ("real-time factor: " + juce::String (realTimeFactor, 1) + "x (" + juce::String (audioSeconds, 3)
         + " s of audio in " + juce::String (stats.pluginWallSeconds, 4) + " s of wall-clock time in the plug-in)");
    say ("cpu seconds per audio second: " + juce::String (stats.pluginCpuSeconds / audioSeconds, 5));

    // Checked after the file is finished, so the output exists, yet the run still ends with an
    // error code.
    if (stats.nonFiniteSamples > 0)
        throw RenderError ("the plug-in produced " + juce::String (stats.nonFiniteSamples)
                           + " non-finite samples (NaN or infinity); they are in the output as written");
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // This thread is the message thread: hosts create, configure and restore plug-ins on it.
    juce::ScopedJuceInitialiser_GUI juceSystem;

    // argv[0] is the program itself and is skipped.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const RenderError& error)
    {
        std::cerr << "orv_render: " << error.what() << std::endl;
        // Each RenderError carries its own exit code.
        return error.exitCode;
    }
    catch (const std::exception& error)
    {
        std::cerr << "orv_render: unexpected failure: " << error.what() << std::endl;
        return RenderError::failureExitCode;
    }
}
