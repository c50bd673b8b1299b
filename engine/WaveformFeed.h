#pragma once

#include "eq/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

// Frames of the signal for the editor's waveform view, from the audio thread to the editor's timer,
// through a fixed ring: the audio thread never allocates and never waits, and a closed editor only
// makes the ring stop taking frames once it is full. Also holds the view's zoom values, which travel
// with the state.
class WaveformFeed
{
public:
    struct Frame
    {
        float inputPeak = 0.0f;
        float wetPeak = 0.0f;
        float outLeft = 0.0f;
        float outRight = 0.0f;
    };

    static constexpr int kCapacity = 1024;

    void prepare (float sampleRate) noexcept;

    // Audio thread, once per sample.
    void push (float input, float wet, float outLeft, float outRight) noexcept
    {
        ++sampleCounter;
        inputPeak = followPeak (inputPeak, input);
        wetPeak = followPeak (wetPeak, wet);

        if (sampleCounter >= frameInterval.load())
            writeFrame (outLeft, outRight);
    }

    // Editor: copies up to `maximum` waiting frames, oldest first; returns how many.
    int read (Frame* destination, int maximum) noexcept;

    // Editor: drops every waiting frame.
    void discardWaiting() noexcept;

    // The time scale (0..1, clamped): 18 samples per frame at 0 to 78 at 1, at 44.1 kHz. Any thread;
    // the audio thread takes the new interval at its next frame.
    void setTimeZoom (float newZoomX) noexcept;

    static int frameIntervalFor (float zoom, float sampleRate) noexcept;

    int getFrameInterval() const noexcept { return frameInterval.load(); }
    float getSampleRate() const noexcept { return sampleRate.load(); }
    float getPeakDecay() const noexcept { return peakDecay; }
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

    RelaxedAtomic<float> zoomX { 0.5f };
    RelaxedAtomic<float> zoomY { 1.0f };
    RelaxedAtomic<float> zoomStereo { 1.0f };

private:
    juce::AbstractFifo fifo { kCapacity };
    std::array<Frame, kCapacity> frames {};
    float followPeak (float peak, float value) const noexcept
    {
        value = std::abs (value);
        peak = value > peak ? value : peak * peakDecay;
        if (peak < 0.0001f)
            peak = 0.0f;
        return std::min (peak, 1.0f);
    }

    // Once a frame interval: the peaks and this sample's output into the ring.
    void writeFrame (float outLeft, float outRight) noexcept;

    RelaxedAtomic<int> frameInterval { 48 };
    int sampleCounter = 0;
    float inputPeak = 0.0f;
    float wetPeak = 0.0f;
    float peakDecay = 0.9977324f;
    RelaxedAtomic<float> sampleRate { 44100.0f };
};
