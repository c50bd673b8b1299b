/*
 * Tests OrvParametricEq, which runs one filter per band of a juce::Array<EqSetting> over stereo or
 * mono samples, blocks and spans. AffineFilter maps each sample to x · gain + frequency of its
 * band and counts calls and resets, so routing, order and skipping have exact expected values.
 * Real filters cover a ringing band coming back on and bit-exact pass-through with every band off.
 * renderEq and expectRunsRenderLikeSamples then require that span processing gives the same bits
 * as sample-by-sample processing.
 */
#include "EqTestHelpers.h"

#include "eq/EqFilterAdvanced.h"
#include "eq/EqFilterSimple.h"
#include "eq/OrvParametricEq.h"
#include "eq/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A band filter whose effect is plain arithmetic: x -> x * gain + frequency of its band, so routing
// and order are easy to predict. Counts its calls and resets.
class AffineFilter final : public EqFilterBase
{
public:
    // The band is held by reference, so changes to its gain or frequency apply from the next
    // sample.
    explicit AffineFilter (EqSetting& b) : band (b) {}

    void processSample (float& x) override
    {
        ++calls;
        // With gain 0.5 and frequency 0, a band halves its input; with gain 1 and frequency 0 it
        // leaves the sample unchanged.
        x = x * band.gain + band.frequency;
    }

    // Each channel is its own call, so one stereo sample adds 2 to calls.
    void processStereoSample (float& l, float& r) override
    {
        processSample (l);
        processSample (r);
    }

    void processBlock (float* x, int n) override
    {
        for (int i = 0; i < n; ++i)
            processSample (x[i]);
    }

    void processBlockStereo (float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
            processStereoSample (l[i], r[i]);
    }

    void setExternalBuffer (const float*) override {}
    // Only counts resets; this filter keeps no signal state to clear.
    void reset() override { ++resets; }
    void setSampleRate (float) override {}
    float getMagnitudeForFrequency (float) const override { return 0.0f; }
    void updateCoefficients (float) override {}

    EqSetting& band;
    int calls = 0;
    int resets = 0;
};

// gain serves as AffineFilter's scale and frequency as its offset. on and enabled default to true,
// since a band missing either flag is not processed.
void addBand (juce::Array<EqSetting>& bands, float scale, float offset, int mode, bool on = true, bool enabled = true)
{
    bands.add (EqSetting());
    auto& b = bands.getReference (bands.size() - 1);
    b.gain = scale;
    b.frequency = offset;
    b.mode = mode;
    b.on = on;
    b.enabled = enabled;
}

struct RoutingCase
{
    int mode;
    float expectedLeft, expectedRight;
};
} // namespace

// L = 3, R = 1 through one band that halves its input.
TEST (OrvParametricEq, RoutesEachModeToItsSignal)
{
    const float l = 3.0f, r = 1.0f;
    // Formed without a 0.5 factor: mid = 4 and side = 2.
    const float mid = l + r, side = l - r;

    // The expected values show mode 0 filtering both channels, 1 only the left, 2 only the right,
    // 3 mid, 4 side, and 7 leaving both unchanged. For mode 3, the halved mid of 2 decodes to L =
    // (2 + 2) · 0.5 = 2 and R = (2 − 2) · 0.5 = 0. For mode 4, L = (4 + 1) · 0.5 = 2.5 and R =
    // 1.5.
    const RoutingCase cases[] = {
        { 0, l * 0.5f, r * 0.5f },
        { 1, l * 0.5f, r },
        { 2, l, r * 0.5f },
        { 3, (mid * 0.5f + side) * 0.5f, (mid * 0.5f - side) * 0.5f },
        { 4, (mid + side * 0.5f) * 0.5f, (mid - side * 0.5f) * 0.5f },
        { 7, l, r },
    };

    for (const auto& c : cases)
    {
        juce::Array<EqSetting> bands;
        addBand (bands, 0.5f, 0.0f, c.mode);
        OrvParametricEq<AffineFilter> eq (bands);

        float left = l, right = r;
        eq.processStereoSample (left, right);
        EXPECT_FLOAT_EQ (left, c.expectedLeft) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (right, c.expectedRight) << "mode " << c.mode;

        std::vector<float> blockLeft (5, l), blockRight (5, r);
        // The block path must give the same result as the sample path on five equal samples.
        eq.processBlock (blockLeft.data(), blockRight.data(), 5);

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ (blockLeft[static_cast<size_t> (i)], c.expectedLeft) << "block mode " << c.mode;
            EXPECT_FLOAT_EQ (blockRight[static_cast<size_t> (i)], c.expectedRight) << "block mode " << c.mode;
        }
    }
}

