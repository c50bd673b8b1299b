#pragma once

#include "eq/FastMath.h"

#include <algorithm>
#include <cmath>

/*  The span of the wide band shapes (flat-top bell, steep band-pass, steep notch): the band's Q is
    mapped to a width in semitones on either side of the band frequency, 0 from Q 6.6875 upward.
*/
struct EqBandEdges
{
    float widthSemitones = 0.0f;
    float note = 0.0f;
    float lowerHz = 0.0f;
    float upperHz = 0.0f;

    static float widthForQ (float q) noexcept
    {
        const float u = q * 0.15009381f - 0.0037523455f;

        // At the minimum Q, u rounds just below 0 where the power has no real value: no width there.
        if (! (u >= 0.0f))
            return 0.0f;

        return std::max (64.0f - 64.0f * std::pow (u, 0.18665241f), 0.0f);
    }

    static float frequencyOfNote (float note) noexcept { return 440.0f * fastPow2 (note * 0.083333135f - 5.749986f); }

    static EqBandEdges forBand (float q, float frequencyHz) noexcept
    {
        EqBandEdges edges;
        edges.widthSemitones = widthForQ (q);
        edges.note = 12.0f * fastLog2 (frequencyHz * 0.0022727272f) + 69.0f;
        edges.lowerHz = frequencyOfNote (edges.note - edges.widthSemitones);
        edges.upperHz = frequencyOfNote (edges.note + edges.widthSemitones);
        return edges;
    }
};
