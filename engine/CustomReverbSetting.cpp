/*
 * Builds the default setting once and keeps it, maps a flat index from 0 to 47 onto the four value
 * arrays, and repairs or compares settings through that map. sanitise() walks every index, and a
 * non-finite value falls back to the default's value at the same index before clamping.
 */
#include "engine/CustomReverbSetting.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
CustomReverbSetting makeDefaultSetting()
{
    CustomReverbSetting s;
    s.name = "Default";

    constexpr float delays[CustomReverbSetting::kDelayCount] {
        454, 323, 668, 179,       // A1
        651, 1827, 1482, 1012,    // A2
        3910, 988, 1140, 1297,    // A3
        816, 247, 732, 114,       // B1
        868, 1193, 1404, 507,     // B2
        2136, 2371, 329, 2685     // B3
    };
    constexpr float inputs[CustomReverbSetting::kGainCount] { 0.98f, 0.95f, 0.93f, 0.965f, 0.834f, 0.912f, 0.98f, 0.94f };
    constexpr float firstOutputs[CustomReverbSetting::kGainCount] { 0.57f, 0.3f, 0.4f, 0.51f, 0.3f, 0.45f, 0.53f, 0.64f };

    std::copy (std::begin (delays), std::end (delays), s.delay);
    std::copy (std::begin (inputs), std::end (inputs), s.input);
    std::copy (std::begin (firstOutputs), std::end (firstOutputs), s.output1);
    // The default's second output gains are a copy of its input gains, so output2[i] equals
    // input[i] here.
    std::copy (std::begin (inputs), std::end (inputs), s.output2);
    return s;
}
} // namespace

const CustomReverbSetting& CustomReverbSetting::getDefault()
{
    // Built on the first call through a function-local static, whose initialisation C++ runs once
    // even when several threads call at the same time.
    static const CustomReverbSetting defaultSetting = makeDefaultSetting();
    return defaultSetting;
}

float& CustomReverbSetting::value (int index) noexcept
{
    jassert (index >= 0 && index < kValueCount);

    if (index < kDelayCount)
        return delay[index];

    // Each step takes one array's count off the index. Index 30 gives 30 - 24 = 6, so input[6];
    // index 45 gives 21, then 13, then output2[5].
    index -= kDelayCount;

    if (index < kGainCount)
        return input[index];

    index -= kGainCount;

    if (index < kGainCount)
        return output1[index];

    return output2[index - kGainCount];
}

float CustomReverbSetting::value (int index) const noexcept
{
    // The const_cast only reuses the index map for a read; nothing is written through the
    // reference.
    return const_cast<CustomReverbSetting&> (*this).value (index);
}

bool CustomReverbSetting::sanitise() noexcept
{
    const auto& fallback = getDefault();
    bool changed = false;

    for (int i = 0; i < kValueCount; ++i)
    {
        float& v = value (i);
        const bool isDelay = i < kDelayCount;
        const float low = isDelay ? kMinDelaySamples : kMinGain;
        const float high = isDelay ? kMaxDelaySamples : kMaxGain;

        // Infinity counts as non-finite, so a delay of +inf takes the default's delay rather than
        // clamping to 4000; a finite 5000 clamps to 4000.
        float fixed = std::isfinite (v) ? v : fallback.value (i);
        fixed = fixed < low ? low : (fixed > high ? high : fixed);

        // A NaN v never compares equal, so replacing it always reports a change.
        if (fixed != v)
        {
            v = fixed;
            changed = true;
        }
    }

    return changed;
}

CustomReverbSetting CustomReverbSetting::sanitised() const
{
    auto copy = *this;
    copy.sanitise();
    return copy;
}

bool CustomReverbSetting::operator== (const CustomReverbSetting& other) const noexcept
{
    // Settings with the same 48 values but different names are unequal, and a setting holding a
    // NaN is unequal even to itself.
    if (name != other.name)
        return false;

    for (int i = 0; i < kValueCount; ++i)
        if (value (i) != other.value (i))
            return false;

    return true;
}
