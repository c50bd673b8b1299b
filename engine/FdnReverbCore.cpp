#include "engine/FdnReverbCore.h"

#include <algorithm>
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

constexpr float kTapStateLeak = 0.999f;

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

struct TapRead
{
    float output; // leaky form, for the output taps
    float loop;   // exact allpass, for the feedback path
};

// Two-tap allpass read before the line's write: a fractional delay of length x (1 - excursion)
// samples. excursion lies in [0, 0.12], so the tap position q is at least 0.88 x 3 - 1 > 0 and a
// cast truncates like floor.
inline TapRead readTwoTap (const float* buffer, int length, int writeIndex, float& state, float& loopState,
                           float excursion) noexcept
{
    const float p = limitToUnit (1.0f - excursion);
    const float q = (float) length * p - 1.0f;
    const int n = (int) q;
    const float frac = q - (float) n;

    int index = writeIndex - n;
    if (index < 0)
        index += length;
    const int previous = index == 0 ? length - 1 : index - 1;

    const float older = buffer[previous];
    const float newer = buffer[index];
    const float c = (1.0f - frac) / (1.0f + frac);

    const float y = older + (newer - state) * c;
    state = kTapStateLeak * y;

    const float yLoop = older + (newer - loopState) * (kTapStateLeak * c);
    loopState = yLoop;

    return { y, yLoop };
}

// The two-tap read on the four lines of a group, one channel. (Running the four reads in SIMD
// lanes measured no faster: the scattered buffer reads dominate, not the arithmetic.)
struct FourTaps
{
    Vector output; // leaky form, for the output taps
    Vector loop;   // exact allpass, for the feedback path
};

template <bool Right>
inline FourTaps readFourTaps (std::array<StereoDelayLine, 4>& lines, const Vector& excursion) noexcept
{
    FourTaps result;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = lines[i];
        const auto tap = Right ? readTwoTap (line.right.data(), line.length, line.writeIndex, line.stateRight, line.loopStateRight, excursion[i])
                               : readTwoTap (line.left.data(), line.length, line.writeIndex, line.stateLeft, line.loopStateLeft, excursion[i]);
        result.output[i] = tap.output;
        result.loop[i] = tap.loop;
    }

    return result;
}

// Both channels of a group: the left tap moves by `excursion` x m, the right one against it.
inline void readGroup (std::array<StereoDelayLine, 4>& lines, std::array<RandomModulator, 4>& modulators,
                       float excursion, float depth, FourTaps& left, FourTaps& right) noexcept
{
    Vector excursionLeft, excursionRight;

    for (size_t i = 0; i < 4; ++i)
    {
        const float m = modulators[i].tick();
        excursionLeft[i] = excursion * m * depth;
        excursionRight[i] = (excursion - excursion * m) * depth;
    }

    left = readFourTaps<false> (lines, excursionLeft);
    right = readFourTaps<true> (lines, excursionRight);
}

inline void multiply (const Matrix& m, const Vector& v, Vector& out) noexcept
{
    ModulatedRotation::multiply (m, v, out);
}

