#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orv::test;

// Every host parameter at the top of its range, a minute of loud noise at 48 kHz: the output stays
// finite, below a fixed ceiling, and stops growing. "bypass" stays off (at its maximum the output
// would be the input) and "freeze" comes on only for the last ten seconds (frozen from the start
// the reverb would hear nothing). With "eqbypass" at its maximum the band settings are not heard;
// the second case also takes the gate and the ducking, which hold the reverb down, out again.
TEST (ExtremeSettings, EveryParameterAtItsMaximumStaysFiniteAndBoundedForAMinute)
{
    constexpr int kBlock = 512;
    constexpr int kBlocksPerSecond = 48000 / kBlock;
    constexpr int kSeconds = 60;
    constexpr int kFreezeFrom = 50;
    constexpr float kInputPeak = 0.5f;
    constexpr float kCeiling = 64.0f; // +36 dB over full scale: far above any sane level, far below a runaway

    const struct
    {
        const char* name;
        bool dynamicsOff;
    } cases[] = { { "all at maximum", false }, { "all at maximum but gate and ducking", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvCore core;
        configure (core, 48000, kBlock);
        for (auto* parameter : core.getParameters())
            parameter->setValueNotifyingHost (1.0f);
        setParameter (core, "bypass", 0.0f);
        setParameter (core, "freeze", 0.0f);
        if (c.dynamicsOff)
        {
            setParameter (core, "gate", 0.0f);
            setParameter (core, "ducking", 0.0f);
        }

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::Random random (17);
        juce::MidiBuffer midi;
        std::vector<double> secondRms;
        float peak = 0.0f;
        long nonFinite = 0;

        for (int second = 0; second < kSeconds; ++second)
        {
            if (second == kFreezeFrom)
                setParameter (core, "freeze", 1.0f);

            double energy = 0.0;
            for (int block = 0; block < kBlocksPerSecond; ++block)
            {
                fillNoise (buffer, random, kInputPeak);
                core.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (const float s : juce::Span (buffer.getReadPointer (ch), (size_t) kBlock))
                    {
                        if (! std::isfinite (s))
                            ++nonFinite;
                        else
                        {
                            peak = std::max (peak, std::abs (s));
                            energy += (double) s * s;
                        }
                    }
            }
            secondRms.push_back (std::sqrt (energy / (2.0 * kBlocksPerSecond * kBlock)));
        }

        EXPECT_EQ (nonFinite, 0);
        EXPECT_LT (peak, kCeiling);

        // It sounds, and before the freeze it has settled: the level of seconds 40 to 50 is not
        // far above that of seconds 30 to 40.
        const auto meanRms = [&] (int from, int to) {
            double sum = 0.0;
            for (int s = from; s < to; ++s)
                sum += secondRms[(size_t) s];
            return sum / (to - from);
        };
        EXPECT_GT (meanRms (30, 40), 0.01);
        EXPECT_LT (meanRms (40, 50), 1.5 * meanRms (30, 40));
    }
}
