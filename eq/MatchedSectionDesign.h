#pragma once

#include "eq/SvfCoefficients.h"

/*  Vicanek's matched second-order design ("Matched Second Order Digital Filters", 2016): poles from
    the impulse-invariant map of the analog poles, numerator chosen so that the digital squared
    magnitude meets the analog one at DC, at Nyquist and near the corner. The biquad is then turned
    into the state-variable section's g, k and mix so the same structure runs it.

    Low corners, very narrow notches, tilt, and the peak and all-pass shapes (which have no matched
    form here) use the prewarped classic formulas instead, with their corner kept below Nyquist.
*/
namespace MatchedSectionDesign
{
struct ShelfCoefficients
{
    double den0, den1, den2, num0, num1, num2;
};

// Designs the section in place (frequency in Hz, Q, section type 0..9).
void design (SvfCoefficients& section, float frequencyHz, float quality, int responseType) noexcept;
} // namespace MatchedSectionDesign

// Matched two-pole shelf from 1/sqrt(r) at DC to sqrt(r) at high frequencies (ratio r <= 1), or its
// inverse for r > 1; the caller's sqrt of the gain turns it into a shelf between 1 and the gain.
MatchedSectionDesign::ShelfCoefficients designMatchedShelf (double omega, double ratio, double quality) noexcept;
