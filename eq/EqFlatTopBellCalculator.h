#pragma once

#include "eq/EqFilterSimple.h"
#include "eq/EqParameterSmoother.h"
#include "eq/EqSetting.h"
#include "eq/StateVariableFilter.h"

#include <bit>
#include <complex>
#include <cstdint>

/*  A bell with a flat top: a plateau raised between two high shelves at the band's edges (+g at the
    lower edge, -g at the upper), plus a pair of bells at the band frequency that correct whatever
    the shelves miss there, so the centre always reaches the band gain. The correcting pair (2.2c and
    -1.2c, the second wider) adds c at the centre while keeping the top flat.

    Its band copies are private: writing them only stores and flags.
*/
class EqFlatTopBellCalculator
{
public:
    using Section = EqFilterSimple<StateVariableFilter>;

    explicit EqFlatTopBellCalculator (EqSetting& userBand);

    void processStereoSample (float& left, float& right);

    // Shapes the curve for a plateau gain without running audio (graphic EQ).
    void updateCoefficients (float gainDb);

    std::complex<double> getResponse (double frequencyHz) const;

    void reset();
    void setSampleRate (float newSampleRate);
    void setExternalBuffer (const float* offsetsDb);

    static void computeFlatTopShelves (float gainDb, const EqSetting& band, EqSetting& upper, EqSetting& lower, float sampleRate);
    static void computeFlatTopCorrection (float gainDb,
                                          const EqSetting& band,
                                          const Section& upperFilter,
                                          const Section& lowerFilter,
                                          EqSetting& centre,
                                          EqSetting& counter);

    float getSmoothedGain() const noexcept { return gainSmoother.current; }

private:
    EqSetting lowerShelf;
    Section lowerShelfFilter { lowerShelf };
    EqSetting upperShelf;
    Section upperShelfFilter { upperShelf };
    EqSetting centreBell;
    Section centreBellFilter { centreBell };
    EqSetting counterBell;
    Section counterBellFilter { counterBell };
    static bool sameBits (float a, float b) noexcept { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }

    // What computeFlatTopShelves reads.
    struct ShelvesKey
    {
        float gainDb, gain, q, frequency;
        int slope, mode;
        bool on, enabled, pairedStageQ;
        float sampleRate;

        bool operator== (const ShelvesKey& o) const noexcept
        {
            return sameBits (gainDb, o.gainDb) && sameBits (gain, o.gain) && sameBits (q, o.q) && sameBits (frequency, o.frequency)
                && slope == o.slope && mode == o.mode && on == o.on && enabled == o.enabled && pairedStageQ == o.pairedStageQ
                && sameBits (sampleRate, o.sampleRate);
        }
    };

    // What computeFlatTopCorrection reads; the shelves by their design generation.
    struct CorrectionKey
    {
        float gainDb, q, frequency;
        int slope;
        std::uint32_t upperGeneration, lowerGeneration;

        bool operator== (const CorrectionKey& o) const noexcept
        {
            return sameBits (gainDb, o.gainDb) && sameBits (q, o.q) && sameBits (frequency, o.frequency) && slope == o.slope
                && upperGeneration == o.upperGeneration && lowerGeneration == o.lowerGeneration;
        }
    };

    EqSetting& band;
    EqParameterSmoother gainSmoother { 0.001f };
    float sampleRate = 1.0f;
    ShelvesKey lastShelves {};
    CorrectionKey lastCorrection {};
    bool shelvesValid = false;
    bool correctionValid = false;
};
