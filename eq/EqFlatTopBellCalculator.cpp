#include "eq/EqFlatTopBellCalculator.h"

#include "eq/EqBandEdges.h"

#include <algorithm>

#include <emmintrin.h>

namespace
{
constexpr float kShelfQ = 0.70710677f;

// The upper shelf fades out over the 5 kHz past Nyquist, so a plateau that reaches beyond it turns into a
// plain high shelf instead of folding back.
constexpr float kUpperShelfFadePerHz = 0.0002f;
constexpr float kMaxUpperShelfHz = 50000.0f;

// Bell Q per slope index: steeper plateaus get narrower correcting bells.
constexpr float kCorrectionQFactor[] = { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };

// sqrt(2.2 / 1.2), as the fast square root gives it.
constexpr float kCounterBellQFactor = 1.3539352f;
} // namespace

EqFlatTopBellCalculator::EqFlatTopBellCalculator (EqSetting& userBand) : band (userBand)
{
    lowerShelfFilter.directGain = true;
    upperShelfFilter.directGain = true;
    centreBellFilter.directGain = true;
    counterBellFilter.directGain = true;

    centreBell.on = true;
    centreBell.setEnabled (true);
    counterBell.on = true;
    counterBell.setEnabled (true);

    lowerShelf.type = EqSetting::highShelf;
    upperShelf.type = EqSetting::highShelf;
    centreBell.type = EqSetting::bell;
    counterBell.type = EqSetting::bell;
}

void EqFlatTopBellCalculator::processStereoSample (float& left, float& right)
{
    const float target = band.gain * band.gainScale;
    const bool stepped = gainSmoother.advance (target);
    float gainDb = stepped ? gainSmoother.current : target;
    gainDb += band.dynamicGainOffset;

    const bool dirty = band.takeDirty();

    lowerShelf.dynamicGainOffset = 0.0f;
    upperShelf.dynamicGainOffset = 0.0f;
    centreBell.dynamicGainOffset = 0.0f;
    counterBell.dynamicGainOffset = 0.0f;

    const bool shelvesMoved = upperShelfFilter.coefficientsChanged || lowerShelfFilter.coefficientsChanged;
    bool recompute = stepped || dirty || band.dynamicEnabled || shelvesMoved;

    // A dynamic band asks again every sample, but with nothing written to the band (that would have
    // raised its dirty flag), no glide and no shelf redesign, only the dynamic offset can have moved
    // the gain; while it has not, both results below still hold.
    if (recompute && ! stepped && ! dirty && ! shelvesMoved && shelvesValid && correctionValid && sameBits (gainDb, lastShelves.gainDb))
        recompute = false;

    // A dynamic band asks for both computations on every sample. Each is a pure function of what
    // it reads, so when none of that changed since the last run, the shelves and bells already hold
    // the result and running it again would only redesign the same coefficients.
    if (recompute)
    {
        const ShelvesKey key { gainDb, band.gain, band.q, band.frequency, band.slope, band.mode,
                               band.on, band.enabled, band.pairedStageQ, sampleRate };

        if (! (shelvesValid && key == lastShelves))
        {
            computeFlatTopShelves (gainDb, band, upperShelf, lowerShelf, sampleRate);
            lastShelves = key;
            shelvesValid = true;
        }
    }

    // The four cascades hand the signal on in double; it is rounded once, at the end.
    __m128d pair = stereoPairOf (left, right);
    upperShelfFilter.processStereoPair (pair);
    lowerShelfFilter.processStereoPair (pair);

    // The correction measures the shelves as they were just redesigned.
    if (recompute)
    {
        const CorrectionKey key { gainDb, band.q, band.frequency, band.slope,
                                  upperShelfFilter.getDesignGeneration(), lowerShelfFilter.getDesignGeneration() };

        if (! (correctionValid && key == lastCorrection))
        {
            computeFlatTopCorrection (gainDb, band, upperShelfFilter, lowerShelfFilter, centreBell, counterBell);
            lastCorrection = key;
            correctionValid = true;
        }
    }

    centreBellFilter.processStereoPair (pair);
    counterBellFilter.processStereoPair (pair);

    storeStereoPair (pair, left, right);
}