TEST (OrvParametricEq, MonoSampleTakesTheLeftResult)
{
    // The expected values match a mono x = 2 treated as L = R = 2 with the left result returned.
    // Mode 3 halves mid 4 to 2 with side 0, so left = (2 + 0) · 0.5 = 1. Mode 4 halves a side of
    // 0, leaving left = 4 · 0.5 = 2.
    const RoutingCase cases[] = { { 0, 1.0f, 0.0f }, { 1, 1.0f, 0.0f }, { 2, 2.0f, 0.0f }, { 3, 1.0f, 0.0f }, { 4, 2.0f, 0.0f } };

    for (const auto& c : cases)
    {
        juce::Array<EqSetting> bands;
        addBand (bands, 0.5f, 0.0f, c.mode);
        OrvParametricEq<AffineFilter> eq (bands);

        float x = 2.0f;
        eq.processSample (x);
        EXPECT_FLOAT_EQ (x, c.expectedLeft) << "mode " << c.mode;
    }
}

TEST (OrvParametricEq, AppliesBandsInArrayOrder)
{
    juce::Array<EqSetting> bands;
    addBand (bands, 2.0f, 1.0f, 0);
    addBand (bands, 3.0f, 0.0f, 0);
    OrvParametricEq<AffineFilter> eq (bands);

    float l = 1.0f, r = 2.0f;
    eq.processStereoSample (l, r);
    // Band 0 runs first: (1 · 2 + 1) · 3 = 9 on the left and (2 · 2 + 1) · 3 = 15 on the right.
    // The reverse order would give 7 and 13.
    EXPECT_FLOAT_EQ (l, (1.0f * 2.0f + 1.0f) * 3.0f);
    EXPECT_FLOAT_EQ (r, (2.0f * 2.0f + 1.0f) * 3.0f);
}

TEST (OrvParametricEq, BandMissingEitherFlagIsSkipped)
{
    // Each pair lacks at least one flag, so the band must leave the signal as it is and its filter
    // must never be called.
    for (const auto& [on, enabled] : { std::pair { true, false }, std::pair { false, true }, std::pair { false, false } })
    {
        juce::Array<EqSetting> bands;
        addBand (bands, 0.5f, 1.0f, 0, on, enabled);
        OrvParametricEq<AffineFilter> eq (bands);

        float l = 3.0f, r = 1.0f;
        eq.processStereoSample (l, r);
        EXPECT_EQ (l, 3.0f);
        EXPECT_EQ (r, 1.0f);
        EXPECT_EQ (eq.getFilter (0).calls, 0);
    }
}

// The processor skips a switched-off band, so it tells the filter when the band comes back.
TEST (OrvParametricEq, BandSwitchedBackOnResetsItsFilter)
{
    juce::Array<EqSetting> bands;
    addBand (bands, 0.5f, 0.0f, 0);
    OrvParametricEq<AffineFilter> eq (bands);

    float l = 1.0f, r = 1.0f;
    eq.processStereoSample (l, r);
    // Whatever resets happened while the band was on become the baseline, so only later resets are
    // counted.
    const int resetsWhileOn = eq.getFilter (0).resets;

    bands.getReference (0).enabled = false;
    eq.processStereoSample (l, r);
    eq.processStereoSample (l, r);
    // While disabled, the filter gets no reset.
    EXPECT_EQ (eq.getFilter (0).resets, resetsWhileOn);

    bands.getReference (0).enabled = true;
    eq.processStereoSample (l, r);
    // Re-enabling the band causes exactly one reset, by the next processed sample.
    EXPECT_EQ (eq.getFilter (0).resets, resetsWhileOn + 1);
}

