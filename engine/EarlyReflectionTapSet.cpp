/*
 * Turns one of two fixed tap tables into rate-scaled taps: each gain is scaled by 0.1 and each
 * time is converted to a whole sample delay. It also sizes a working buffer for the rate and gives
 * the modulator its base length.
 */
#include "engine/EarlyReflectionTapSet.h"

#include "engine/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

namespace
{
struct TableTap
{
    float timeSamplesAt44k;
    float gain;
};

// Tap times in samples at 44.1 kHz and their gains before the overall 0.1 scaling.
constexpr std::array<std::array<TableTap, EarlyReflectionTapSet::kTapCount>, EarlyReflectionTapSet::kVariantCount> kTapTables { {
    { { { 1, 4.8f }, { 51, -7.51f }, { 101, -4.18f }, { 200, -1.58f }, { 291, -0.48f },
        { 372, 0.29f }, { 476, 0.21f }, { 581, 0.43f }, { 627, -0.08f }, { 736, 0.2f },
        { 827, 0.12f }, { 913, 0.08f }, { 998, 0.05f }, { 1089, 0.03f }, { 1180, -0.01f } } },
    { { { 1, 6.1f }, { 10, -2.94f }, { 140, 6.63f }, { 215, -1.05f }, { 279, -2.88f },
        { 365, -0.46f }, { 485, -0.28f }, { 579, -0.68f }, { 668, -0.36f }, { 756, 0.06f },
        { 836, 0.04f }, { 892, -0.09f }, { 1005, 0.02f }, { 1071, 0.01f }, { 1192, -0.02f } } },
} };

constexpr float kTableGainScale = 0.1f;
constexpr float kBufferSeconds = 0.027210884f; // 1200 samples at 44.1 kHz
constexpr float kModulatorBaseLength = 2000.0f;
} // namespace

EarlyReflectionTapSet::EarlyReflectionTapSet (int variantToBuild, float sampleRateHz)
    : variant (variantToBuild == 1 ? 1 : 0),
      sampleRate (sampleRateHz),
      buffer ((size_t) std::max (0, (int) (kBufferSeconds * sampleRateHz)), 0.0f),
      modulator (sampleRateHz)
{
    // The variant is already forced to 0 or 1, so this index stays within the two tables.
    const auto& table = kTapTables[(size_t) variant];

    for (size_t i = 0; i < taps.size(); ++i)
    {
        // For example, -7.51 in the table becomes a gain of -0.751.
        taps[i].gain = table[i].gain * kTableGainScale;
        // Rounded to the nearest sample. At 44.1 kHz the longest table time, 1192, fits inside the
        // buffer's 1200 samples.
        taps[i].delaySamples = (int) std::round (table[i].timeSamplesAt44k * sampleRateHz * ParameterSmoother::kInverseReferenceRate);
    }

    // The base length is set once and is not scaled to the rate the way the taps are.
    modulator.setBaseLength (kModulatorBaseLength);
}