void EqFlatTopBellCalculator::updateCoefficients (float gainDb)
{
    shelvesValid = false;
    correctionValid = false;
    computeFlatTopShelves (gainDb, band, upperShelf, lowerShelf, sampleRate);
    upperShelfFilter.setCoefficients (upperShelf.gain * upperShelf.gainScale, upperShelf.frequency, -1.0f);
    lowerShelfFilter.setCoefficients (lowerShelf.gain * lowerShelf.gainScale, lowerShelf.frequency, -1.0f);
    computeFlatTopCorrection (gainDb, band, upperShelfFilter, lowerShelfFilter, centreBell, counterBell);
    centreBellFilter.setCoefficients (centreBell.gain * centreBell.gainScale, band.frequency, -1.0f);
    counterBellFilter.setCoefficients (counterBell.gain * counterBell.gainScale, band.frequency, -1.0f);
}

std::complex<double> EqFlatTopBellCalculator::getResponse (double frequencyHz) const
{
    return counterBellFilter.getResponse (frequencyHz) * centreBellFilter.getResponse (frequencyHz)
         * lowerShelfFilter.getResponse (frequencyHz) * upperShelfFilter.getResponse (frequencyHz);
}

void EqFlatTopBellCalculator::reset()
{
    lowerShelfFilter.reset();
    upperShelfFilter.reset();
    centreBellFilter.reset();
    counterBellFilter.reset();
    gainSmoother.restartFrom (0.0f);
}

void EqFlatTopBellCalculator::setSampleRate (float newSampleRate)
{
    shelvesValid = false;
    correctionValid = false;
    sampleRate = newSampleRate;
    lowerShelfFilter.setSampleRate (newSampleRate);
    upperShelfFilter.setSampleRate (newSampleRate);
    centreBellFilter.setSampleRate (newSampleRate);
    counterBellFilter.setSampleRate (newSampleRate);
    gainSmoother.setSampleRate (newSampleRate);
}

void EqFlatTopBellCalculator::setExternalBuffer (const float* offsetsDb)
{
    lowerShelfFilter.setExternalBuffer (offsetsDb);
    upperShelfFilter.setExternalBuffer (offsetsDb);
    centreBellFilter.setExternalBuffer (offsetsDb);
    counterBellFilter.setExternalBuffer (offsetsDb);
}

void EqFlatTopBellCalculator::computeFlatTopShelves (float gainDb, const EqSetting& band, EqSetting& upper, EqSetting& lower, float sampleRate)
{
    const float plateau = std::clamp (gainDb, EqSetting::kMinGainDb, EqSetting::kMaxGainDb);
    // The shelves are private to the calculator and have no listeners, so they are written silently.
    band.copySettingsSilentlyTo (upper);
    band.copySettingsSilentlyTo (lower);

    const auto edges = EqBandEdges::forBand (band.q, band.frequency);
    const float fade = std::max (1.0f - std::max ((edges.upperHz - 0.5f * sampleRate) * kUpperShelfFadePerHz, 0.0f), 0.0f);

    upper.setGainSilently (-plateau * fade);
    lower.setGainSilently (plateau);
    upper.setQSilently (kShelfQ);
    lower.setQSilently (kShelfQ);
    upper.storeFrequency (std::min (edges.upperHz, kMaxUpperShelfHz));
    lower.storeFrequency (edges.lowerHz);
}

void EqFlatTopBellCalculator::computeFlatTopCorrection (float gainDb,
                                                        const EqSetting& band,
                                                        const Section& upperFilter,
                                                        const Section& lowerFilter,
                                                        EqSetting& centre,
                                                        EqSetting& counter)
{
    const float centreHz = band.frequency;
    const float measured = upperFilter.getMagnitudeForFrequency (centreHz) + lowerFilter.getMagnitudeForFrequency (centreHz);
    const float error = std::clamp (gainDb, EqSetting::kMinGainDb, EqSetting::kMaxGainDb) - measured;

    const int slope = band.slope;
    const float factor = juce::isPositiveAndBelow (slope, 6) ? kCorrectionQFactor[slope] : kCorrectionQFactor[0];
    const float bellQ = factor * band.q;

    float centreGain = 0.0f, counterGain = 0.0f, counterQ = 1.0f;

    if (error != 0.0f)
    {
        centreGain = 2.2f * error;
        counterGain = -1.2f * error;
        counterQ = kCounterBellQFactor * bellQ;
    }

    // Written directly: the correction may exceed the band's gain range.
    centre.gain = centreGain;
    centre.markDirty();
    counter.gain = counterGain;
    counter.markDirty();

    centre.setQSilently (bellQ);
    counter.setQSilently (counterQ);
    centre.setSlopeSilently (slope);
    counter.setSlopeSilently (slope);
    centre.setFrequencySilently (centreHz);
    counter.setFrequencySilently (centreHz);
}