TEST (OrvParametricEq, RingingBandSwitchedBackOnStartsFromSilence)
{
    juce::Array<EqSetting> bands;
    bands.add (EqSetting());
    auto& band = bands.getReference (0);
    band.type = 0;
    // +18 dB at Q 30 keeps ringing long after the input stops, so any leftover state would show on
    // silent input.
    band.gain = 18.0f;
    band.q = 30.0f;
    band.frequency = 500.0f;
    band.on = true;
    band.enabled = true;

    OrvParametricEq<EqFilterSimple<StateVariableFilter>> eq (bands);
    eq.getFilter (0).setSampleRate (48000.0f);

    eqtest::Noise noise;

    for (int i = 0; i < 2000; ++i)
    {
        float l = noise.next(), r = noise.next();
        eq.processStereoSample (l, r);
    }

    // One sample is processed while the band is disabled, so the processor sees it off before it
    // comes back.
    band.setEnabled (false);
    float l = 0.0f, r = 0.0f;
    eq.processStereoSample (l, r);
    band.setEnabled (true);

    // After the return, 100 silent samples must come out exactly zero.
    for (int i = 0; i < 100; ++i)
    {
        l = 0.0f;
        r = 0.0f;
        eq.processStereoSample (l, r);
        ASSERT_EQ (l, 0.0f) << i;
        ASSERT_EQ (r, 0.0f) << i;
    }
}

TEST (OrvParametricEq, AllBandsOffLeavesTheSignalBitExact)
{
    juce::Array<EqSetting> bands;

    for (int i = 0; i < 5; ++i)
    {
        bands.add (EqSetting());
        auto& b = bands.getReference (i);
        b.type = i;
        b.gain = 6.0f;
        b.slope = i % 3;
        b.mode = i;
        // on and enabled are opposite for every band: even bands are on but not enabled, odd bands
        // enabled but not on. No band has both flags.
        b.on = i % 2 == 0;
        b.enabled = i % 2 == 1;
    }

    OrvParametricEq<EqFilterAdvanced> eq (bands);

    for (int i = 0; i < eq.getNumFilters(); ++i)
        eq.getFilter (i).setSampleRate (48000.0f);

    eqtest::Noise noise;

    for (int i = 0; i < 2000; ++i)
    {
        const float a = noise.next(), b = noise.next();
        float l = a, r = b;
        eq.processStereoSample (l, r);
        // ASSERT_EQ demands bit-identical output for every noise sample.
        ASSERT_EQ (l, a);
        ASSERT_EQ (r, b);
    }
}

TEST (OrvParametricEq, TransparentMidAndSideBandsLeaveThePairBitIdentical)
{
    juce::Array<EqSetting> bands;
    // A unit-gain mid band and a unit-gain side band, so the pair goes through the mid/side path
    // twice with no filtering.
    addBand (bands, 1.0f, 0.0f, 3);
    addBand (bands, 1.0f, 0.0f, 4);
    OrvParametricEq<AffineFilter> eq (bands);

    eqtest::Noise noise;

    for (int i = 0; i < 1000; ++i)
    {
        // Values on a coarse grid keep the sums exact, as they are for typical levels.
        const float a = std::round (noise.next() * 1024.0f) / 1024.0f;
        const float b = std::round (noise.next() * 1024.0f) / 1024.0f;
        float l = a, r = b;
        eq.processStereoSample (l, r);
        // Bit identity here relies on the grid values, which keep each sum, difference and halving
        // exact in float.
        ASSERT_EQ (l, a);
        ASSERT_EQ (r, b);
    }
}

TEST (OrvParametricEq, BlockPathSizesItsScratchAndTakesEmptyBlocks)
{
    juce::Array<EqSetting> bands;
    addBand (bands, 0.5f, 0.0f, 3);
    addBand (bands, 0.5f, 0.0f, 4);
    OrvParametricEq<AffineFilter> eq (bands);

    // A zero-length block with null pointers must be accepted.
    eq.processBlock (nullptr, nullptr, 0);

    // The sizes grow to 4096 and then drop to 8, so the block path has to handle a larger block
    // and then a smaller one again.
    for (const int n : { 1, 16, 4096, 8 })
    {
        std::vector<float> l (static_cast<size_t> (n), 1.0f), r (static_cast<size_t> (n), 0.0f);
        eq.processBlock (l.data(), r.data(), n);
        // Only finiteness is checked here; exact values are covered by the routing tests.
        EXPECT_TRUE (std::isfinite (l.back()));
    }
}

