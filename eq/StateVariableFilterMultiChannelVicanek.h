#pragma once

#include "eq/MatchedSectionDesign.h"
#include "eq/StateVariableFilterMultiChannel.h"

// The matched section: same processing, designed to follow the analog prototype up to Nyquist.
// The main cascade of every user EQ band runs on it.
template <int NumChannels>
class StateVariableFilterMultiChannelVicanek final : public StateVariableFilterMultiChannel<NumChannels>
{
public:
    void setup (float frequencyHz, float quality, int responseType) override
    {
        MatchedSectionDesign::design (*this, frequencyHz, quality, responseType);
    }
};
