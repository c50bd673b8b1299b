#include "engine/WaveformFeed.h"

#include <gtest/gtest.h>

#include <vector>

// The time scale sets the frame interval trunc((60 zoom + 18) rate / 44100) at once.
TEST (WaveformFeed, TimeZoomSetsTheFrameIntervalAtOnce)
{
    const struct
    {
        float rate, zoom;
        int interval;
        float storedZoom;
    } cases[] = {
        { 44100.0f, 0.0f, 18, 0.0f },
        { 44100.0f, 1.0f, 78, 1.0f },
        { 44100.0f, 0.5f, 48, 0.5f },
        { 48000.0f, 0.5f, 52, 0.5f },   // 48 x 48000 / 44100 = 52.2
        { 96000.0f, 0.25f, 71, 0.25f }, // 33 x 96000 / 44100 = 71.8
        { 44100.0f, -3.0f, 18, 0.0f },  // clamped
        { 44100.0f, 7.0f, 78, 1.0f },
    };
    for (const auto& c : cases)
    {
        WaveformFeed feed;
        feed.prepare (c.rate);
        feed.setTimeZoom (c.zoom);
        EXPECT_EQ (feed.getFrameInterval(), c.interval) << c.rate << " " << c.zoom;
        EXPECT_EQ (feed.zoomX.load(), c.storedZoom);

        // The next frame already comes at the new interval.
        for (int i = 0; i < c.interval - 1; ++i)
            feed.push (0.5f, 0.5f, 0.1f, 0.1f);
        EXPECT_EQ (feed.getNumWaiting(), 0);
        feed.push (0.5f, 0.5f, 0.1f, 0.1f);
        EXPECT_EQ (feed.getNumWaiting(), 1);
    }

    // A prepare keeps the time scale that was set.
    WaveformFeed feed;
    feed.setTimeZoom (1.0f);
    feed.prepare (88200.0f);
    EXPECT_EQ (feed.getFrameInterval(), 156);
}

// At the fastest time scale a late timer tick finds every frame: only a full ring drops frames.
TEST (WaveformFeed, KeepsEveryFrameUntilTheRingIsFull)
{
    WaveformFeed feed;
    feed.prepare (44100.0f);
    feed.setTimeZoom (0.0f);
    std::vector<WaveformFeed::Frame> frames (WaveformFeed::kCapacity);

    // 100 ms at 18 samples per frame: 245 frames waiting.
    for (int i = 0; i < 4410; ++i)
        feed.push (0.25f, 0.5f, (float) i, 0.0f);
    ASSERT_EQ (feed.getNumWaiting(), 245);
    ASSERT_EQ (feed.read (frames.data(), (int) frames.size()), 245);
    for (int f = 0; f < 245; ++f)
        EXPECT_EQ (frames[(size_t) f].outLeft, (float) (18 * f + 17)) << f;

    // Nobody reads for a second: the ring fills and stays full.
    for (int i = 0; i < 44100; ++i)
        feed.push (0.25f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ (feed.getNumWaiting(), WaveformFeed::kCapacity - 1);

    feed.discardWaiting();
    EXPECT_EQ (feed.getNumWaiting(), 0);
}
