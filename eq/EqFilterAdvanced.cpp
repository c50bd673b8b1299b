#include "eq/EqFilterAdvanced.h"

#include "eq/EqBandEdges.h"

#include <algorithm>
#include <cmath>

namespace
{
// The edge filters never go past this, whatever the width: beyond it they would only fold at Nyquist.
constexpr float kMaxEdgeHz = 30000.0f;

// Q above the point where the width reaches 0 sharpens the band-pass edges instead.
constexpr float kZeroWidthQ = 6.6875f;
constexpr float kEdgeQPerExtraQ = 0.60037524f;
constexpr float kEdgeBaseQ = 0.707f;

constexpr float kButterworthQ = 0.70710677f;
constexpr float kMinCentreNotchQ = 2.0f;

// dB (as 6 log2) back to a log2 gain, with the same constant as the tilt.
constexpr float kLog2PerDb = 0.1660964f;

// The level correction of the steep band-pass stays within about +-36 dB: a band placed above
// Nyquist reads hundreds of dB down at its centre, and undoing that would blow the output up.
constexpr float kMaxBandPassCorrectionLog2 = 6.0f;
} // namespace

EqFilterAdvanced::EqFilterAdvanced (EqSetting& bandToRun) : band (bandToRun)
{
    highPassCopy.setType (EqSetting::highPass);
    lowPassCopy.setType (EqSetting::lowPass);
    notchCopy.setType (EqSetting::notch);
}

EqFilterAdvanced::Shape EqFilterAdvanced::currentShape() const noexcept
{
    if (band.slope <= 0)
        return Shape::main;

    switch (band.type.load())
    {
        case EqSetting::bandPass: return Shape::steepBandPass;
        case EqSetting::notch: return Shape::steepNotch;
        case EqSetting::bell: return Shape::flatTopBell;
        default: return Shape::main;
    }
}

void EqFilterAdvanced::processSample (float& sample)
{
    float right = 0.0f;
    processStereoSample (sample, right);
}

void EqFilterAdvanced::processStereoSample (float& left, float& right)
{
    if (! (band.enabled && band.on))
    {
        wasActive = false;
        return;
    }

    // A band that comes back on starts from cleared states, whichever shape it runs.
    if (! wasActive)
    {
        wasActive = true;
        reset();
    }

    switch (currentShape())
    {
        case Shape::steepBandPass:
        {
            if (band.takeDirty())
                refreshBandPass();

            lowPassCopy.dynamicGainOffset = band.dynamicGainOffset.load();
            highPassCopy.dynamicGainOffset = band.dynamicGainOffset.load();
            lowPassFilter.processStereoSample (left, right);
            highPassFilter.processStereoSample (left, right);
            left *= bandPassGain;
            right *= bandPassGain;
            break;
        }

        case Shape::steepNotch:
        {
            if (band.takeDirty())
                refreshNotch();

            float highLeft = left, highRight = right;
            float lowLeft = left, lowRight = right;
            highPassFilter.processStereoSample (highLeft, highRight);
            lowPassFilter.processStereoSample (lowLeft, lowRight);
            left = highLeft + lowLeft;
            right = highRight + lowRight;
            notchFilter.processStereoSample (left, right);
            break;
        }

        case Shape::flatTopBell:
            flatTop.processStereoSample (left, right);
            break;

        case Shape::main:
            mainFilter.processStereoSample (left, right);
            break;
    }
}

void EqFilterAdvanced::processStereoRun (float* left, float* right, int count)
{
    // A band that was on before and keeps its main shape hands the run to its cascade; the shape
    // is read once for the run.
    if (band.enabled && band.on && wasActive && currentShape() == Shape::main)
    {
        mainFilter.processStereoRun (left, right, count);
        return;
    }

    for (int i = 0; i < count; ++i)
        processStereoSample (left[i], right[i]);
}

// Nothing calls the block operations yet; running the per-sample path keeps them exact and safe.
void EqFilterAdvanced::processBlock (float* samples, int numSamples)
{
    processBlockStereo (samples, nullptr, numSamples);
}

void EqFilterAdvanced::processBlockStereo (float* left, float* right, int numSamples)
{
    if (left == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        if (right != nullptr)
            processStereoSample (left[i], right[i]);
        else
            processSample (left[i]);
    }
}

void EqFilterAdvanced::setExternalBuffer (const float* offsetsDb)
{
    mainFilter.setExternalBuffer (offsetsDb);
    notchFilter.setExternalBuffer (offsetsDb);
    highPassFilter.setExternalBuffer (offsetsDb);
    lowPassFilter.setExternalBuffer (offsetsDb);
    flatTop.setExternalBuffer (offsetsDb);
}

