/*
 * Keeps a progress line on stderr, timed by a steady clock started at construction. update can run
 * every block but prints only after the first second, and then at most every 200 ms. finish ends a
 * shown line at the full total with a newline.
 */
#include "tools/render/ProgressLine.h"

#include <cstdio>

namespace
{
constexpr std::chrono::milliseconds kFirstShowAfter { 1000 };
constexpr std::chrono::milliseconds kUpdateInterval { 200 };
} // namespace

ProgressLine::ProgressLine (bool shouldShow, double totalSeconds)
    : enabled (shouldShow), totalAudioSeconds (totalSeconds)
{
}

void ProgressLine::update (double renderedAudioSeconds)
{
    if (! enabled)
        return;

    const auto now = Clock::now();
    if (now - start < kFirstShowAfter || now - lastPrint < kUpdateInterval)
        return;

    lastPrint = now;
    print (renderedAudioSeconds);
}

void ProgressLine::finish()
{
    if (! shown)
        return;
    print (totalAudioSeconds);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

void ProgressLine::print (double renderedAudioSeconds)
{
    shown = true;
    // A zero total counts as complete rather than dividing by zero.
    const double fraction = totalAudioSeconds > 0.0 ? renderedAudioSeconds / totalAudioSeconds : 1.0;
    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    std::fprintf (stderr, "\rrendering %3d%%  %.1f of %.1f s of audio, %.1f s elapsed ",
                  (int) (fraction * 100.0), renderedAudioSeconds, totalAudioSeconds, elapsed);
    std::fflush (stderr);
}
