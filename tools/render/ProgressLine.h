#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

// The "how far along" line on stderr, rewritten in place. Short renders finish before it would
// appear, so it only shows once a render has taken a noticeable time.
class ProgressLine
{
public:
    ProgressLine (bool enabled, double totalAudioSeconds);

    void update (double renderedAudioSeconds);
    void finish();

private:
    void print (double renderedAudioSeconds);

    using Clock = std::chrono::steady_clock;
    const bool enabled;
    const double totalAudioSeconds;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPrint = start;
    bool shown = false;
};
