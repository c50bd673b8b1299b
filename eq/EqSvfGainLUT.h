/*
 * Tabulates, for one section type T, the coefficients g, k, m0, m1 and m2 at 0.5 dB steps between
 * two gains, by running T's setup once per entry. A lookup then interpolates linearly between
 * neighbouring entries. setSampleRate forwards the rate to the internal filter and marks the table
 * unbuilt, so build must run again before lookups mean anything. The vector gets its full capacity
 * in the constructor, and build only overwrites elements.
 */
#pragma once

#include "eq/FastMath.h"
#include "eq/IEqSvfGainLUT.h"

#include <algorithm>
#include <cmath>
#include <vector>

/*  Gain table over a section type T. Sized once at creation (200 entries, enough for any span within
    +-36 dB plus margin) and never grown, so rebuilding it allocates nothing.
*/
template <typename T>
class EqSvfGainLUT : public IEqSvfGainLUT
{
public:
    static constexpr int kCapacity = 200;
    static constexpr double kStepDb = 0.5;

    EqSvfGainLUT() : entries (kCapacity) {}

    void setSampleRate (float sampleRate) override
    {
        filter.setSampleRate (sampleRate);
        invalidate();
    }

    bool isBuilt() const override { return count > 0; }
    void invalidate() override { count = 0; }

    void build (float frequencyHz, float q, int type, float lowestGainDb, float highestGainDb) override
    {
        lowestGain = lowestGainDb;
        highestGain = highestGainDb;
        /* The entry count is 2 x span + 1 (2 being 1 / kStepDb), rounded up and clamped to 1..200.
           For example, -12..+12 dB gives ceil(48) + 1 = 49 entries: -12, -11.5, ..., +12. A span
           over 99.5 dB stops at 200 entries, and highest below lowest gives 1 entry. */
        count = std::clamp (static_cast<int> (std::ceil (2.0 * (highestGain - lowestGain))) + 1, 1, kCapacity);

        for (int i = 0; i < count; ++i)
        {
            const auto gain = static_cast<float> (lowestGain + kStepDb * i);
            /* The gain reaches the filter through its own fields, because setup is passed only
               frequency, Q and type. */
            filter.amplitude = stageAmplitudeFromDb (gain);
            filter.gainDb = gain;
            filter.sqrtAmplitude = fastSqrt (filter.amplitude);
            filter.frequency = frequencyHz;
            filter.q = q;
            filter.type = type;
            filter.setup (frequencyHz, q, type);
            entries[static_cast<size_t> (i)] = { filter.g, filter.k, filter.m0, filter.m1, filter.m2 };
        }
    }

    void lookup (EqSvfGainEntry& out, float gainDb, float offsetDb) const override
    {
        /* The requested gain plus offset is clamped to +-36 dB, not to the built range. Position
           counts 0.5 dB steps from the lowest gain: with lowest -12 and x = 3.3, position is 30.6,
           which blends entries 30 and 31 with w = 0.6. */
        const float x = std::clamp (gainDb + offsetDb, -36.0f, 36.0f);
        const double position = 2.0 * (x - lowestGain);

        if (position <= 0.0)
        {
            out = entries.front();
            return;
        }

        /* Requiring position < count - 1 keeps index + 1 at or below the last built entry. */
        if (position < count - 1)
        {
            const auto index = static_cast<size_t> (position);
            const double w = position - static_cast<double> (index);
            const EqSvfGainEntry& a = entries[index];
            const EqSvfGainEntry& b = entries[index + 1];
            out.g = a.g + (b.g - a.g) * w;
            out.k = a.k + (b.k - a.k) * w;
            out.m0 = a.m0 + (b.m0 - a.m0) * w;
            out.m1 = a.m1 + (b.m1 - a.m1) * w;
            out.m2 = a.m2 + (b.m2 - a.m2) * w;
            return;
        }

        /* Past the top of the table the last built entry is returned; max with 0 keeps the index
           valid while count is 0. */
        out = entries[static_cast<size_t> (std::max (count - 1, 0))];
    }

    int getCount() const noexcept { return count; }
    const EqSvfGainEntry& getEntry (int index) const { return entries[static_cast<size_t> (index)]; }

private:
    std::vector<EqSvfGainEntry> entries;
    T filter;
    int count = 0;
    double lowestGain = 0.0;
    double highestGain = 0.0;
};
