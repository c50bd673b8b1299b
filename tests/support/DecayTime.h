#pragma once

#include <cmath>
#include <vector>

namespace orv::test
{
// How long a reverb tail takes to fall by 60 dB: a straight line fitted to the level in dB of
// 20 ms windows of `tail` (one channel, or a mix of two), from `fromSeconds` to its end. Past the
// onset the level of a reverb tail falls in a straight line, so the fit needs no noise floor.
inline double decaySeconds (const std::vector<float>& tail, double sampleRate, double fromSeconds)
{
    const int window = (int) (0.02 * sampleRate);
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    int n = 0;
    for (int start = (int) (fromSeconds * sampleRate); start + window <= (int) tail.size(); start += window)
    {
        double energy = 0.0;
        for (int i = start; i < start + window; ++i)
            energy += (double) tail[(size_t) i] * tail[(size_t) i];
        const double t = (start + 0.5 * window) / sampleRate;
        const double level = 10.0 * std::log10 (energy / window + 1.0e-30);
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
        ++n;
    }
    if (n < 2)
        return 0.0;
    const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT); // dB per second
    return slope < 0.0 ? -60.0 / slope : INFINITY;
}
} // namespace orv::test
