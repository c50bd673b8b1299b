#include "tools/render/TestSignal.h"

#include <cmath>

namespace
{
struct NoiseBurst
{
    double startSeconds;
    double decaySeconds;
    float gain;
};

struct Pluck
{
    double startSeconds;
    double frequencyHz;
    double decaySeconds;
    float leftGain;
    float rightGain;
};

// Independent noise per channel, so a wide reverb has something to decorrelate against.
constexpr NoiseBurst kBursts[] = {
    { 0.00, 0.040, 0.5f },
    { 0.60, 0.025, 0.4f },
    { 1.20, 0.060, 0.3f },
};

// The last pluck has died down by about 55 dB when the sounding part ends.
constexpr Pluck kPlucks[] = {
    { 0.30, 440.00, 0.120, 0.40f, 0.20f },
    { 0.90, 659.26, 0.100, 0.30f, 0.30f },
    { 1.45, 880.00, 0.080, 0.20f, 0.40f },
};

// Onsets ramp in and the end fades out so no click is mistaken for the plug-in's.
constexpr double kOnsetSeconds = 0.001;
constexpr double kEndFadeSeconds = 0.05;

double envelope (double t, double decaySeconds)
{
    if (t < 0.0)
        return 0.0;
    const double onset = std::min (1.0, t / kOnsetSeconds);
    return onset * std::exp (-t / decaySeconds);
}
} // namespace

juce::AudioBuffer<float> TestSignal::generate (double sampleRate, juce::int64 seed)
{
    const int length = (int) std::llround (activeSeconds * sampleRate);
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();
    auto* left = signal.getWritePointer (0);
    auto* right = signal.getWritePointer (1);

    juce::Random random (seed);
    for (const auto& burst : kBursts)
    {
        const int first = (int) std::llround (burst.startSeconds * sampleRate);
        // Eight time constants take a burst below -69 dB; beyond that it adds nothing audible.
        const int last = std::min (length, first + (int) (8.0 * burst.decaySeconds * sampleRate));
        for (int i = first; i < last; ++i)
        {
            const double t = (i - first) / sampleRate;
            const auto gain = (float) (burst.gain * envelope (t, burst.decaySeconds));
            left[i] += gain * (random.nextFloat() * 2.0f - 1.0f);
            right[i] += gain * (random.nextFloat() * 2.0f - 1.0f);
        }
    }

    for (const auto& pluck : kPlucks)
    {
        const int first = (int) std::llround (pluck.startSeconds * sampleRate);
        const double phaseStep = juce::MathConstants<double>::twoPi * pluck.frequencyHz / sampleRate;
        for (int i = first; i < length; ++i)
        {
            const double t = (i - first) / sampleRate;
            const auto value = (float) (envelope (t, pluck.decaySeconds) * std::sin (phaseStep * (i - first)));
            left[i] += pluck.leftGain * value;
            right[i] += pluck.rightGain * value;
        }
    }

    const int fadeLength = std::min (length, (int) std::llround (kEndFadeSeconds * sampleRate));
    signal.applyGainRamp (length - fadeLength, fadeLength, 1.0f, 0.0f);
    return signal;
}
