#include "engine/FdnReverbCore.h"

#include "eq/CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <utility>


namespace
{
using Matrix = FdnReverbCore::Matrix;
using Vector = FdnReverbCore::Vector;

// Orthogonal to single precision (M x M^T = I within 6e-8).
constexpr std::array<Matrix, FdnReverbCore::kMatrixCount> kMixMatrices { {
    { { { 0.3876108f, 0.29210648f, 0.2023612f, -0.85057724f },
        { 0.52784157f, 0.6530638f, 0.18786013f, 0.50950915f },
        { -0.75199455f, 0.56836027f, 0.32648954f, -0.06982393f },
        { 0.07513582f, -0.4063841f, 0.9039707f, 0.10974268f } } },
    { { { 0.8654549f, 0.00764857f, -0.16213088f, -0.47396508f },
        { -0.08061622f, -0.6345205f, 0.6653102f, -0.38502878f },
        { 0.4612564f, 0.16623887f, 0.5871756f, 0.6440745f },
        { 0.178133f, -0.7547781f, -0.43162566f, 0.46073636f } } },
    { { { 0.53465253f, -0.18972133f, -0.817725f, 0.09735686f },
        { 0.49471164f, -0.6228667f, 0.415433f, -0.44126287f },
        { 0.6846212f, 0.57928646f, 0.3460414f, 0.27563813f },
        { 0.02647471f, 0.49037755f, -0.19747558f, -0.8484293f } } },
    { { { -0.82948476f, 0.39135888f, 0.16525505f, -0.3626073f },
        { 0.3051152f, -0.26871517f, 0.22485206f, -0.8855159f },
        { 0.4198504f, 0.8411344f, -0.2872884f, -0.18353169f },
        { 0.20636234f, 0.25908154f, 0.91629565f, 0.22515248f } } },
    { { { -0.39757597f, -0.48742923f, -0.74925786f, 0.20726493f },
        { 0.00965496f, 0.51050586f, -0.5254912f, -0.68055093f },
        { -0.7515407f, 0.5643032f, 0.12016171f, 0.31985867f },
        { -0.5263333f, -0.4282036f, 0.38475034f, -0.62576526f } } },
    { { { -0.17048848f, -0.08838752f, -0.9028513f, -0.3846829f },
        { -0.88245845f, 0.31795448f, 0.24148148f, -0.24871412f },
        { 0.29116857f, -0.13909751f, 0.3357006f, -0.88497335f },
        { 0.32775235f, 0.9336726f, -0.11769199f, -0.0835614f } } },
    { { { 0.17828372f, 0.68963015f, -0.5854961f, -0.38706517f },
        { 0.9792872f, -0.07840052f, 0.1028585f, 0.15578862f },
        { 0.06762757f, -0.71900487f, -0.54310495f, -0.4283638f },
        { 0.0681031f, 0.03599456f, 0.5930021f, -0.8015079f } } },
} };

const Matrix& M0 = kMixMatrices[0];
const Matrix& M1 = kMixMatrices[1];
const Matrix& M2 = kMixMatrices[2];
const Matrix& M3 = kMixMatrices[3];
const Matrix& M4 = kMixMatrices[4];
const Matrix& M5 = kMixMatrices[5];
const Matrix& M6 = kMixMatrices[6];

constexpr std::array<float, 16> kTankLengths { 1187, 854, 76, 631,
                                               1465, 1605, 310, 1433,
                                               1978, 2278, 871, 2629,
                                               2100, 3850, 2350, 3230 };

// Modulator time scales in samples at 44.1 kHz, four per group.
constexpr std::array<float, 4> kModA1Lengths { 41, 61, 55, 75 };
constexpr std::array<float, 4> kModA3Lengths { 88126, 87, 88140, 91 };
constexpr std::array<float, 4> kModB1Lengths { 861, 10041, 10175, 455 };
constexpr std::array<float, 4> kModTankLengths { 1426, 12817, 1397, 14211 };
constexpr std::array<float, 4> kModB3Lengths { 136, 88, 140, 92 };
constexpr std::array<float, 4> kRotationLeftLengths { 170012, 8781877, 2370001, 1172008 };
constexpr std::array<float, 4> kRotationRightLengths { 170014, 8721879, 2320020, 1177004 };

// How far the modulated taps may move, as a fraction of the line length.
constexpr float kStage1TapExcursion = 0.04f;
constexpr float kStage3TapExcursion = 0.03f;
constexpr float kTankTapExcursion = 0.12f;

// The two-tap read is a first-order allpass interpolator whose recursion leaks (state = 0.999 y)
// so its pole stays off the unit circle at frac 0. That leak lifts the read's gain a little above 1
// over most of the band, and with two such reads in each loop a frozen tail would grow by a few dB
// a minute. So each read runs twice from the same taps: the leaky form feeds the output taps, and
// an exact allpass (both coefficients 0.999 c, gain 1 at every frequency) feeds the loop.
//
// Moving the taps still pumps a little energy into the loop, in proportion to the modulation
// depth and, measured per loop trip, inversely to the sample rate (about 3 dB a minute at full
// depth and full diffusion at 44.1 kHz). The loop trim takes that back, so from 44.1 kHz up a
// frozen tail neither grows nor fades by more than a fraction of a dB a minute at any depth;
// below 44.1 kHz it fades a little faster.
constexpr float kLoopTrimMargin = 1.0e-5f;
constexpr float kLoopTrimPerDepthAt44k = 4.5e-4f;

// Rotation speeds (turns per unit of modulator value) of the two networks and the tank.
constexpr float kRotationA0 = 3.4f, kRotationA1 = -1.6f;
constexpr float kRotationB0 = 3.2f, kRotationB1 = -0.8f;
constexpr float kRotationTank0 = 0.8f, kRotationTank1 = -0.6f;

constexpr float kTankFeedback = 0.999f;
constexpr float kTankAllpassGain = 0.68f;
constexpr float kTankStage1OutputGain = 0.1f;

inline float limitToUnit (float x) noexcept
{
    // NaN falls to 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

using FdnSimd::Float4;

const FdnSimd::Columns C0 = FdnSimd::columnsOf (M0);
const FdnSimd::Columns C1 = FdnSimd::columnsOf (M1);
const FdnSimd::Columns C2 = FdnSimd::columnsOf (M2);
const FdnSimd::Columns C3 = FdnSimd::columnsOf (M3);
const FdnSimd::Columns C4 = FdnSimd::columnsOf (M4);
const FdnSimd::Columns C5 = FdnSimd::columnsOf (M5);
const FdnSimd::Columns C6 = FdnSimd::columnsOf (M6);

using Taps = FdnLineGroup::Taps;

// Both channels of a group: the left tap moves by `excursion` x m (m from the group's modulators,
// ticked), the right one against it. Forced inline: five groups a sample would otherwise each pay
// a call and reload the core's state.
[[gnu::always_inline]] inline void readGroup (FdnLineGroup& lines, Float4 m, float excursion, float depth, Taps& left,
                                              Taps& right) noexcept
{
    const Float4 e = FdnSimd::broadcast (excursion);
    const Float4 d = FdnSimd::broadcast (depth);
    const Float4 em = _mm_mul_ps (e, m);

    left = lines.readTwoTap<false> (_mm_mul_ps (em, d));
    right = lines.readTwoTap<true> (_mm_mul_ps (_mm_sub_ps (e, em), d));
}

// The angles of one rotation in turns: speeds (s0, s1) on two left and two right modulators (m,
// ticked).
inline Float4 rotationAngles (float s0, float s1, Float4 m) noexcept
{
    return _mm_mul_ps (_mm_setr_ps (s0, s1, s0, s1), m);
}

inline int scaledLength (float lengthAt44k, float k) noexcept
{
    return (int) (lengthAt44k * k);
}

// The matrix pairs of the eight-lane build, left channel's first.
const FdnSimdWide::Columns C0C1 = FdnSimdWide::columnsOf (M0, M1);
const FdnSimdWide::Columns C1C0 = FdnSimdWide::columnsOf (M1, M0);
const FdnSimdWide::Columns C2C3 = FdnSimdWide::columnsOf (M2, M3);
const FdnSimdWide::Columns C3C4 = FdnSimdWide::columnsOf (M3, M4);
const FdnSimdWide::Columns C5C6 = FdnSimdWide::columnsOf (M5, M6);
const FdnSimdWide::Columns C6C5 = FdnSimdWide::columnsOf (M6, M5);

/** readGroup with both channels' reads in one. */
[[gnu::target ("avx2"), gnu::always_inline]] inline FdnLineGroup::WideTaps readGroupWide (FdnLineGroup& lines, Float4 m,
                                                                                       float excursion, float depth) noexcept
{
    const Float4 e = FdnSimd::broadcast (excursion);
    const Float4 em = _mm_mul_ps (e, m);

    return lines.readTwoTapWide (_mm256_mul_ps (FdnSimdWide::join (em, _mm_sub_ps (e, em)), FdnSimdWide::broadcast (depth)));
}

/** readGroupWide on two groups at once, their modulators (a pair, the first group's in lanes 0-3)
    ticked together. */
[[gnu::target ("avx2"), gnu::always_inline]] inline void readGroupPairWide (FdnLineGroup& firstLines, float firstExcursion,
                                                                         FdnLineGroup& secondLines, float secondExcursion,
                                                                         RandomModulatorPair& modulators, float depth,
                                                                         FdnLineGroup::WideTaps& first, FdnLineGroup::WideTaps& second) noexcept
{
    using namespace FdnSimdWide;

    const Float8 m = modulators.tickEight();
    const Float8 e = join (FdnSimd::broadcast (firstExcursion), FdnSimd::broadcast (secondExcursion));
    const Float8 em = _mm256_mul_ps (e, m);
    const Float8 against = _mm256_sub_ps (e, em);
    const Float8 d = broadcast (depth);

    first = firstLines.readTwoTapWide (_mm256_mul_ps (_mm256_permute2f128_ps (em, against, 0x20), d));
    second = secondLines.readTwoTapWide (_mm256_mul_ps (_mm256_permute2f128_ps (em, against, 0x31), d));
}
} // namespace

//==============================================================================
FdnReverbCore::FdnReverbCore()
    : active (valuesOf (CustomReverbSetting::getDefault())),
      setting (CustomReverbSetting::getDefault())
{
    prepare (kReferenceRate);
}

FdnReverbCore::NetworkValues FdnReverbCore::valuesOf (const CustomReverbSetting& s) noexcept
{
    NetworkValues v;
    std::copy (std::begin (s.delay), std::end (s.delay), v.delay);
    std::copy (std::begin (s.input), std::end (s.input), v.input);
    std::copy (std::begin (s.output1), std::end (s.output1), v.output1);
    std::copy (std::begin (s.output2), std::end (s.output2), v.output2);
    return v;
}

void FdnReverbCore::prepare (float newSampleRate)
{
    takePendingSetting();
    rebuild (newSampleRate);
}

FdnReverbCore::Taken FdnReverbCore::takePendingRebuild() noexcept
{
    rebuildPending.exchange (false, std::memory_order_acquire);

    const juce::SpinLock::ScopedTryLockType lock (settingLock);

    if (! lock.isLocked())
    {
        rebuildPending.store (true, std::memory_order_release);
        return Taken::nothing;
    }

    auto& prepared = preparedLines;

    if (prepared == nullptr || prepared->sampleRate != sampleRate)
    {
        active = valuesOf (setting);
        return Taken::buildHere;
    }

    active = prepared->values;
    linesA1.swap (prepared->a1);
    linesA2.swap (prepared->a2);
    linesA3.swap (prepared->a3);
    linesB1.swap (prepared->b1);
    linesB2.swap (prepared->b2);
    linesB3.swap (prepared->b3);

    // The old lines now sit in the prepared set; it moves aside for a writer to free. A set
    // already waiting there changes places with it, marked so nothing takes it for new lines.
    std::swap (prepared, retiredLines);
    if (prepared != nullptr)
        prepared->sampleRate = 0.0f;

    return Taken::swappedIn;
}

bool FdnReverbCore::takePendingSetting() noexcept
{
    rebuildPending.exchange (false, std::memory_order_acquire);

    const juce::SpinLock::ScopedTryLockType lock (settingLock);

    if (! lock.isLocked())
    {
        // A writer is storing a newer setting right now; its flag will follow, but make sure.
        rebuildPending.store (true, std::memory_order_release);
        return false;
    }

    active = valuesOf (setting);
    return true;
}

namespace
{
void buildGroup (FdnLineGroup& group, const float* lengthsAt44k, float k, bool prime)
{
    std::array<int, FdnReverbCore::kLinesPerGroup> lengths {};

    for (size_t i = 0; i < FdnReverbCore::kLinesPerGroup; ++i)
    {
        const int n = scaledLength (lengthsAt44k[i], k);
        lengths[i] = prime ? FdnReverbCore::applyPrimeRule (n) : n;
    }

    group.build (lengths);
}
} // namespace

void FdnReverbCore::buildNetworkLines (const NetworkValues& values, float newSampleRate, FdnLineGroup* groups[6])
{
    const float k = newSampleRate * ParameterSmoother::kInverseReferenceRate;

    // The first group of each network has prime lengths.
    for (int g = 0; g < 6; ++g)
        buildGroup (*groups[g], values.delay + 4 * g, k, g == 0 || g == 3);
}

void FdnReverbCore::rebuild (float newSampleRate)
{
    FdnLineGroup* groups[6] = { &linesA1, &linesA2, &linesA3, &linesB1, &linesB2, &linesB3 };
    buildNetworkLines (active, newSampleRate, groups);

    const float k = newSampleRate * ParameterSmoother::kInverseReferenceRate;
    buildGroup (tankLines1, kTankLengths.data(), k, false);
    buildGroup (tankLines2, kTankLengths.data() + 4, k, false);
    buildGroup (tankLines3, kTankLengths.data() + 8, k, false);
    buildGroup (tankLines4, kTankLengths.data() + 12, k, false);

    restartModulators (newSampleRate);
}

void FdnReverbCore::restartModulators (float newSampleRate)
{
    sampleRate = newSampleRate;
    linesRate.store (newSampleRate, std::memory_order_relaxed);
    loopTrimPerDepth = std::min (1.0f, kLoopTrimPerDepthAt44k * kReferenceRate / std::max (newSampleRate, 1.0f));
    updateGroupGains();

    // Every modulator draws seeds while it is built and again when its length is set; this order
    // decides which random sequence each one ends up with.
    using ModulatorArray = std::array<RandomModulator, kLinesPerGroup>;

    auto buildGroup = [newSampleRate] (auto& lanes, int first, const std::array<float, 4>& baseLengths)
    {
        ModulatorArray group;

        for (auto& m : group)
            m = RandomModulator (newSampleRate);

        for (size_t i = 0; i < group.size(); ++i)
            group[i].setBaseLength (baseLengths[i]);

        lanes.assign (group, first);
    };

    buildGroup (modsA, 0, kModA1Lengths);
    buildGroup (modsA, 4, kModA3Lengths);
    buildGroup (modsB, 0, kModB1Lengths);
    buildGroup (modsB, 4, kModB3Lengths);
    buildGroup (modTank, 0, kModTankLengths);

    ModulatorArray rotationLeft, rotationRight;

    for (auto& m : rotationLeft)
        m = RandomModulator (newSampleRate);

    for (auto& m : rotationRight)
        m = RandomModulator (newSampleRate);

    for (size_t i = 0; i < kLinesPerGroup; ++i)
    {
        rotationLeft[i].setBaseLength (kRotationLeftLengths[i]);
        rotationRight[i].setBaseLength (kRotationRightLengths[i]);
    }

    rotationMods.assign ({ rotationLeft[0], rotationLeft[1], rotationRight[0], rotationRight[1] }, 0);
    rotationMods.assign ({ rotationLeft[2], rotationLeft[3], rotationRight[2], rotationRight[3] }, 4);

    clear();
}

void FdnReverbCore::clear() noexcept
{
    feedA[0] = feedA[1] = feedB[0] = feedB[1] = _mm_setzero_ps();

    for (auto* group : { &linesA1, &linesA2, &linesA3, &linesB1, &linesB2, &linesB3,
                         &tankLines1, &tankLines2, &tankLines3, &tankLines4 })
        group->clear();
}

void FdnReverbCore::updateGroupGains() noexcept
{
    auto gainsOf = [this] (int first)
    {
        const float* o2 = active.output2 + first;
        return GroupGains { _mm_loadu_ps (active.input + first),
                            _mm_loadu_ps (active.output1 + first),
                            _mm_setr_ps (0.0f, 0.0f, o2[2], o2[3]),
                            _mm_setr_ps (o2[0], o2[1], 0.0f, 0.0f) };
    };

    gainsA = gainsOf (0);
    gainsB = gainsOf (4);
}

void FdnReverbCore::updateDiffusion (float size) noexcept
{
    if (size == lastAmount)
        return;

    lastAmount = size;

    // Outside 0..1 the formula would give a feedback gain above 1.
    const float x = limitToUnit (size);
    const float d = 1.0f - (1.0f - x) * (1.0f - x);
    diffusionFeedback = 1.0f - 0.75f * d;
    diffusion = d;
}

//==============================================================================
// The stage outputs that only feed some lanes of the sum (stage 2 adds lanes 2 and 3, stage 3
// lanes 0 and 1) are multiplied by gains that are zero in the other lanes, so every lane adds
// x + 0 there and keeps its value.
void FdnReverbCore::processSample (float& left, float& right, float size, float modulationDepth)
{
    processSpan (&left, &right, &size, 1, modulationDepth);
}

void FdnReverbCore::processSpan (float* left, float* right, const float* sizes, int count, float modulationDepth)
{
    if (rebuildPending.load (std::memory_order_acquire))
    {
        const auto taken = takePendingRebuild();
        if (taken == Taken::swappedIn)
            restartModulators (sampleRate);
        else if (taken == Taken::buildHere)
            rebuild (sampleRate);
    }

    const float depth = limitToUnit (modulationDepth);

    if (CpuFeatures::useFusedKernels())
    {
        processSpanWide (left, right, sizes, count, depth);
        return;
    }

    const float loopTrim = getLoopTrim (depth);

    for (int i = 0; i < count; ++i)
    {
        updateDiffusion (sizes[i]);
        processSampleNarrow (left[i], right[i], depth, loopTrim);
    }
}

void FdnReverbCore::processSampleNarrow (float& left, float& right, float depth, float loopTrim) noexcept
{
    using namespace FdnSimd;

    const Float4 inL = broadcast (left);
    const Float4 inR = broadcast (right);
    const Float4 g = broadcast (diffusion * loopTrim);

    // Every read of this sample comes first. The modulated reads and the rotations depend only on
    // the modulators and on what the lines held before this sample (each group is read before it
    // is written, and the plain delays' oldest samples are not where their writes go), so issued
    // together these long chains (tick, tap position, division, polynomial) overlap, where in
    // stage order each would wait behind the signal path of the stage before it.
    Taps a1L, a1R, a3L, a3R, b1L, b1R, b3L, b3R;
    readGroup (linesA1, modsA.tick<0>(), kStage1TapExcursion, depth, a1L, a1R);
    readGroup (linesA3, modsA.tick<4>(), kStage3TapExcursion, depth, a3L, a3R);
    readGroup (linesB1, modsB.tick<0>(), kStage1TapExcursion, depth, b1L, b1R);
    readGroup (linesB3, modsB.tick<4>(), kStage3TapExcursion, depth, b3L, b3R);

    Float4 a2L, a2R, b2L, b2R;
    linesA2.readOldest (a2L, a2R);
    linesB2.readOldest (b2L, b2R);

    const Rotation rotationA = rotationOf (rotationAngles (kRotationA0, kRotationA1, rotationMods.tick<0>()));
    const Rotation rotationB = rotationOf (rotationAngles (kRotationB0, kRotationB1, rotationMods.tick<4>()));

    // Stage A1: modulated reads, input plus network A's feedback written behind them.
    linesA1.write (_mm_add_ps (_mm_mul_ps (g, feedA[0]), _mm_mul_ps (inL, gainsA.input)),
                   _mm_add_ps (_mm_mul_ps (g, feedA[1]), _mm_mul_ps (inR, gainsA.input)));
    Float4 accL = _mm_mul_ps (a1L.output, gainsA.output1);
    Float4 accR = _mm_mul_ps (a1R.output, gainsA.output1);

    // Stage A2: plain delays of exactly their length.
    linesA2.write (multiply (C1, a1L.loop), multiply (C0, a1R.loop));
    accL = _mm_add_ps (accL, _mm_mul_ps (a2L, gainsA.output2Stage2));
    accR = _mm_add_ps (accR, _mm_mul_ps (a2R, gainsA.output2Stage2));

    // Stage A3: modulated reads of the rotated mix.
    Float4 mixL, mixR;
    modulatedRotation (rotationA, C0, C1, a2L, a2R, mixL, mixR);
    linesA3.write (mixL, mixR);
    accL = _mm_add_ps (accL, _mm_mul_ps (a3L.output, gainsA.output2Stage3));
    accR = _mm_add_ps (accR, _mm_mul_ps (a3R.output, gainsA.output2Stage3));

    // Network A's feedback into A1 for the next sample.
    feedA[0] = multiply (C5, a3L.loop);
    feedA[1] = multiply (C6, a3R.loop);

    // Stage B1.
    linesB1.write (_mm_add_ps (_mm_mul_ps (g, feedB[0]), _mm_mul_ps (inL, gainsB.input)),
                   _mm_add_ps (_mm_mul_ps (g, feedB[1]), _mm_mul_ps (inR, gainsB.input)));
    accL = _mm_add_ps (accL, _mm_mul_ps (b1L.output, gainsB.output1));
    accR = _mm_add_ps (accR, _mm_mul_ps (b1R.output, gainsB.output1));

    // Stage B2.
    modulatedRotation (rotationB, C5, C6, b1L.loop, b1R.loop, mixL, mixR);
    linesB2.write (mixL, mixR);
    accL = _mm_add_ps (accL, _mm_mul_ps (b2L, gainsB.output2Stage2));
    accR = _mm_add_ps (accR, _mm_mul_ps (b2R, gainsB.output2Stage2));

    // Stage B3.
    linesB3.write (multiply (C6, b2L), multiply (C5, b2R));
    accL = _mm_add_ps (accL, _mm_mul_ps (b3L.output, gainsB.output2Stage3));
    accR = _mm_add_ps (accR, _mm_mul_ps (b3R.output, gainsB.output2Stage3));

    // Network B's feedback into B1 for the next sample.
    feedB[0] = multiply (C2, b3L.loop);
    feedB[1] = multiply (C3, b3R.loop);

    left = sumInOrder (accL);
    right = sumInOrder (accR);
}

//==============================================================================
void FdnReverbCore::processSecondTank (float& left, float& right, float amount, float modulationDepth) noexcept
{
    processSecondTankSpan (&left, &right, &amount, 1, modulationDepth);
}

void FdnReverbCore::processSecondTankSpan (float* left, float* right, const float* amounts, int count,
                                           float modulationDepth) noexcept
{
    const float depthScale = 0.9f * limitToUnit (modulationDepth) + 0.1f;

    if (CpuFeatures::useFusedKernels())
    {
        processSecondTankSpanWide (left, right, amounts, count, depthScale);
        return;
    }

    TankGains gains;

    for (int i = 0; i < count; ++i)
        processSecondTankNarrow (left[i], right[i], tankGainsFor (amounts[i], gains), depthScale);
}

const FdnReverbCore::TankGains& FdnReverbCore::tankGainsFor (float amount, TankGains& gains) noexcept
{
    // Worked out again only when the amount moves; the same amount gives the same gains.
    if (std::bit_cast<std::uint32_t> (amount) != std::bit_cast<std::uint32_t> (gains.amount) || ! gains.valid)
    {
        updateDiffusion (amount);
        const float oneMinusX = 1.0f - limitToUnit (amount);
        gains = { amount, kTankFeedback * diffusion, kTankAllpassGain - kTankAllpassGain * oneMinusX * oneMinusX, true };
    }

    return gains;
}

void FdnReverbCore::processSecondTankNarrow (float& left, float& right, const TankGains& gains, float depthScale) noexcept
{
    using namespace FdnSimd;

    const Float4 inL = broadcast (left);
    const Float4 inR = broadcast (right);

    // Reads first, as in processSample: none of them sees this sample's writes.
    Float4 oldest1L, oldest1R, oldest2L, oldest2R, oldest4L, oldest4R;
    tankLines1.readOldest (oldest1L, oldest1R);
    tankLines2.readAtWrite (oldest2L, oldest2R);
    tankLines4.readOldest (oldest4L, oldest4R);

    Taps tapsL, tapsR;
    readGroup (tankLines3, modTank.tick(), kTankTapExcursion, depthScale, tapsL, tapsR);

    const Rotation rotation = rotationOf (rotationAngles (kRotationTank0, kRotationTank1, rotationMods.tick<0>()));

    // Stage 1: feedback delays, read N - 1 samples behind the write.
    const Float4 g1 = broadcast (gains.feedback);
    tankLines1.write (_mm_add_ps (inL, _mm_mul_ps (g1, feedA[0])), _mm_add_ps (inR, _mm_mul_ps (g1, feedA[1])));
    const float s1L = sumInOrder (oldest1L);
    const float s1R = sumInOrder (oldest1R);

    // Stage 2: Schroeder allpasses over the full line length.
    const Float4 g2 = broadcast (gains.allpass);
    Float4 outL, outR;
    {
        const Float4 vL = _mm_add_ps (_mm_mul_ps (oldest2L, g2), multiply (C3, oldest1L));
        const Float4 vR = _mm_add_ps (_mm_mul_ps (oldest2R, g2), multiply (C4, oldest1R));
        tankLines2.write (vL, vR);
        outL = _mm_sub_ps (oldest2L, _mm_mul_ps (vL, g2));
        outR = _mm_sub_ps (oldest2R, _mm_mul_ps (vR, g2));
    }

    // Stage 3: modulated fractional delays; left and right taps move against each other.
    Float4 mixL, mixR;
    modulatedRotation (rotation, C3, C4, outL, outR, mixL, mixR);
    tankLines3.write (mixL, mixR);
    const float s3L = sumInOrder (tapsL.output);
    const float s3R = sumInOrder (tapsR.output);

    // Stage 4: plain delays, then the mix that feeds stage 1 on the next call.
    tankLines4.write (multiply (C5, tapsL.loop), multiply (C6, tapsR.loop));

    feedA[0] = multiply (C6, oldest4L);
    feedA[1] = multiply (C5, oldest4R);

    left = diffusionFeedback * (kTankStage1OutputGain * s1L + s3L);
    right = diffusionFeedback * (kTankStage1OutputGain * s1R + s3R);
}

//==============================================================================
// processSample and processSecondTank stage for stage, with left and right in the two halves of
// one register wherever both channels do the same thing.
void FdnReverbCore::processSpanWide (float* left, float* right, const float* sizes, int count, float depth) noexcept
{
    const float loopTrim = getLoopTrim (depth);

    for (int i = 0; i < count; ++i)
    {
        updateDiffusion (sizes[i]);
        processSampleWide (left[i], right[i], depth, loopTrim);
    }
}

void FdnReverbCore::processSecondTankSpanWide (float* left, float* right, const float* amounts, int count,
                                               float depthScale) noexcept
{
    TankGains gains;

    for (int i = 0; i < count; ++i)
        processSecondTankWide (left[i], right[i], tankGainsFor (amounts[i], gains), depthScale);
}

void FdnReverbCore::processSampleWide (float& left, float& right, float depth, float loopTrim) noexcept
{
    using namespace FdnSimdWide;

    const Float8 in = join (FdnSimd::broadcast (left), FdnSimd::broadcast (right));
    const Float8 g = broadcast (diffusion * loopTrim);

    FdnLineGroup::WideTaps a1, a3, b1, b3;
    readGroupPairWide (linesA1, kStage1TapExcursion, linesA3, kStage3TapExcursion, modsA, depth, a1, a3);
    readGroupPairWide (linesB1, kStage1TapExcursion, linesB3, kStage3TapExcursion, modsB, depth, b1, b3);

    const Float8 a2 = linesA2.readOldestWide();
    const Float8 b2 = linesB2.readOldestWide();

    const Rotations rotations = rotationsOf (_mm256_mul_ps (_mm256_setr_ps (kRotationA0, kRotationA1, kRotationA0, kRotationA1,
                                                                           kRotationB0, kRotationB1, kRotationB0, kRotationB1),
                                                           rotationMods.tickEight()));

    auto* const feedAPair = reinterpret_cast<float*> (feedA);
    auto* const feedBPair = reinterpret_cast<float*> (feedB);

    // Stage A1.
    linesA1.writeWide (_mm256_add_ps (_mm256_mul_ps (g, _mm256_loadu_ps (feedAPair)), _mm256_mul_ps (in, both (gainsA.input))));
    Float8 acc = _mm256_mul_ps (a1.output, both (gainsA.output1));

    // Stage A2.
    linesA2.writeWide (multiply (C1C0, a1.loop));
    acc = _mm256_add_ps (acc, _mm256_mul_ps (a2, both (gainsA.output2Stage2)));

    // Stage A3.
    linesA3.writeWide (modulatedRotation<0> (rotations.c, rotations.s, C0C1, a2));
    acc = _mm256_add_ps (acc, _mm256_mul_ps (a3.output, both (gainsA.output2Stage3)));

    _mm256_storeu_ps (feedAPair, multiply (C5C6, a3.loop));

    // Stage B1.
    linesB1.writeWide (_mm256_add_ps (_mm256_mul_ps (g, _mm256_loadu_ps (feedBPair)), _mm256_mul_ps (in, both (gainsB.input))));
    acc = _mm256_add_ps (acc, _mm256_mul_ps (b1.output, both (gainsB.output1)));

    // Stage B2.
    linesB2.writeWide (modulatedRotation<1> (rotations.c, rotations.s, C5C6, b1.loop));
    acc = _mm256_add_ps (acc, _mm256_mul_ps (b2, both (gainsB.output2Stage2)));

    // Stage B3.
    linesB3.writeWide (multiply (C6C5, b2));
    acc = _mm256_add_ps (acc, _mm256_mul_ps (b3.output, both (gainsB.output2Stage3)));

    _mm256_storeu_ps (feedBPair, multiply (C2C3, b3.loop));

    left = FdnSimd::sumInOrder (leftOf (acc));
    right = FdnSimd::sumInOrder (rightOf (acc));
}

void FdnReverbCore::processSecondTankWide (float& left, float& right, const TankGains& gains, float depthScale) noexcept
{
    using namespace FdnSimdWide;

    const Float8 in = join (FdnSimd::broadcast (left), FdnSimd::broadcast (right));

    const Float8 oldest1 = tankLines1.readOldestWide();
    const Float8 oldest2 = tankLines2.readAtWriteWide();
    const Float8 oldest4 = tankLines4.readOldestWide();

    const auto taps = readGroupWide (tankLines3, modTank.tick(), kTankTapExcursion, depthScale);

    // One rotation only: the four-lane form, its pairs in the low half.
    const FdnSimd::Rotation rotation = FdnSimd::rotationOf (rotationAngles (kRotationTank0, kRotationTank1, rotationMods.tick<0>()));

    auto* const feedPair = reinterpret_cast<float*> (feedA);

    // Stage 1.
    const Float8 g1 = broadcast (gains.feedback);
    tankLines1.writeWide (_mm256_add_ps (in, _mm256_mul_ps (g1, _mm256_loadu_ps (feedPair))));
    const float s1L = FdnSimd::sumInOrder (leftOf (oldest1));
    const float s1R = FdnSimd::sumInOrder (rightOf (oldest1));

    // Stage 2.
    const Float8 g2 = broadcast (gains.allpass);
    const Float8 v = _mm256_add_ps (_mm256_mul_ps (oldest2, g2), multiply (C3C4, oldest1));
    tankLines2.writeWide (v);
    const Float8 out = _mm256_sub_ps (oldest2, _mm256_mul_ps (v, g2));

    // Stage 3.
    tankLines3.writeWide (modulatedRotation<0> (_mm256_castps128_ps256 (rotation.c), _mm256_castps128_ps256 (rotation.s), C3C4, out));
    const float s3L = FdnSimd::sumInOrder (leftOf (taps.output));
    const float s3R = FdnSimd::sumInOrder (rightOf (taps.output));

    // Stage 4.
    tankLines4.writeWide (multiply (C5C6, taps.loop));
    _mm256_storeu_ps (feedPair, multiply (C6C5, oldest4));

    left = diffusionFeedback * (kTankStage1OutputGain * s1L + s3L);
    right = diffusionFeedback * (kTankStage1OutputGain * s1R + s3R);
}

//==============================================================================
CustomReverbSetting FdnReverbCore::getCustomSetting() const
{
    const juce::SpinLock::ScopedLockType lock (settingLock);
    return setting;
}

void FdnReverbCore::setCustomSetting (const CustomReverbSetting& newSetting)
{
    auto checked = newSetting.sanitised();
    const juce::SpinLock::ScopedLockType lock (settingLock);
    std::swap (setting, checked); // the old name is released after the lock, by `checked`
}

void FdnReverbCore::setCustomSettingName (const juce::String& newName)
{
    auto name = newName;
    const juce::SpinLock::ScopedLockType lock (settingLock);
    std::swap (setting.name, name);
}

void FdnReverbCore::requestRebuild()
{
    auto fresh = std::make_unique<PreparedLines>();
    {
        const juce::SpinLock::ScopedLockType lock (settingLock);
        fresh->values = valuesOf (setting);
    }

    fresh->sampleRate = linesRate.load (std::memory_order_relaxed);
    FdnLineGroup* groups[6] = { &fresh->a1, &fresh->a2, &fresh->a3, &fresh->b1, &fresh->b2, &fresh->b3 };
    buildNetworkLines (fresh->values, fresh->sampleRate, groups);

    // Whatever this replaces is freed here, after the lock.
    std::unique_ptr<PreparedLines> replaced, retired;
    {
        const juce::SpinLock::ScopedLockType lock (settingLock);
        replaced = std::move (preparedLines);
        retired = std::move (retiredLines);
        preparedLines = std::move (fresh);
    }

    rebuildPending.store (true, std::memory_order_release);
}

bool FdnReverbCore::isRebuildPending() const noexcept
{
    return rebuildPending.load (std::memory_order_acquire);
}

//==============================================================================
int FdnReverbCore::getLineLength (LineGroup group, int index) const noexcept
{
    return lines (group).getLength (index);
}

RandomModulator FdnReverbCore::getModulator (ModulatorGroup group, int index) const noexcept
{
    switch (group)
    {
        case ModulatorGroup::A1: return modsA.get (index);
        case ModulatorGroup::A3: return modsA.get (4 + index);
        case ModulatorGroup::B1: return modsB.get (index);
        case ModulatorGroup::Tank: return modTank.get (index);
        case ModulatorGroup::B3: return modsB.get (4 + index);
        case ModulatorGroup::RotationLeft: return rotationMods.get (index < 2 ? index : 4 + index - 2);
        case ModulatorGroup::RotationRight: return rotationMods.get (index < 2 ? index + 2 : 4 + index);
    }

    return modsA.get (index);
}

const std::array<FdnReverbCore::Matrix, FdnReverbCore::kMatrixCount>& FdnReverbCore::getMixMatrices() noexcept
{
    return kMixMatrices;
}

const std::array<float, 16>& FdnReverbCore::getTankLengths() noexcept
{
    return kTankLengths;
}

float FdnReverbCore::getLoopTrim (float modulationDepth) const noexcept
{
    return 1.0f - kLoopTrimMargin - loopTrimPerDepth * limitToUnit (modulationDepth);
}

int FdnReverbCore::applyPrimeRule (int n) noexcept
{
    for (;;)
    {
        const int candidate = n == 0 ? 1 : n;
        const float root = std::sqrt ((float) candidate);
        bool divisible = false;

        for (int d = 2; root >= 2.0f && (float) d <= root; ++d)
        {
            if (candidate % d == 0)
            {
                divisible = true;
                break;
            }
        }

        if (! divisible)
            return n;

        ++n;
    }
}

FdnReverbCore::LineArray& FdnReverbCore::lines (LineGroup group) noexcept
{
    return const_cast<LineArray&> (std::as_const (*this).lines (group));
}

const FdnReverbCore::LineArray& FdnReverbCore::lines (LineGroup group) const noexcept
{
    switch (group)
    {
        case LineGroup::A1: return linesA1;
        case LineGroup::A2: return linesA2;
        case LineGroup::A3: return linesA3;
        case LineGroup::B1: return linesB1;
        case LineGroup::B2: return linesB2;
        case LineGroup::B3: return linesB3;
        case LineGroup::Tank1: return tankLines1;
        case LineGroup::Tank2: return tankLines2;
        case LineGroup::Tank3: return tankLines3;
        case LineGroup::Tank4: return tankLines4;
    }

    return linesA1;
}
