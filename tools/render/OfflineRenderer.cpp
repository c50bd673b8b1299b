/*
 * Runs a prepared plug-in offline, one block at a time, until the requested number of frames has
 * been written. The play head and non-realtime mode are set before prepareToPlay so the plug-in
 * sees both from the start. Each block copies the source's stereo into the plug-in's main input
 * and times only the processBlock call, in CPU and wall time. The main output is then folded to
 * stereo and the latency frames are dropped. Peak and non-finite counts are gathered before the
 * writer gets the block. The play head is a local, so it is detached before returning.
 */
#include "tools/render/OfflineRenderer.h"

#include "tools/render/ProgressLine.h"
#include "tools/render/RenderError.h"
#include "tools/render/RenderPlayHead.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
// Process-wide CPU time, so work the plug-in does on its own threads is counted too.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Feeds the plug-in's main input from a stereo source: a mono input gets the mid signal.
void fillMainInput (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& stereo, int mainInputs, int frames)
{
    // Clearing first leaves every channel beyond the main input silent: side-chains, extra buses
    // and output-only channels.
    block.clear();
    if (mainInputs >= 2)
    {
        block.copyFrom (0, 0, stereo, 0, 0, frames);
        block.copyFrom (1, 0, stereo, 1, 0, frames);
    }
    else if (mainInputs == 1)
    {
        // Mono gets the mid signal, 0.5·L + 0.5·R: L = 1 and R = 0 give 0.5.
        block.copyFrom (0, 0, stereo.getReadPointer (0), frames, 0.5f);
        block.addFrom (0, 0, stereo.getReadPointer (1), frames, 0.5f);
    }
}
} // namespace

OfflineRenderer::OfflineRenderer (juce::AudioProcessor& pluginToRender, const Settings& renderSettings)
    : plugin (pluginToRender), settings (renderSettings)
{
}

RenderStats OfflineRenderer::render (juce::AudioSource& source, juce::AudioFormatWriter& writer)
{
    const int blockSize = settings.blockSize;
    RenderPlayHead playHead (settings.sampleRate, settings.bpm);
    plugin.setPlayHead (&playHead);
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (settings.sampleRate, blockSize);
    source.prepareToPlay (blockSize, settings.sampleRate);

    // A plug-in that reports latency is run that much longer and its first samples dropped, so
    // the output lines up with the input as it does in a host with delay compensation.
    const juce::int64 latency = std::max (0, plugin.getLatencySamples());
    // With 64 samples of latency and 48000 frames requested, 48064 frames are processed and the
    // first 64 are dropped.
    const juce::int64 framesToProcess = settings.totalFrames + latency;

    const int mainInputs = plugin.getMainBusNumInputChannels();
    const int mainOutputs = plugin.getMainBusNumOutputChannels();
    // processBlock uses one buffer for both input and output, so it needs the larger of the two
    // channel counts.
    const int bufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    if (mainOutputs < 1)
        throw RenderError ("the plug-in has no main output");

    juce::AudioBuffer<float> pluginBuffer (bufferChannels, blockSize);
    juce::AudioBuffer<float> sourceBuffer (2, blockSize);
    juce::AudioBuffer<float> outputBuffer (2, blockSize);
    juce::MidiBuffer midi;

    RenderStats stats;
    stats.sampleRate = settings.sampleRate;
    ProgressLine progress (settings.showProgress, (double) settings.totalFrames / settings.sampleRate);

    juce::int64 processed = 0;
    juce::int64 latencyToSkip = latency;
    while (processed < framesToProcess)
    {
        // The last block is shorter: 48064 frames in blocks of 512 make 93 full blocks and a final
        // one of 448.
        const int frames = (int) std::min<juce::int64> (blockSize, framesToProcess - processed);

        sourceBuffer.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&sourceBuffer, 0, frames));

        // A view on pluginBuffer's memory with no allocation, sized to this block so the plug-in
        // sees the true length of a short last block.
        juce::AudioBuffer<float> block (pluginBuffer.getArrayOfWritePointers(), bufferChannels, frames);
        fillMainInput (block, sourceBuffer, mainInputs, frames);
        // The position counts the latency frames as well, since it follows what the plug-in has
        // processed rather than what has been written.
        playHead.setSamplePosition (processed);
        midi.clear();

        const auto wallBefore = std::chrono::steady_clock::now();
        const double cpuBefore = processCpuSeconds();
        plugin.processBlock (block, midi);
        stats.pluginCpuSeconds += processCpuSeconds() - cpuBefore;
        stats.pluginWallSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        processed += frames;

        outputBuffer.copyFrom (0, 0, block, 0, 0, frames);
        // A mono main output is copied to both channels.
        outputBuffer.copyFrom (1, 0, block, mainOutputs >= 2 ? 1 : 0, 0, frames);

        // Latency can span several blocks: 600 samples with blocks of 512 drop the whole first
        // block (keep 0) and then 88 of the second (keep 424).
        const int skip = (int) std::min<juce::int64> (latencyToSkip, frames);
        latencyToSkip -= skip;
        const int keep = frames - skip;
        if (keep <= 0)
            continue;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = outputBuffer.getReadPointer (channel, skip);
            for (int i = 0; i < keep; ++i)
            {
                // Non-finite samples are counted but left out of the peak, and they are still
                // written as they are.
                if (! std::isfinite (samples[i]))
                    ++stats.nonFiniteSamples;
                else
                    stats.peak = std::max (stats.peak, std::abs (samples[i]));
            }
        }

        if (! writer.writeFromAudioSampleBuffer (outputBuffer, skip, keep))
            throw RenderError ("cannot write the output file (disk full?)");
        stats.frames += keep;
        progress.update ((double) stats.frames / settings.sampleRate);
    }

    // Source and plug-in are released, then the play head is detached because it is a local that
    // ends with this call.
    progress.finish();
    source.releaseResources();
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return stats;
}
