/*
 * Builds the grain delay's lines and colour filter for one sample rate; clear() zeroes both lines
 * while silence() also resets the colour filter, so no earlier repeat sounds again.
 */
#include "engine/GrainFilterStage.h"

#include <algorithm>

// A length under kMinimumLength is raised to it, so a request of 0 gives three slots.
GrainFilterStage::GrainFilterStage (std::int32_t lengthInSamples, juce::Array<EqSetting>& colourBands, float sampleRate)
    : bufferLeft ((size_t) std::max (lengthInSamples, kMinimumLength), 0.0f),
      bufferRight ((size_t) std::max (lengthInSamples, kMinimumLength), 0.0f),
      length (std::max (lengthInSamples, kMinimumLength)),
      colourEq (std::make_unique<ColourEq> (colourBands))
{
    for (int i = 0; i < colourEq->getNumFilters(); ++i)
        colourEq->getFilter (i).setSampleRate (sampleRate);
}

GrainFilterStage::~GrainFilterStage() = default;

void GrainFilterStage::clear() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
}

void GrainFilterStage::silence() noexcept
{
    clear();
    colourEq->reset();
}
