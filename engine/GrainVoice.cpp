/*
 * Sizes a voice's buffer and anti-alias filter for a sample rate; prepare stops the voice first,
 * so playback restarts from index zero.
 */
#include "engine/GrainVoice.h"

#include "engine/Random16807.h"

#include <algorithm>

GrainVoice::GrainVoice()
    : seed (Random16807::drawSeed (12u))
{
    buffer = UntouchedFloats ((size_t) bufferSizeFor (kInitialSampleRate));
    antiAlias.setSampleRate (kInitialSampleRate);
}

GrainVoice::~GrainVoice() = default;

void GrainVoice::prepare (float newSampleRate)
{
    stop();
    sampleRate = newSampleRate;
    // A zero or negative rate sizes the buffer for 1 Hz.
    buffer = UntouchedFloats ((size_t) bufferSizeFor (std::max (1.0f, newSampleRate)));
    antiAlias.setSampleRate (newSampleRate);
}

void GrainVoice::stop() noexcept
{
    active = false;
    window.stop();
    writeIndex = 0;
    readIndex = 0;
}
