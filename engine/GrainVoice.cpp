#include "engine/GrainVoice.h"

#include "engine/Random16807.h"

#include <algorithm>

namespace
{
void setFilterSampleRates (GrainVoice::LowPassEq& eq, float sampleRate)
{
    for (int i = 0; i < eq.getNumFilters(); ++i)
        eq.getFilter (i).setSampleRate (sampleRate);
}
} // namespace

GrainVoice::GrainVoice()
    : seed (Random16807::drawSeed (12u))
{
    lowPassBands.add (EqSetting {});
    auto& band = lowPassBands.getReference (0);
    band.setType (EqSetting::lowPass);
    band.setSlope (2);
    band.storeFrequency (100.0f);
    band.setQ (0.8f);
    band.storeOnFromHost (true);
    band.setEnabled (true);

    lowPass = std::make_unique<LowPassEq> (lowPassBands);

    buffer = UntouchedFloats ((size_t) bufferSizeFor (kInitialSampleRate));
    setFilterSampleRates (*lowPass, kInitialSampleRate);
}

GrainVoice::~GrainVoice() = default;

void GrainVoice::prepare (float newSampleRate)
{
    stop();
    sampleRate = newSampleRate;
    buffer = UntouchedFloats ((size_t) bufferSizeFor (std::max (1.0f, newSampleRate)));
    setFilterSampleRates (*lowPass, newSampleRate);
}

void GrainVoice::stop() noexcept
{
    active = false;
    window.stop();
    writeIndex = 0;
    readIndex = 0;
}
