#include "engine/WaveformFeed.h"

#include <cmath>

void WaveformFeed::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    frameInterval = std::max (1, (int) ((intervalZoom * 60.0f + 18.0f) * newSampleRate / 44100.0f));
    peakDecay = std::min (1.0f - 100.0f / newSampleRate, 0.99999899f);
}

void WaveformFeed::push (float input, float wet, float outLeft, float outRight) noexcept
{
    ++sampleCounter;

    const auto follow = [this] (float& peak, float value) {
        value = std::abs (value);
        peak = value > peak ? value : peak * peakDecay;
        if (peak < 0.0001f)
            peak = 0.0f;
        peak = std::min (peak, 1.0f);
    };
    follow (inputPeak, input);
    follow (wetPeak, wet);

    if (sampleCounter < frameInterval)
        return;

    // Frames wait for the view only up to twice the frame interval: a closed editor stops the
    // queue there, and an editor that opens later starts from recent frames.
    if (fifo.getNumReady() <= 2 * frameInterval && fifo.getFreeSpace() > 0)
    {
        const auto scope = fifo.write (1);
        auto& frame = frames[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        frame = { inputPeak, wetPeak, outLeft, outRight };
    }
    sampleCounter = 0;
}

int WaveformFeed::read (Frame* destination, int maximum) noexcept
{
    const auto scope = fifo.read (std::min (maximum, fifo.getNumReady()));
    int n = 0;
    scope.forEach ([&] (int index) { destination[n++] = frames[(size_t) index]; });
    return n;
}