namespace
{
// One band's settings for renderEq; the field order matches the brace lists in
// RunsRenderWhatSamplesRender.
struct BandShape
{
    int type, slope, mode;
    float gain, frequency, q;
};

// Every band of `shapes` on a real filter at 48 kHz, `samples` of noise through the EQ one sample at a
// time or in runs of uneven lengths; half way the first band's gain and frequency move, so its
// glide runs across runs.
template <typename Filter>
std::vector<float> renderEq (const std::vector<BandShape>& shapes, bool inRuns)
{
    juce::Array<EqSetting> bands;

    for (const auto& shape : shapes)
    {
        bands.add (EqSetting());
        auto& b = bands.getReference (bands.size() - 1);
        // Set through the setters, the same way the handler tests edit bands, rather than by
        // writing fields directly.
        b.setType (shape.type);
        b.setSlope (shape.slope);
        b.setMode (shape.mode);
        b.setGain (shape.gain);
        b.setFrequency (shape.frequency);
        b.setQ (shape.q);
        b.on = true;
        b.enabled = true;
    }

    OrvParametricEq<Filter> eq (bands);

    // Each filter gets 48 kHz before any audio runs.
    for (int i = 0; i < eq.getNumFilters(); ++i)
        eq.getFilter (i).setSampleRate (48000.0f);

    eqtest::Noise noise;
    constexpr int samples = 24000;
    // Both channels are filled with noise and processed in place, so each render starts from the
    // same input.
    std::vector<float> left (samples), right (samples);

    for (int i = 0; i < samples; ++i)
    {
        left[(size_t) i] = noise.next();
        right[(size_t) i] = noise.next();
    }

    // Uneven lengths, including 1 and 2, put span boundaries at varied points inside the glides.
    const int runLengths[] = { 1, 5, 64, 256, 31, 2 };

    for (int n = 0, turn = 0; n < samples; ++turn)
    {
        // The change is made once, at the first turn past the midpoint; the gain check keeps it
        // from being applied again. Band 0 moves 9 dB lower and 1.5 times higher in frequency.
        if (n >= samples / 2 && bands.getReference (0).gain != shapes[0].gain - 9.0f)
        {
            bands.getReference (0).setGain (shapes[0].gain - 9.0f);
            bands.getReference (0).setFrequency (shapes[0].frequency * 1.5f);
        }

        // The change lands between two runs, before the same sample either way.
        const int end = n < samples / 2 ? samples / 2 : samples;
        // Runs are capped at end, so none crosses the midpoint: at n = 11990 a 64-sample run is
        // cut to 10.
        const int length = inRuns ? std::min (runLengths[turn % 6], end - n) : 1;

        if (inRuns)
            eq.processStereoSpan (left.data() + n, right.data() + n, length);
        else
            eq.processStereoSample (left[(size_t) n], right[(size_t) n]);

        // n advances by what was processed, and turn picks the next run length in rotation.
        n += length;
    }

    // The right channel is appended after the left, so one vector holds both channels for the
    // comparison.
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

template <typename Filter>
void expectRunsRenderLikeSamples (const std::vector<BandShape>& shapes)
{
    const auto bySample = renderEq<Filter> (shapes, false);
    const auto inRuns = renderEq<Filter> (shapes, true);

    // memcmp compares bit patterns, so +0 against -0, which a float == treats as equal, also
    // counts as a difference.
    for (size_t i = 0; i < bySample.size(); ++i)
        ASSERT_EQ (std::memcmp (&bySample[i], &inRuns[i], sizeof (float)), 0)
            << "first difference at value " << i << ": " << bySample[i] << " vs " << inRuns[i];
}
} // namespace

// A run takes the bands one after the other over all its samples; each band still sees every
// sample as the sample path hands it on, through its fade-in, its glides and its settled stretches.
TEST (OrvParametricEq, RunsRenderWhatSamplesRender)
{
    using E = EqSetting;

    // The user EQ's shapes in every mode: a bell, a steep low-pass (a long cascade), the band-pass
    // and notch pairs, the flat-top bell.
    expectRunsRenderLikeSamples<EqFilterAdvanced> ({ { E::bell, 0, E::stereo, 6.0f, 800.0f, 1.2f },
                                                     { E::lowShelf, 1, E::left, -4.0f, 200.0f, 0.7f },
                                                     { 2, 3, E::right, 0.0f, 9000.0f, 0.8f },
                                                     { E::bandPass, 2, E::mid, 0.0f, 2000.0f, 2.0f },
                                                     { E::notch, 2, E::side, 0.0f, 4000.0f, 4.0f },
                                                     { E::bell, 2, E::stereo, -8.0f, 3000.0f, 1.0f },
                                                     { E::highShelf, 0, E::stereo, 3.0f, 6000.0f, 0.7f } });

    // The grain delay's colour: two shelves on both channels.
    expectRunsRenderLikeSamples<EqFilterSimple<StateVariableFilter>> ({ { E::highShelf, 0, E::stereo, -6.0f, 3000.0f, 0.7f },
                                                                        { E::lowShelf, 0, E::stereo, 2.0f, 300.0f, 0.7f } });
}