inline int scaledLength (float lengthAt44k, float k) noexcept
{
    return (int) (lengthAt44k * k);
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

void FdnReverbCore::rebuild (float newSampleRate)
{
    sampleRate = newSampleRate;
    loopTrimPerDepth = std::min (1.0f, kLoopTrimPerDepthAt44k * kReferenceRate / std::max (newSampleRate, 1.0f));
    const float k = newSampleRate * ParameterSmoother::kInverseReferenceRate;

    for (size_t i = 0; i < kLinesPerGroup; ++i)
    {
        linesA1[i] = StereoDelayLine (applyPrimeRule (scaledLength (active.delay[i], k)));
        linesA2[i] = StereoDelayLine (scaledLength (active.delay[4 + i], k));
        linesA3[i] = StereoDelayLine (scaledLength (active.delay[8 + i], k));
        linesB1[i] = StereoDelayLine (applyPrimeRule (scaledLength (active.delay[12 + i], k)));
        linesB2[i] = StereoDelayLine (scaledLength (active.delay[16 + i], k));
        linesB3[i] = StereoDelayLine (scaledLength (active.delay[20 + i], k));
        tankLines1[i] = StereoDelayLine (scaledLength (kTankLengths[i], k));
        tankLines2[i] = StereoDelayLine (scaledLength (kTankLengths[4 + i], k));
        tankLines3[i] = StereoDelayLine (scaledLength (kTankLengths[8 + i], k));
        tankLines4[i] = StereoDelayLine (scaledLength (kTankLengths[12 + i], k));
    }

    // Every modulator draws seeds while it is built and again when its length is set; this order
    // decides which random sequence each one ends up with.
    auto buildGroup = [newSampleRate] (ModulatorArray& group, const std::array<float, 4>& baseLengths)
    {
        for (auto& m : group)
            m = RandomModulator (newSampleRate);

        for (size_t i = 0; i < group.size(); ++i)
            group[i].setBaseLength (baseLengths[i]);
    };

    buildGroup (modA1, kModA1Lengths);
    buildGroup (modA3, kModA3Lengths);
    buildGroup (modB1, kModB1Lengths);
    buildGroup (modB3, kModB3Lengths);
    buildGroup (modTank, kModTankLengths);

    for (auto& m : rotationModsL)
        m = RandomModulator (newSampleRate);

    for (auto& m : rotationModsR)
        m = RandomModulator (newSampleRate);

    for (size_t i = 0; i < kLinesPerGroup; ++i)
    {
        rotationModsL[i].setBaseLength (kRotationLeftLengths[i]);
        rotationModsR[i].setBaseLength (kRotationRightLengths[i]);
    }

    clear();
}

void FdnReverbCore::clear() noexcept
{
    feedAL.fill (0.0f);
    feedAR.fill (0.0f);
    feedBL.fill (0.0f);
    feedBR.fill (0.0f);

    for (auto* group : { &linesA1, &linesA2, &linesA3, &linesB1, &linesB2, &linesB3,
                         &tankLines1, &tankLines2, &tankLines3, &tankLines4 })
        for (auto& line : *group)
            line.clear();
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
void FdnReverbCore::processSample (float& left, float& right, float size, float modulationDepth)
{
    if (rebuildPending.load (std::memory_order_acquire) && takePendingSetting())
        rebuild (sampleRate);

    updateDiffusion (size);

    const float depth = limitToUnit (modulationDepth);
    const float inL = left;
    const float inR = right;
    const float g = diffusion * getLoopTrim (depth);
    Vector accL {}, accR {};

    FourTaps tapsL, tapsR;

    // Stage A1: modulated reads, input plus network A's feedback written behind them.
    readGroup (linesA1, modA1, kStage1TapExcursion, depth, tapsL, tapsR);

    for (size_t i = 0; i < 4; ++i)
    {
        linesA1[i].write (g * feedAL[i] + inL * active.input[i], g * feedAR[i] + inR * active.input[i]);
        lineOutL[i] = tapsL.loop[i];
        lineOutR[i] = tapsR.loop[i];
        accL[i] += tapsL.output[i] * active.output1[i];
        accR[i] += tapsR.output[i] * active.output1[i];
    }

    multiply (M1, lineOutL, feedAL);
    multiply (M0, lineOutR, feedAR);

    // Stage A2: plain delays of exactly their length.
    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = linesA2[i];
        line.write (feedAL[i], feedAR[i]);
        lineOutL[i] = line.left[(size_t) line.writeIndex];
        lineOutR[i] = line.right[(size_t) line.writeIndex];
    }

    for (size_t i = 2; i < 4; ++i)
    {
        accL[i] += lineOutL[i] * active.output2[i];
        accR[i] += lineOutR[i] * active.output2[i];
    }

    {
        const float rL0 = rotationModsL[0].tick();
        const float rL1 = rotationModsL[1].tick();
        const float rR0 = rotationModsR[0].tick();
        const float rR1 = rotationModsR[1].tick();
        modulatedRotation (kRotationA0 * rL0, kRotationA1 * rL1, kRotationA0 * rR0, kRotationA1 * rR1,
                           M0, M1, lineOutL, lineOutR, feedAL, feedAR);
    }

    // Stage A3: modulated reads of the rotated mix.
    readGroup (linesA3, modA3, kStage3TapExcursion, depth, tapsL, tapsR);

    for (size_t i = 0; i < 4; ++i)
    {
        linesA3[i].write (feedAL[i], feedAR[i]);
        lineOutL[i] = tapsL.loop[i];
        lineOutR[i] = tapsR.loop[i];

        if (i < 2)
        {
            accL[i] += tapsL.output[i] * active.output2[i];
            accR[i] += tapsR.output[i] * active.output2[i];
        }
    }

    // Network A's feedback into A1 for the next sample.
    multiply (M5, lineOutL, feedAL);
    multiply (M6, lineOutR, feedAR);

    // Stage B1.
    readGroup (linesB1, modB1, kStage1TapExcursion, depth, tapsL, tapsR);

    for (size_t i = 0; i < 4; ++i)
    {
        linesB1[i].write (g * feedBL[i] + inL * active.input[4 + i], g * feedBR[i] + inR * active.input[4 + i]);
        lineOutL[i] = tapsL.loop[i];
        lineOutR[i] = tapsR.loop[i];
        accL[i] += tapsL.output[i] * active.output1[4 + i];
        accR[i] += tapsR.output[i] * active.output1[4 + i];
    }

    {
        const float rL2 = rotationModsL[2].tick();
        const float rL3 = rotationModsL[3].tick();
        const float rR2 = rotationModsR[2].tick();
        const float rR3 = rotationModsR[3].tick();
        modulatedRotation (kRotationB0 * rL2, kRotationB1 * rL3, kRotationB0 * rR2, kRotationB1 * rR3,
                           M5, M6, lineOutL, lineOutR, feedBL, feedBR);
    }

    // Stage B2.
    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = linesB2[i];
        line.write (feedBL[i], feedBR[i]);
        lineOutL[i] = line.left[(size_t) line.writeIndex];
        lineOutR[i] = line.right[(size_t) line.writeIndex];
    }

    for (size_t i = 2; i < 4; ++i)
    {
        accL[i] += lineOutL[i] * active.output2[4 + i];
        accR[i] += lineOutR[i] * active.output2[4 + i];
    }

    multiply (M6, lineOutL, feedBL);
    multiply (M5, lineOutR, feedBR);

    // Stage B3.
    readGroup (linesB3, modB3, kStage3TapExcursion, depth, tapsL, tapsR);

    for (size_t i = 0; i < 4; ++i)
    {
        linesB3[i].write (feedBL[i], feedBR[i]);
        lineOutL[i] = tapsL.loop[i];
        lineOutR[i] = tapsR.loop[i];

        if (i < 2)
        {
            accL[i] += tapsL.output[i] * active.output2[4 + i];
            accR[i] += tapsR.output[i] * active.output2[4 + i];
        }
    }

    // Network B's feedback into B1 for the next sample.
    multiply (M2, lineOutL, feedBL);
    multiply (M3, lineOutR, feedBR);

    left = accL[0] + accL[1] + accL[2] + accL[3];
    right = accR[0] + accR[1] + accR[2] + accR[3];
}

