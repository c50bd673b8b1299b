/*
 * Drives GrainEngine one sample at a time and checks its sizes, grain scheduling, step sequencing,
 * pitch, delay feedback, colour shelves, sync and reset through the engine's getters and its
 * output. The fixture prepares an engine at 44.1 kHz and installs a counting seed source before
 * the engine is built, so random draws follow a fixed sequence. It also offers helpers that feed a
 * sine or silence, that read and clear the per-step trigger flags, and that start one grain on a
 * freshly reset pool. Free functions analyse output: a single DFT bin, a median zero-crossing
 * frequency and a peak over a range. Most tests set parameters, run a stretch of samples and
 * compare a measured value against one derived from the engine's rules.
 */
#include "engine/GrainEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr double kPi = 3.14159265358979323846;

// A deterministic seed source, so no expectation leans on the platform's rand().
int countingSeeds()
{
    // The counter is static and never reset, so it returns 3, 5, 7 and onward across the whole
    // test run.
    static int n = 0;
    return 1 + 2 * (++n);
}

class GrainEngineTest : public ::testing::Test
{
protected:
    // Feedback starts at zero, so delay repeats appear only in tests that raise it.
    GrainEngineTest()
    {
        engine.prepare (kRate);
        params.grainSize = 0.2f; // about 0.1 s grains
        params.grainWindow = 1.0f;
        params.delayFeedback = 0.0f;
    }

    float sine (int n, double hz, float amplitude = 0.25f) const
    {
        // Phase depends only on n, so runs resumed with a later firstSample continue the same
        // sine.
        return amplitude * (float) std::sin (2.0 * kPi * hz * n / kRate);
    }

    // Runs a 441 Hz sine (or silence) through the engine and returns left + right per sample.
    std::vector<float> run (int samples, double hz = 441.0, int firstSample = 0)
    {
        std::vector<float> out;
        out.reserve ((size_t) samples);

        for (int i = 0; i < samples; ++i)
        {
            // A frequency of zero or below feeds silence instead.
            const float x = hz > 0.0 ? sine (firstSample + i, hz) : 0.0f;
            float l = x, r = x;
            engine.processSample (l, r, params);
            out.push_back (l + r);
        }

        return out;
    }

    // Returns the single step whose trigger flag is set, or -1 if none fired. Clearing every flag
    // keeps a later call from counting an earlier grain again.
    int playedStep()
    {
        int fired = -1;
        for (int s = 0; s < GrainParameters::kNumSteps; ++s)
        {
            if (params.stepTriggered[(size_t) s] != 0)
            {
                EXPECT_EQ (fired, -1) << "two steps fired for one grain";
                fired = s;
            }
            params.stepTriggered[(size_t) s] = 0;
        }
        return fired;
    }

    // One grain start on a fresh pool; returns the step it played.
    int startOneGrain()
    {
        // After a reset every voice is free, so a start scanning the whole pool is expected to
        // succeed.
        engine.reset();
        EXPECT_TRUE (engine.startGrain (GrainEngine::kVoiceCount, 1000, params));
        return playedStep();
    }

    // Declared before the engine, so the seed source is already installed when the engine member
    // is constructed.
    Random16807::ScopedSeedSource seeds { &countingSeeds };
    GrainEngine engine;
    GrainParameters params;
};

// Magnitude of one frequency in a signal (a single DFT bin at any frequency).
double magnitudeAt (const std::vector<float>& x, size_t start, size_t count, double hz)
{
    // Correlates the signal with a cosine and sine at w radians per sample, counting n from start.
    // A whole number of periods of amplitude A gives about A × count / 2.
    double re = 0.0, im = 0.0;
    const double w = 2.0 * kPi * hz / kRate;
    for (size_t n = 0; n < count; ++n)
    {
        re += x[start + n] * std::cos (w * (double) n);
        im -= x[start + n] * std::sin (w * (double) n);
    }
    return std::sqrt (re * re + im * im);
}