void EqFilterAdvanced::reset()
{
    mainFilter.reset();
    flatTop.reset();
    notchFilter.reset();
    highPassFilter.reset();
    lowPassFilter.reset();
}

void EqFilterAdvanced::setSampleRate (float sampleRate)
{
    mainFilter.setSampleRate (sampleRate);
    flatTop.setSampleRate (sampleRate);
    notchFilter.setSampleRate (sampleRate);
    highPassFilter.setSampleRate (sampleRate);
    lowPassFilter.setSampleRate (sampleRate);
}

float EqFilterAdvanced::getMagnitudeForFrequency (float frequencyHz) const
{
    switch (currentShape())
    {
        case Shape::steepBandPass:
        {
            const double magnitude = std::abs (highPassFilter.getResponse (frequencyHz) * lowPassFilter.getResponse (frequencyHz));
            return static_cast<float> (6.0 * std::log2 (magnitude * bandPassGain));
        }

        case Shape::steepNotch:
        {
            const double magnitude = std::abs (lowPassFilter.getResponse (frequencyHz) + highPassFilter.getResponse (frequencyHz));
            return static_cast<float> (6.0 * std::log2 (std::max (magnitude, 1.0e-6))) + notchFilter.getMagnitudeForFrequency (frequencyHz);
        }

        case Shape::flatTopBell:
            return static_cast<float> (6.0 * std::log2 (std::abs (flatTop.getResponse (frequencyHz))));

        case Shape::main:
            break;
    }

    return mainFilter.getMagnitudeForFrequency (frequencyHz);
}

void EqFilterAdvanced::updateCoefficients (float gainDb)
{
    switch (currentShape())
    {
        case Shape::steepBandPass:
            refreshBandPass();
            return;

        case Shape::steepNotch:
            refreshNotch();
            lowPassFilter.setCoefficients (0.0f, lowPassCopy.frequency, -1.0f);
            highPassFilter.setCoefficients (0.0f, highPassCopy.frequency, -1.0f);
            notchFilter.setCoefficients (0.0f, notchCopy.frequency, -1.0f);
            return;

        case Shape::flatTopBell:
            flatTop.updateCoefficients (gainDb);
            return;

        case Shape::main:
            mainFilter.setCoefficients (gainDb, band.frequency, -1.0f);
            return;
    }
}

void EqFilterAdvanced::refreshBandPass()
{
    highPassCopy.copyBasicFrom (band);
    lowPassCopy.copyBasicFrom (band);

    // The edges always use the Butterworth stage Q, even after the band has been a steep notch.
    highPassCopy.pairedStageQ = false;
    lowPassCopy.pairedStageQ = false;

    const auto edges = EqBandEdges::forBand (band.q, band.frequency);
    highPassCopy.storeFrequency (edges.lowerHz);
    lowPassCopy.storeFrequency (std::min (edges.upperHz, kMaxEdgeHz));

    const float edgeQ = std::max (band.q - kZeroWidthQ, 0.0f) * kEdgeQPerExtraQ + kEdgeBaseQ;
    highPassCopy.setQ (edgeQ);
    lowPassCopy.setQ (edgeQ);

    lowPassFilter.setCoefficients (0.0f, lowPassCopy.frequency, -1.0f);
    highPassFilter.setCoefficients (0.0f, highPassCopy.frequency, -1.0f);

    const float centreHz = band.frequency;
    const float levelDb = lowPassFilter.getMagnitudeForFrequency (centreHz) + highPassFilter.getMagnitudeForFrequency (centreHz);
    const float correction = std::isnan (levelDb) ? 0.0f : levelDb * -kLog2PerDb;
    bandPassGain = std::exp2 (std::clamp (correction, -kMaxBandPassCorrectionLog2, kMaxBandPassCorrectionLog2));
}

void EqFilterAdvanced::refreshNotch()
{
    highPassCopy.copyBasicFrom (band);
    lowPassCopy.copyBasicFrom (band);
    notchCopy.copyBasicFrom (band);

    // Paired stage Q makes the two edge cascades Linkwitz-Riley, which need an even stage count.
    highPassCopy.pairedStageQ = true;
    highPassCopy.markDirty();
    lowPassCopy.pairedStageQ = true;
    lowPassCopy.markDirty();

    if (highPassCopy.slope == 2)
    {
        highPassCopy.setSlope (3);
        lowPassCopy.setSlope (3);
    }

    highPassCopy.setQ (kButterworthQ);
    lowPassCopy.setQ (kButterworthQ);
    notchCopy.setQ (std::max (band.q.load(), kMinCentreNotchQ));
    notchCopy.setSlope (0);

    const auto edges = EqBandEdges::forBand (band.q, band.frequency);
    highPassCopy.storeFrequency (std::min (edges.upperHz, kMaxEdgeHz));
    lowPassCopy.storeFrequency (edges.lowerHz);
}