//==============================================================================
void FdnReverbCore::processSecondTank (float& left, float& right, float amount, float modulationDepth) noexcept
{
    updateDiffusion (amount);

    const float x = limitToUnit (amount);
    const float depthScale = 0.9f * limitToUnit (modulationDepth) + 0.1f;
    const float inL = left;
    const float inR = right;

    // Stage 1: feedback delays, read N - 1 samples behind the write.
    const float g1 = kTankFeedback * diffusion;
    float s1L = 0.0f, s1R = 0.0f;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = tankLines1[i];
        line.write (inL + g1 * feedAL[i], inR + g1 * feedAR[i]);
        lineOutL[i] = line.left[(size_t) line.writeIndex];
        lineOutR[i] = line.right[(size_t) line.writeIndex];
        s1L += lineOutL[i];
        s1R += lineOutR[i];
    }

    multiply (M3, lineOutL, feedAL);
    multiply (M4, lineOutR, feedAR);

    // Stage 2: Schroeder allpasses over the full line length.
    const float oneMinusX = 1.0f - x;
    const float g2 = kTankAllpassGain - kTankAllpassGain * oneMinusX * oneMinusX;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = tankLines2[i];
        const auto w = (size_t) line.writeIndex;

        const float pL = line.left[w];
        const float vL = pL * g2 + feedAL[i];
        line.left[w] = vL;
        lineOutL[i] = pL - vL * g2;

        const float pR = line.right[w];
        const float vR = pR * g2 + feedAR[i];
        line.right[w] = vR;
        lineOutR[i] = pR - vR * g2;

        if (++line.writeIndex >= line.length)
            line.writeIndex = 0;
    }

    {
        const float m1 = rotationModsL[0].tick();
        const float m2 = rotationModsL[1].tick();
        const float m3 = rotationModsR[0].tick();
        const float m4 = rotationModsR[1].tick();
        modulatedRotation (kRotationTank0 * m1, kRotationTank1 * m2, kRotationTank0 * m3, kRotationTank1 * m4,
                           M3, M4, lineOutL, lineOutR, feedAL, feedAR);
    }

    // Stage 3: modulated fractional delays; left and right taps move against each other.
    float s3L = 0.0f, s3R = 0.0f;

    FourTaps tapsL, tapsR;
    readGroup (tankLines3, modTank, kTankTapExcursion, depthScale, tapsL, tapsR);

    for (size_t i = 0; i < 4; ++i)
    {
        tankLines3[i].write (feedAL[i], feedAR[i]);
        lineOutL[i] = tapsL.loop[i];
        lineOutR[i] = tapsR.loop[i];
        s3L += tapsL.output[i];
        s3R += tapsR.output[i];
    }

    multiply (M5, lineOutL, feedAL);
    multiply (M6, lineOutR, feedAR);

    // Stage 4: plain delays, then the mix that feeds stage 1 on the next call.
    for (size_t i = 0; i < 4; ++i)
    {
        auto& line = tankLines4[i];
        line.write (feedAL[i], feedAR[i]);
        lineOutL[i] = line.left[(size_t) line.writeIndex];
        lineOutR[i] = line.right[(size_t) line.writeIndex];
    }

    multiply (M6, lineOutL, feedAL);
    multiply (M5, lineOutR, feedAR);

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