// Frequency from the median spacing of rising zero crossings (interpolated). Inside a grain the
// crossings are exactly one period apart; the gaps and overlaps between grains are outliers.
double medianCrossingFrequency (const std::vector<float>& x, size_t start, size_t count)
{
    std::vector<double> crossings;
    // Linear interpolation places the crossing: with -0.1 then 0.3 it lands 0.1 / 0.4 = 0.25 past
    // sample n - 1.
    for (size_t n = start + 1; n < start + count; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
            crossings.push_back ((double) (n - 1) + (double) -x[n - 1] / ((double) x[n] - (double) x[n - 1]));

    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back (crossings[i] - crossings[i - 1]);

    // Fewer than two crossings give no period, and the result is 0 Hz.
    if (periods.empty())
        return 0.0;

    // nth_element puts the middle period (the upper middle for an even count) at size / 2 without
    // a full sort. At 441 Hz that period is 100 samples.
    std::nth_element (periods.begin(), periods.begin() + (long) periods.size() / 2, periods.end());
    return kRate / periods[periods.size() / 2];
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    // A range end past the signal stops at its last sample.
    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace

//==============================================================================
TEST_F (GrainEngineTest, PrepareSizesGrainsAndBuffersForTheRate)
{
    // At 44.1 kHz the longest grain is half a second and the shortest 88 samples, about 2 ms.
    EXPECT_EQ (engine.getMaxGrainSize(), 22050);
    EXPECT_EQ (engine.getMinGrainSize(), 88);
    // Five longest grains of history, enough for the longest head start; a voice holds one
    // longest grain.
    EXPECT_EQ (engine.getInputHistory().length, 5 * 22050);
    // One second of delay at this rate.
    EXPECT_EQ (engine.getGrainDelay().length, 44100);
    EXPECT_EQ (engine.getVoice (0).getBufferSize(), 22050 + GrainVoice::kBufferMargin);
    EXPECT_EQ (engine.getColourBands().size(), 2);
    // The high shelf is band 0 and the low shelf band 1; the colour tests read the bands in this
    // order.
    EXPECT_EQ (engine.getColourBands()[0].type.load(), (int) EqSetting::highShelf);
    EXPECT_EQ (engine.getColourBands()[1].type.load(), (int) EqSetting::lowShelf);
}

TEST_F (GrainEngineTest, DensitySetsVoicesInUseAndOutputGain)
{
    struct Case
    {
        float density;
        int expectedVoices;
        float expectedGain;
    };

    // Voices floor (18 d + 0.5) + 1; gain e^3 x 0.8 + 0.2 with e = 1 - min (0.5, d).
    const Case cases[] = { { 0.0f, 1, 1.0f }, { 0.25f, 6, 0.5375f }, { 0.5f, 10, 0.3f }, { 1.0f, 19, 0.3f } };

    // Density 0.25 traced: floor (4.5 + 0.5) + 1 = 6 voices; e = 0.75, e³ = 0.421875, × 0.8 + 0.2
    // = 0.5375. From density 0.5 up, e stays 0.5, so the gain holds at 0.3.
    for (const auto& c : cases)
    {
        GrainEngine e;
        e.prepare (kRate);
        GrainParameters p;
        p.grainSize = 0.2f;
        p.grainDensity = c.density;

        int mostActive = 0;
        for (int n = 0; n < (int) kRate; ++n)
        {
            float l = sine (n, 441.0), r = l;
            e.processSample (l, r, p);
            mostActive = std::max (mostActive, e.getNumActiveVoices());
        }

        // 88 + (int) (21962 × 0.2) = 88 + 4392 = 4480 samples.
        const int size = 88 + (int) ((22050 - 88) * 0.2f);
        EXPECT_EQ (e.getVoicesInUse(), c.expectedVoices) << "density " << c.density;
        EXPECT_NEAR (e.getOutputGain(), c.expectedGain, 1.0e-6f) << "density " << c.density;
        EXPECT_EQ (e.getGrainSize(), size);
        // With 6 voices the interval is 4480 / 6 = 746 samples, rounded down by integer division.
        EXPECT_EQ (e.getGrainInterval(), size / c.expectedVoices);
        EXPECT_GE (e.getGrainLength(), (int) (0.7f * (float) size));
        EXPECT_LE (e.getGrainLength(), size);
        EXPECT_LE (mostActive, c.expectedVoices);
        // At density 0 only one voice is in use, so the lower bound falls to 1.
        EXPECT_GE (mostActive, std::min (c.expectedVoices, 2)) << "grains should overlap at this density";
    }
}

TEST_F (GrainEngineTest, DensityZeroStartsAGrainAboutEveryGrainSize)
{
    params.grainDensity = 0.0f;
    int starts = 0;

    for (int n = 0; n < 4 * (int) kRate; ++n)
    {
        float l = sine (n, 441.0), r = l;
        engine.processSample (l, r, params);
        starts += playedStep() >= 0 ? 1 : 0;
    }

    // 4 s of grains of about 0.1 s (4498 samples), each started one interval after the last.
    EXPECT_NEAR (starts, 4.0 * kRate / 4498.0, 3.0);
}

//==============================================================================
TEST_F (GrainEngineTest, InOrderModePlaysStepsCyclically)
{
    params.playMode = 0;
    params.sequenceLength = 5;

    std::vector<int> steps;
    for (int i = 0; i < 12; ++i)
        steps.push_back (startOneGrain());

    // The step position outlives engine.reset(), so the sequence wraps from step 4 back to 0
    // across the fresh pools.
    EXPECT_EQ (steps, (std::vector<int> { 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1 }));
}

TEST_F (GrainEngineTest, MidiRestartMakesNextInOrderGrainPlayStepZero)
{
    params.playMode = 0;
    params.sequenceLength = 16;

    for (int i = 0; i < 7; ++i)
        startOneGrain();

    // The step position is read from the parameters, so zeroing it brings the next in-order grain
    // back to step 0 after seven grains moved it on.
    params.grainStepIndex = 0; // what the block driver does on a note-on
    EXPECT_EQ (startOneGrain(), 0);
    EXPECT_EQ (startOneGrain(), 1);
}

TEST_F (GrainEngineTest, RandomModeNeverRepeatsAStepTwiceInARow)
{
    params.playMode = 1;

    for (int length = 2; length <= 16; ++length)
    {
        params.sequenceLength = length;
        std::vector<int> counts ((size_t) length, 0);
        // A first start gives the loop a predecessor to compare against.
        int previous = startOneGrain();

        for (int i = 0; i < 400; ++i)
        {
            const int step = startOneGrain();
            ASSERT_GE (step, 0);
            ASSERT_LT (step, length);
            ASSERT_NE (step, previous) << "sequence length " << length;
            ++counts[(size_t) step];
            previous = step;
        }

        // Across 400 starts each step must turn up at least once; with 16 steps that is about 25
        // each on average.
        for (int s = 0; s < length; ++s)
            EXPECT_GT (counts[(size_t) s], 0) << "step " << s << " of " << length << " never played";
    }
}

TEST_F (GrainEngineTest, SequenceOfOneAlwaysPlaysStepZero)
{
    for (int mode : { 0, 1 })
    {
        params.playMode = mode;
        params.sequenceLength = 1;
        // With one step both modes have only step 0 to choose, whatever the index held before.
        params.grainStepIndex = 0;

        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (startOneGrain(), 0) << "play mode " << mode;
    }
}

TEST_F (GrainEngineTest, StartFailsWhenScannedVoicesAreBusy)
{
    // With the scan limited to two voices, two starts fill them, a third fails and fires no step,
    // and a scan of zero voices fails outright.
    ASSERT_TRUE (engine.startGrain (2, 1000, params));
    playedStep();
    ASSERT_TRUE (engine.startGrain (2, 1000, params));
    playedStep();

    EXPECT_FALSE (engine.startGrain (2, 1000, params));
    EXPECT_EQ (playedStep(), -1);
    EXPECT_FALSE (engine.startGrain (0, 1000, params));
    // The failed starts leave only the two running voices.
    EXPECT_EQ (engine.getNumActiveVoices(), 2);
}

//==============================================================================
TEST_F (GrainEngineTest, StepTuneShiftsPitch)
{
    struct Case
    {
        float semitones;
        double expectedHz;
    };

    // Seven semitones up: 441 × 2^(7/12), about 660.7 Hz.
    const Case cases[] = { { 12.0f, 882.0 }, { 0.0f, 441.0 }, { -12.0f, 220.5 }, { 7.0f, 441.0 * std::pow (2.0, 7.0 / 12.0) } };

    for (const auto& c : cases)
    {
        GrainEngine e;
        e.prepare (kRate);
        GrainParameters p;
        p.grainSize = 0.2f;
        p.grainWindow = 1.0f;
        // Detune is off so the measured pitch can match to within half a hertz.
        p.grainDetune = 0.0f;
        for (auto& tune : p.tunes)
            tune = c.semitones;

        std::vector<float> out;
        for (int n = 0; n < 2 * (int) kRate; ++n)
        {
            float l = sine (n, 441.0), r = l;
            e.processSample (l, r, p);
            out.push_back (l + r);
        }

        // Measuring from 0.5 s for one second skips the first grains' onset.
        const double found = medianCrossingFrequency (out, (size_t) kRate / 2, (size_t) kRate);
        EXPECT_NEAR (found, c.expectedHz, 0.5) << "tune " << c.semitones;

        // For the octave the energy must have moved too: the 882 Hz bin must exceed 20 times the
        // 441 Hz bin, so the crossings are not following a mix of both.
        if (c.semitones == 12.0f)
        {
            const size_t start = (size_t) kRate / 2, count = (size_t) kRate;
            EXPECT_GT (magnitudeAt (out, start, count, 882.0), 20.0 * magnitudeAt (out, start, count, 441.0));
        }
    }
}

TEST_F (GrainEngineTest, RaisedGrainIsLowPassedAndStartsWithoutOffset)
{
    for (auto& tune : params.tunes)
        tune = 12.0f;

    // A tenth of a second of tone gives the history something to read back.
    run ((int) kRate / 10);
    engine.reset();
    ASSERT_TRUE (engine.startGrain (GrainEngine::kVoiceCount, 4000, params));

    const GrainVoice* started = nullptr;
    // The raised grain is the active voice with its prefilter switched on.
    for (int i = 0; i < GrainEngine::kVoiceCount && started == nullptr; ++i)
        if (engine.getVoice (i).active && engine.getVoice (i).preFilter)
            started = &engine.getVoice (i);

    ASSERT_NE (started, nullptr);
    EXPECT_NEAR (started->ratio, 2.0f, 1.0e-3f);
    // 44100 × 0.41666666 / 2 is about 9187.5 Hz.
    EXPECT_NEAR (started->antiAlias.getCutoff(), kRate * 0.41666666f / 2.0f, 1.0f); // about 0.208 x rate
    // Half the grain's 8000 source samples came from the history: 2000 outputs are already written.
    EXPECT_NEAR (started->writeIndex, 2000, 2);
    EXPECT_NEAR (started->preReadCount, 2000, 1);
}

TEST_F (GrainEngineTest, UnpitchedGrainStartsWithinTheOffsetRange)
{
    run ((int) kRate / 10);

    for (int i = 0; i < 30; ++i)
    {
        engine.reset();
        // A scan of one voice starts the grain on voice 0.
        ASSERT_TRUE (engine.startGrain (1, 4000, params));
        const auto& voice = engine.getVoice (0);
        // An unpitched grain skips the anti-alias filter and reads nothing ahead.
        EXPECT_FALSE (voice.preFilter);
        EXPECT_NEAR (voice.preReadCount, 0, 1);
        // The walk has consumed at most max (441 / 110 x 100, 0.2 x 4000) = 800 prefilled samples.
        EXPECT_LE (voice.writeIndex, 802);
    }
}

//==============================================================================
TEST_F (GrainEngineTest, ZeroFeedbackGivesNoRepeats)
{
    struct Case
    {
        float feedback;
        bool expectTail;
    };

    // Feedback 0 must leave the tail exactly silent; 0.5 must leave audible repeats.
    const Case cases[] = { { 0.0f, false }, { 0.5f, true } };

    for (const auto& c : cases)
    {
        GrainEngine e;
        e.prepare (kRate);
        GrainParameters p;
        p.grainSize = 0.2f;
        p.grainWindow = 1.0f;
        p.delayFeedback = c.feedback;

        // 0.3 s of tone, then silence. Grains reach back at most a grain plus its start offset.
        std::vector<float> out;
        for (int n = 0; n < 3 * (int) kRate; ++n)
        {
            float l = n < (int) (0.3f * kRate) ? sine (n, 441.0) : 0.0f, r = l;
            e.processSample (l, r, p);
            out.push_back (std::abs (l) + std::abs (r));
        }

        // Looks from 0.9 s to the end of the 3 s run, well after the 0.3 s tone stops.
        const float tail = peakOf (out, (size_t) (0.9f * kRate), out.size());
        if (c.expectTail)
            EXPECT_GT (tail, 1.0e-4f) << "repeats expected with feedback " << c.feedback;
        else
            EXPECT_EQ (tail, 0.0f);

        // Both cases must sound while the tone plays, so a silent tail is not just a silent
        // engine.
        EXPECT_GT (peakOf (out, 0, (size_t) (0.3f * kRate)), 0.05f);
    }
}

TEST_F (GrainEngineTest, MaximumFeedbackStaysBoundedOverAMinute)
{
    struct Case
    {
        float colour;
        int seconds;
    };

    // Colour 0 is the default, where the shelves stay flat and only the loop's own loss holds.
    const Case cases[] = { { 0.0f, 60 }, { 1.0f, 20 }, { -1.0f, 20 } };

    for (const auto& c : cases)
    {
        GrainEngine e;
        e.prepare (kRate);
        GrainParameters p;
        p.grainSize = 0.2f;
        p.grainDensity = 0.6f;
        p.grainWindow = 0.0f; // flat-topped grains feed the most energy
        p.delayFeedback = 1.0f;
        p.delayColour = c.colour;

        // With the 0.98 loop gain the ceiling below works out to 11 × 0.25 / 0.02 × 0.3 = 41.25.
        float peak = 0.0f;
        for (int n = 0; n < c.seconds * (int) kRate; ++n)
        {
            float l = sine (n, 441.0), r = l;
            e.processSample (l, r, p);
            // Stops at the first sample that is infinite or NaN.
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "sample " << n;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }

        // Ceiling: at most 11 voices of a 0.25 tone, summed coherently through a loop that keeps
        // 0.98 per pass, times the output gain 0.3.
        EXPECT_LT (peak, 11.0f * 0.25f / (1.0f - GrainEngine::kMaxDelayLoopGain) * 0.3f) << "colour " << c.colour;
        // The run must still produce sound, so staying under the ceiling is not met by silence.
        EXPECT_GT (peak, 0.1f);
    }
}

TEST_F (GrainEngineTest, MaximumFeedbackRepeatsDieAway)
{
    params.grainDensity = 0.6f;
    params.grainWindow = 0.0f;
    params.delayFeedback = 1.0f;
    params.delayColour = 0.0f; // flat shelves: nothing but the loop limit takes energy out

    // One second of tone, then a second of silent input while the last grains finish.
    run ((int) kRate);
    for (int n = 0; n < (int) kRate; ++n) // let the last grains finish
    {
        float l = 0.0f, r = 0.0f;
        engine.processSample (l, r, params);
    }

    // Repeats every 0.1 s lose 2 % each: 150 passes later the level is down to about 5 %.
    double early = 0.0, late = 0.0;
    // Twenty silent seconds: the first five add to early, the last five to late.
    for (int n = 0; n < 20 * (int) kRate; ++n)
    {
        float l = 0.0f, r = 0.0f;
        engine.processSample (l, r, params);
        const double energy = (double) l * l + (double) r * r;
        if (n < 5 * (int) kRate)
            early += energy;
        else if (n >= 15 * (int) kRate)
            late += energy;
    }

    ASSERT_GT (early, 0.0);
    // The late level, as the square root of the energy ratio, must be under a tenth of the early
    // one.
    EXPECT_LT (std::sqrt (late / early), 0.1);
}

//==============================================================================
TEST_F (GrainEngineTest, ColourTiltsShelvesAndReturnsToATenthOfADecibel)
{
    // Returns the high shelf gain first and the low shelf gain second.
    auto gains = [this] { return std::make_pair (engine.getColourBands()[0].gain.load(), engine.getColourBands()[1].gain.load()); };

    params.delayColour = 0.0f;
    run (10);
    // Colour never left 0, so both gains are still exactly 0.
    EXPECT_EQ (gains(), std::make_pair (0.0f, 0.0f)); // colour never moved from 0

    params.delayColour = 0.5f;
    run (1);
    // The cut is 1.5 dB per unit of colour on one shelf: 0.5 gives -0.75 on the low shelf, -1
    // gives -1.5 on the high. The other shelf sits at -0.1. Once colour has moved, going back to 0
    // leaves both at -0.1, not 0.
    EXPECT_FLOAT_EQ (gains().first, -0.1f);   // high shelf
    EXPECT_FLOAT_EQ (gains().second, -0.75f); // low shelf: lows thinned

    params.delayColour = -1.0f;
    run (1);
    EXPECT_FLOAT_EQ (gains().first, -1.5f);
    EXPECT_FLOAT_EQ (gains().second, -0.1f);

    params.delayColour = 0.0f;
    run (1);
    EXPECT_FLOAT_EQ (gains().first, -0.1f);
    EXPECT_FLOAT_EQ (gains().second, -0.1f);
}

TEST_F (GrainEngineTest, ColourChangeDoesNotWaitForTheBandLock)
{
    // The holder thread takes the lock of band 0, the high shelf.
    auto& band = engine.getColourBands().getReference (0);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, processed = false;

    // Another thread (the editor, say) sits on the band's lock until the audio side is done or a
    // generous limit passes; the colour change must land while the lock is still held.
    std::thread holder ([&] {
        const juce::ScopedLock sl (band.getLock());
        std::unique_lock<std::mutex> lk (m);
        held = true;
        cv.notify_all();
        cv.wait_for (lk, std::chrono::seconds (30), [&] { return processed; });
    });

    bool doneWhileHeld = false;
    {
        std::unique_lock<std::mutex> lk (m);
        // Processing starts only after the holder reports that it has the lock.
        cv.wait (lk, [&] { return held; });
    }

    params.delayColour = 0.8f;
    run (1);

    {
        std::lock_guard<std::mutex> lk (m);
        // processed is set only here, so the holder is still waiting on it when this runs.
        doneWhileHeld = ! processed;
        processed = true;
    }
    cv.notify_all();
    holder.join();

    EXPECT_TRUE (doneWhileHeld);
    // Colour 0.8 gives 0.8 × -1.5 = -1.2 dB on the low shelf.
    EXPECT_FLOAT_EQ (engine.getColourBands()[1].gain.load(), -1.2f);
}

//==============================================================================
TEST_F (GrainEngineTest, SyncedGrainsFollowThePhaseAndUseTheWholePool)
{
    params.grainSync = true;
    // The phase completes a cycle every 1000 samples, so 10000 samples give about ten starts.
    params.syncPhaseIncrement = 1.0f / 1000.0f;
    params.grainSize = 1.0f;

    int starts = 0;
    for (int n = 0; n < 10000; ++n)
    {
        float l = sine (n, 441.0), r = l;
        engine.processSample (l, r, params);
        starts += playedStep() >= 0 ? 1 : 0;
    }

    EXPECT_NEAR (starts, 10, 1);
    // Synced grains use all 19 voices and unity gain whatever the density.
    EXPECT_EQ (engine.getVoicesInUse(), 19);
    EXPECT_EQ (engine.getOutputGain(), 1.0f);
    EXPECT_EQ (engine.getGrainLength(), 18000); // (19 - 1) / increment, below the grain size 22050
}

TEST_F (GrainEngineTest, SyncRestartTriggersAtOnceAndIsCleared)
{
    params.grainSync = true;
    // Ten samples move the phase only 1e-5, too little to trigger a grain.
    params.syncPhaseIncrement = 1.0e-6f;
    run (10);
    ASSERT_EQ (playedStep(), -1);

    // The restart flag starts a grain on the next sample at step 0, and the engine clears the
    // flag.
    params.syncRestarted = true;
    run (1);
    EXPECT_FALSE (params.syncRestarted);
    EXPECT_EQ (playedStep(), 0);
}

//==============================================================================
TEST_F (GrainEngineTest, ResetStopsGrainsAndSilencesTheDelay)
{
    // Dense grains with strong feedback fill the voices and the delay before the reset.
    params.grainDensity = 1.0f;
    params.delayFeedback = 0.9f;
    run ((int) kRate);
    ASSERT_GT (engine.getNumActiveVoices(), 0);

    params.grainDensity = 0.0f;
    params.grainSize = 1.0f; // the next free-running grain is half a second away
    engine.reset();
    EXPECT_EQ (engine.getNumActiveVoices(), 0);

    // Silence in must give exact silence out, so the reset cleared the delay as well as the
    // voices.
    const auto out = run (100, 0.0);
    EXPECT_EQ (peakOf (out, 0, out.size()), 0.0f);
}

TEST_F (GrainEngineTest, PreparingAtALowerRateWhileVoicesPlayStaysInsideTheBuffers)
{
    // At 192 kHz the buffers are at their largest; pitches alternating two octaves down and up
    // include raised grains that advance quickly.
    engine.prepare (192000.0f);
    params.grainDensity = 1.0f;
    params.grainSize = 1.0f;
    params.delayFeedback = 0.7f;
    for (size_t s = 0; s < params.tunes.size(); ++s)
        params.tunes[s] = s % 2 == 0 ? -24.0f : 24.0f;

    // Run until some voice has written past what a 22.05 kHz voice buffer holds.
    int furthest = 0;
    // The buffer size a voice will get once prepared at 22.05 kHz.
    const int bufferAt22k = GrainVoice::bufferSizeFor (22050.0f);
    // Stops once any voice has written past that size, or after one second.
    for (int n = 0; n < 192000 && furthest <= bufferAt22k; ++n)
    {
        float l = sine (n, 441.0), r = l;
        engine.processSample (l, r, params);
        for (int i = 0; i < GrainEngine::kVoiceCount; ++i)
            furthest = std::max (furthest, (int) engine.getVoice (i).writeIndex);
    }

    ASSERT_GT (furthest, bufferAt22k);
    ASSERT_GT (engine.getNumActiveVoices(), 0);

    // Preparing at the lower rate mid-play must stop every voice and shrink the buffers.
    engine.prepare (22050.0f);
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
    EXPECT_EQ (engine.getVoice (0).getBufferSize(), bufferAt22k);

    float peak = 0.0f;
    for (int n = 0; n < 22050; ++n)
    {
        float l = 0.25f * (float) std::sin (2.0 * kPi * 441.0 * n / 22050.0), r = l;
        engine.processSample (l, r, params);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        peak = std::max (peak, std::abs (l));
        // Every voice's write position must stay within its new buffer on every sample.
        for (int i = 0; i < GrainEngine::kVoiceCount; ++i)
            ASSERT_LE (engine.getVoice (i).writeIndex, engine.getVoice (i).getBufferSize());
    }

    // Grains must still sound after the rate change.
    EXPECT_GT (peak, 0.0f);
}
