/*
 * Returns the resampler to silence: zeroed history, empty queue, read position restarted.
 */
#include "engine/OrvResampler.h"

void OrvResampler::clear() noexcept
{
    history.fill (0.0f);
    queueRead = 0;
    queueCount = 0;
    // From 0, the next write makes at least one output, and writeTo's unit-step shortcut waits
    // until the position settles back at exactly 1.
    position = 0.0f;
}
