#include "engine/WaveformFeed.h"

#include <algorithm>
#include <cmath>

int WaveformFeed::frameIntervalFor (float zoom, float rate) noexcept
{
    return std::max (1, (int) ((zoom * 60.0f + 18.0f) * rate / 44100.0f));
}

void WaveformFeed::setTimeZoom (float newZoomX) noexcept
{
    const auto zoom = std::clamp (newZoomX, 0.0f, 1.0f);
    zoomX = zoom;
    frameInterval = frameIntervalFor (zoom, sampleRate.load());
}

void WaveformFeed::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    frameInterval = frameIntervalFor (zoomX.load(), newSampleRate);
    peakDecay = std::min (1.0f - 100.0f / newSampleRate, 0.99999899f);
}

void WaveformFeed::writeFrame (float outLeft, float outRight) noexcept
{
    // The ring's size is the only bound: at the fastest time scale a 40 ms tick of the view brings
    // about a hundred frames, and a late tick must not lose any. A full ring (no view) drops the
    // frame; an opening view discards what waits.
    if (fifo.getFreeSpace() > 0)
    {
        const auto scope = fifo.write (1);
        auto& frame = frames[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        frame = { inputPeak, wetPeak, outLeft, outRight };
    }
    sampleCounter = 0;
}

void WaveformFeed::discardWaiting() noexcept
{
    fifo.read (fifo.getNumReady());
}

int WaveformFeed::read (Frame* destination, int maximum) noexcept
{
    const auto scope = fifo.read (std::min (maximum, fifo.getNumReady()));
    int n = 0;
    scope.forEach ([&] (int index) { destination[n++] = frames[(size_t) index]; });
    return n;
}