void FdnReverbCore::requestRebuild() noexcept
{
    rebuildPending.store (true, std::memory_order_release);
}

bool FdnReverbCore::isRebuildPending() const noexcept
{
    return rebuildPending.load (std::memory_order_acquire);
}

//==============================================================================
int FdnReverbCore::getLineLength (LineGroup group, int index) const noexcept
{
    return lines (group)[(size_t) index].length;
}

const RandomModulator& FdnReverbCore::getModulator (ModulatorGroup group, int index) const noexcept
{
    return modulators (group)[(size_t) index];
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

FdnReverbCore::ModulatorArray& FdnReverbCore::modulators (ModulatorGroup group) noexcept
{
    return const_cast<ModulatorArray&> (std::as_const (*this).modulators (group));
}

const FdnReverbCore::ModulatorArray& FdnReverbCore::modulators (ModulatorGroup group) const noexcept
{
    switch (group)
    {
        case ModulatorGroup::A1: return modA1;
        case ModulatorGroup::A3: return modA3;
        case ModulatorGroup::B1: return modB1;
        case ModulatorGroup::Tank: return modTank;
        case ModulatorGroup::B3: return modB3;
        case ModulatorGroup::RotationLeft: return rotationModsL;
        case ModulatorGroup::RotationRight: return rotationModsR;
    }

    return modA1;
}
