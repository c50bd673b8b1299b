#pragma once

#include "eq/EqFilterBase.h"
#include "eq/EqFilterSimple.h"
#include "eq/EqFlatTopBellCalculator.h"
#include "eq/EqSetting.h"
#include "eq/StateVariableFilter.h"
#include "eq/StateVariableFilterMultiChannelVicanek.h"

#include <complex>

/*  The user EQ's band filter. Most bands run on a matched cascade; with a slope above 0 three shapes
    get their own structure:
    - a bell becomes a flat-top bell (EqFlatTopBellCalculator);
    - a band-pass becomes a high-pass and a low-pass cascade at the band's edges, levelled to 0 dB at
      the centre;
    - a notch becomes the sum of a low-pass below and a high-pass above the band (Linkwitz-Riley pairs,
      so they sum flat outside it), followed by a narrow notch at the centre.
    The graphic EQ builds its own instances to draw each band's curve.
*/
class EqFilterAdvanced final : public EqFilterBase
{
public:
    explicit EqFilterAdvanced (EqSetting& bandToRun);

    void processSample (float& sample) override;
    void processStereoSample (float& left, float& right) override;
    /** processStereoSample on `count` samples in turn, in place (see EqFilterSimple::processStereoRun). */
    void processStereoRun (float* left, float* right, int count);
    void processBlock (float* samples, int numSamples) override;
    void processBlockStereo (float* left, float* right, int numSamples) override;
    void setExternalBuffer (const float* offsetsDb) override;
    void reset() override;
    void setSampleRate (float sampleRate) override;
    float getMagnitudeForFrequency (float frequencyHz) const override;
    void updateCoefficients (float gainDb) override;

    float getBandPassGain() const noexcept { return bandPassGain; }
    const EqSetting& getNotchCopy() const noexcept { return notchCopy; }
    const EqSetting& getHighPassCopy() const noexcept { return highPassCopy; }
    const EqSetting& getLowPassCopy() const noexcept { return lowPassCopy; }

private:
    enum class Shape
    {
        main,
        steepBandPass,
        steepNotch,
        flatTopBell
    };

    Shape currentShape() const noexcept;
    void refreshBandPass();
    void refreshNotch();

    using ClassicFilter = EqFilterSimple<StateVariableFilter>;

    EqSetting& band;
    EqFilterSimple<StateVariableFilterMultiChannelVicanek<2>> mainFilter { band };
    EqSetting notchCopy;
    ClassicFilter notchFilter { notchCopy };
    EqSetting highPassCopy;
    ClassicFilter highPassFilter { highPassCopy };
    EqSetting lowPassCopy;
    ClassicFilter lowPassFilter { lowPassCopy };
    EqFlatTopBellCalculator flatTop { band };
    float bandPassGain = 1.0f;
    bool wasActive = true;
};
