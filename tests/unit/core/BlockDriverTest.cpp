#include "ProcessorTestHelpers.h"

#include "engine/MixGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace orv::test;

namespace
{
constexpr int kBlock = 512;

// Preparation writes the grain timing's rate and nothing else does: a value no host uses,
// written between two host calls, tells whether the engine was prepared in the second call.
class PrepareWatch
{
public:
    explicit PrepareWatch (OrvCore& c) : core (c) { arm(); }

    void check()
    {
        const float rate = core.getEngine().getGrainParameters().syncSampleRate;
        if (! exactlyEqual (rate, kUnusedRate))
            prepared.push_back (rate);
        arm();
    }

    std::vector<float> prepared;

private:
    static constexpr float kUnusedRate = 12345.0f;
    void arm() { core.getEngine().getGrainParameters().syncSampleRate = kUnusedRate; }
    OrvCore& core;
};

struct HostStep
{
    enum Kind { prepareToPlay, block } kind;
    double rate;
};
} // namespace

TEST (BlockDriver, PreparesTheEngineOncePerNewHostRate)
{
    using S = HostStep;
    const struct
    {
        const char* name;
        std::vector<HostStep> steps;
        std::vector<float> preparedRates;
    } cases[] = {
        { "first block at 48 kHz, then another", { { S::block, 48000 }, { S::block, 48000 } }, { 48000.0f } },
        { "prepareToPlay then blocks at its rate",
          { { S::prepareToPlay, 48000 }, { S::block, 48000 }, { S::block, 48000 } },
          { 48000.0f } },
        { "prepareToPlay twice at one rate", { { S::prepareToPlay, 48000 }, { S::prepareToPlay, 48000 }, { S::block, 48000 } },
          { 48000.0f } },
        { "44.1 kHz to 96 kHz between blocks, without prepareToPlay",
          { { S::block, 44100 }, { S::block, 44100 }, { S::block, 96000 }, { S::block, 96000 } },
          { 44100.0f, 96000.0f } },
        { "prepareToPlay at each new rate",
          { { S::prepareToPlay, 44100 }, { S::block, 44100 }, { S::prepareToPlay, 96000 }, { S::block, 96000 } },
          { 44100.0f, 96000.0f } },
        { "a rate of 100 Hz or less prepares nothing until a real one comes",
          { { S::block, 50 }, { S::block, 100 }, { S::block, 48000 }, { S::block, 48000 } },
          { 48000.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvCore core;
        PrepareWatch watch (core);
        juce::AudioBuffer<float> buffer (2, kBlock);

        for (const auto& step : c.steps)
        {
            core.setRateAndBufferSizeDetails (step.rate, kBlock);
            if (step.kind == HostStep::prepareToPlay)
                core.prepareToPlay (step.rate, kBlock);
            else
                processSilentBlock (core, buffer);
            watch.check();
        }

        EXPECT_EQ (watch.prepared, c.preparedRates);
        const float lastRate = c.preparedRates.back();
        EXPECT_EQ (core.getEngine().getSampleRate(), lastRate);
        EXPECT_EQ (core.getEngine().getReverbCore().preDelayLeft.getLength(),
                   (int) lastRate == 48000 ? 480013 : 960017); // ten seconds, rounded up to a prime
    }
}

//==============================================================================
// Offline hosts prepare before every render; the render starts at the levels set, however the
// host orders its calls. With the wet knob at 0 the output is the input at the dry knob's gain
// from the first sample of the first block.
TEST (BlockDriver, FirstBlockAfterAPrepareIsAtTheDryLevel)
{
    constexpr double rate = 48000.0;
    constexpr float dryKnob = 0.7f;
    using Step = std::function<void (OrvCore&, juce::AudioBuffer<float>&)>;
    const Step setLevels = [] (OrvCore& core, juce::AudioBuffer<float>&) {
        setParameter (core, "wet", 0.0f);
        setParameter (core, "dry", dryKnob);
    };
    const Step prepare = [] (OrvCore& core, juce::AudioBuffer<float>&) { core.prepareToPlay (rate, kBlock); };
    const Step runAtOtherLevels = [] (OrvCore& core, juce::AudioBuffer<float>& buffer) {
        setParameter (core, "wet", 1.0f);
        setParameter (core, "dry", 0.2f);
        juce::Random random (8);
        for (int b = 0; b < 50; ++b)
            processNoiseBlock (core, buffer, random, 0.5f);
    };

    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        { "levels set, then prepareToPlay", { setLevels, prepare } },
        { "prepareToPlay, then the levels set before the first block", { prepare, setLevels } },
        { "no prepareToPlay: the first block prepares", { setLevels } },
        { "a run at other levels, then prepared again at the same rate",
          { prepare, runAtOtherLevels, setLevels, prepare } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DeterministicSeeds seeds;
        OrvCore core;
        usePlainReverb (core);
        configure (core, rate, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (const auto& step : c.steps)
            step (core, buffer);

        juce::Random random (21);
        buffer.clear();
        fillNoise (buffer, random, 0.5f);
        const juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        core.processBlock (buffer, midi);

        const float gain = mixGain (dryKnob);
        int wrong = 0, firstWrong = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (std::abs (buffer.getSample (ch, i) - gain * input.getSample (ch, i)) > 1.0e-6f && wrong++ == 0)
                    firstWrong = i;
        EXPECT_EQ (wrong, 0) << "first at sample " << firstWrong;
    }
}

//==============================================================================
// A note-on with a velocity restarts the step sequence when MIDI triggering is on; nothing else
// does. In random play the grain engine leaves the step index alone, so only the driver moves it.
TEST (BlockDriver, NoteOnsRestartTheStepSequenceOnlyWhenTheyShould)
{
    const struct
    {
        const char* name;
        juce::MidiMessage message;
        bool midiTrigger;
        int offset;
        bool restarts;
    } cases[] = {
        { "note-on", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, 100, true },
        { "note-on with velocity 0", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), true, 100, false },
        { "channel 16, velocity 1", juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), true, 100, true },
        { "channel 16, velocity 1, trigger off", juce::MidiMessage::noteOn (16, 60, (juce::uint8) 1), false, 100, false },
        { "note-off", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), true, 100, false },
        { "controller", juce::MidiMessage::controllerEvent (1, 7, 100), true, 100, false },
        { "at the first sample", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, 0, true },
        { "at the last sample", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, kBlock - 1, true },
        { "at the block length", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, kBlock, false },
        { "past the block", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, kBlock + 300, false },
    };

    constexpr int kUntouchedStep = 7;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvCore core;
        configure (core, 48000, kBlock);
        usePlainReverb (core);
        setParameter (core, "grainplaymode", 1.0f);
        setParameter (core, "grainmiditrigger", c.midiTrigger ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (2, kBlock);
        processSilentBlock (core, buffer);

        auto& grain = core.getEngine().getGrainParameters();
        grain.grainStepIndex = kUntouchedStep;

        juce::MidiBuffer midi;
        midi.addEvent (c.message, c.offset);
        buffer.clear();
        core.processBlock (buffer, midi);
        EXPECT_EQ (grain.grainStepIndex, c.restarts ? 0 : kUntouchedStep);
        EXPECT_EQ (midi.getNumEvents(), 1);

        // Nothing is carried into the next block.
        processSilentBlock (core, buffer);
        EXPECT_EQ (grain.grainStepIndex, c.restarts ? 0 : kUntouchedStep);
    }
}

// In synced play a grain fires exactly when the sync phase wraps. A note-on at that same sample
// is taken before the sample is processed, so the grain plays step 0; one sample later it is not.
TEST (BlockDriver, NoteOnIsTakenBeforeTheSampleAtItsOffset)
{
    constexpr int kFiringSample = 200;
    const struct
    {
        const char* name;
        int noteOffset; // -1: no note
        int firedStep;
        int nextStep;
    } cases[] = {
        { "no note", -1, 7, 8 },
        { "note at the firing sample", kFiringSample, 0, 1 },
        { "note one sample later", kFiringSample + 1, 7, 0 },
        { "note one sample earlier", kFiringSample - 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvCore core;
        configure (core, 48000, kBlock);
        usePlainReverb (core);
        setParameter (core, "grainsync", 1.0f);
        setParameter (core, "grainsynctime", 0.0f); // 1/128: one grain every 750 samples at 120 bpm
        setParameter (core, "grainplaymode", 0.0f);
        setParameter (core, "grainsequencelength", 15.0f);
        setParameter (core, "grainmiditrigger", 1.0f);

        juce::AudioBuffer<float> buffer (2, kBlock);
        processSilentBlock (core, buffer);
        core.reset(); // every voice free

        auto& grain = core.getEngine().getGrainParameters();
        const float increment = grain.syncPhaseIncrement;
        ASSERT_NEAR (increment, 1.0f / 750.0f, 1e-7f);
        grain.syncPhase = 1.0f - ((float) kFiringSample + 0.5f) * increment;
        grain.grainStepIndex = 7;
        for (auto& flag : grain.stepTriggered)
            flag = 0;

        juce::MidiBuffer midi;
        if (c.noteOffset >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), c.noteOffset);
        buffer.clear();
        core.processBlock (buffer, midi);

        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (grain.stepTriggered[(size_t) step].load(), step == c.firedStep ? 1 : 0) << "step " << step;
        EXPECT_EQ (grain.grainStepIndex, c.nextStep);
    }
}

//==============================================================================
// The reverb core is cleared when the transport starts and after a bypassed block, once each.
// A cleared reverb answers a silent block with exact silence; a ringing one does not.
namespace
{
struct BlockDriverTransport : ::testing::Test
{
    OrvCore core;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::Random random { 5 };

    void SetUp() override
    {
        configure (core, 48000, kBlock);
        usePlainReverb (core);
        core.setPlayHead (&playHead);
        fill();
    }

    void fill()
    {
        for (int i = 0; i < 4; ++i)
            processNoiseBlock (core, buffer, random, 0.5f);
    }

    // Processes one silent block; true when it came out silent, i.e. the reverb was cleared first.
    bool silentBlockWasCleared()
    {
        processSilentBlock (core, buffer);
        return energyOf (buffer) <= 0.0;
    }
};
} // namespace

TEST_F (BlockDriverTransport, StoppedTransportKeepsTheTail)
{
    EXPECT_FALSE (silentBlockWasCleared());
    fill();
    EXPECT_FALSE (silentBlockWasCleared());
}

TEST_F (BlockDriverTransport, TransportStartClearsTheReverbOnce)
{
    playHead.info.setIsPlaying (true);
    EXPECT_TRUE (silentBlockWasCleared());

    fill();
    EXPECT_FALSE (silentBlockWasCleared());
    fill();
    EXPECT_FALSE (silentBlockWasCleared());

    // Stop, then start again: a second start, a second clear.
    playHead.info.setIsPlaying (false);
    fill();
    playHead.info.setIsPlaying (true);
    EXPECT_TRUE (silentBlockWasCleared());
}

TEST_F (BlockDriverTransport, BlockWithoutPositionCountsAsStopped)
{
    playHead.info.setIsPlaying (true);
    fill();
    playHead.reportsPosition = false;
    fill();
    playHead.reportsPosition = true;
    EXPECT_TRUE (silentBlockWasCleared());
}

TEST_F (BlockDriverTransport, BypassedBlockPassesAudioAndClearsTheReverbOnceAfter)
{
    fillNoise (buffer, random, 0.5f);
    juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    core.processBlockBypassed (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

    EXPECT_TRUE (silentBlockWasCleared());
    fill();
    EXPECT_FALSE (silentBlockWasCleared());
}

//==============================================================================
// Tempo, time signature and sync phase from the play head.
namespace
{
struct BlockDriverPlayHead : ::testing::Test
{
    OrvCore core;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    GrainParameters& grain = core.getEngine().getGrainParameters();

    void SetUp() override
    {
        configure (core, 48000, kBlock);
        usePlainReverb (core);
    }

    void block() { processSilentBlock (core, buffer); }
};
} // namespace

TEST_F (BlockDriverPlayHead, TempoComesFromThePlayHeadOrIs120)
{
    block();
    EXPECT_EQ (core.getEngine().getHostTempo(), 120.0f);

    core.setPlayHead (&playHead);
    playHead.info.setBpm (90.0);
    block();
    EXPECT_EQ (core.getEngine().getHostTempo(), 90.0f);
    EXPECT_EQ (grain.syncBpm.load(), 90.0f);
    EXPECT_FLOAT_EQ (grain.samplesPerBeat.load(), 32000.0f);

    // The delay follows the tempo: "1/4" is 60 s at 1 beat per minute.
    setParameter (core, "delaysync", 1.0f);
    setParameter (core, "delay", 0.8337f);
    EXPECT_EQ (core.getParams().delayTimeText.get(), "1/4");
    EXPECT_NEAR (core.getEngine().getPreDelaySeconds(), 60.0 / 90.0, 1e-6);
    playHead.info.setBpm (150.0);
    block();
    EXPECT_NEAR (core.getEngine().getPreDelaySeconds(), 60.0 / 150.0, 1e-6);

    // A position without a tempo, or with one that is no tempo, counts as 120.
    for (auto bpm : { juce::Optional<double>(), juce::Optional<double> (0.0), juce::Optional<double> (-60.0),
                      juce::Optional<double> (std::numeric_limits<double>::quiet_NaN()) })
    {
        playHead.info.setBpm (150.0);
        block();
        playHead.info.setBpm (bpm);
        block();
        EXPECT_EQ (core.getEngine().getHostTempo(), 120.0f);
        EXPECT_NEAR (core.getEngine().getPreDelaySeconds(), 0.5, 1e-6);
    }
}

TEST_F (BlockDriverPlayHead, TimeSignatureIsStoredAndZerosCount4)
{
    core.setPlayHead (&playHead);
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 8 });
    block();
    EXPECT_EQ (grain.timeSigNumerator.load(), 3.0f);
    EXPECT_EQ (grain.timeSigDenominator.load(), 8.0f);

    // 0/0 is replaced by 4/4 and gives no sync phase, even while playing.
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 });
    playHead.info.setIsPlaying (true);
    playHead.info.setPpqPosition (7.6);
    grain.syncPhase = 0.3f;
    block();
    EXPECT_EQ (grain.timeSigNumerator.load(), 4.0f);
    EXPECT_EQ (grain.timeSigDenominator.load(), 4.0f);
    EXPECT_EQ (grain.syncPhase, 0.3f);
}

TEST_F (BlockDriverPlayHead, SyncPhaseFollowsThePositionAndMarksTheWrap)
{
    // A quarter-note grain grid in 4/4: the phase is the fraction of the quarter-note position.
    setParameter (core, "grainsynctime", 15.0f / 23.0f);
    core.setPlayHead (&playHead);
    playHead.info.setIsPlaying (true);

    playHead.info.setPpqPosition (3.25);
    block();
    EXPECT_NEAR (grain.syncPhase, 0.25f, 1e-6f);
    EXPECT_FALSE (grain.syncRestarted);

    playHead.info.setPpqPosition (3.97);
    block();
    EXPECT_NEAR (grain.syncPhase, 0.97f, 1e-5f);
    EXPECT_FALSE (grain.syncRestarted);

    playHead.info.setPpqPosition (4.1);
    block();
    EXPECT_NEAR (grain.syncPhase, 0.1f, 1e-5f);
    EXPECT_TRUE (grain.syncRestarted);

    // Stopped: the phase stays where it was.
    playHead.info.setIsPlaying (false);
    playHead.info.setPpqPosition (4.7);
    block();
    EXPECT_NEAR (grain.syncPhase, 0.1f, 1e-5f);
}

//==============================================================================
// The side-chain reaches the ducking detector. Two processors run alike (same seeds, same input)
// give the same samples exactly when their engines saw the same side-chain pair.
namespace
{
using SideFill = std::function<void (juce::AudioBuffer<float>&, int firstSideChannel, juce::Random&, juce::Random&)>;

std::vector<float> renderWithSideChain (const juce::AudioChannelSet& sideChain, const SideFill& fillSide)
{
    DeterministicSeeds seeds;
    OrvCore core;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (sideChain);
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (core.setBusesLayout (layout));

    configure (core, 48000, kBlock);
    usePlainReverb (core);
    setParameter (core, "ducking", 1.0f);
    setParameter (core, "sidechain", 1.0f);

    const int channels = std::max (core.getTotalNumInputChannels(), core.getTotalNumOutputChannels());
    EXPECT_EQ (channels, 2 + sideChain.size());
    juce::AudioBuffer<float> buffer (channels, kBlock);
    juce::Random mainRandom (11), sideRandom (12), junkRandom (13);
    juce::MidiBuffer midi;

    std::vector<float> output;
    for (int block = 0; block < 12; ++block)
    {
        buffer.clear();
        fillNoise (buffer, mainRandom, 0.1f);
        fillSide (buffer, 2, sideRandom, junkRandom);
        core.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
    }
    return output;
}

// Loud bursts, a block on and a block off, so the ducking both pulls down and lets go.
float burst (juce::Random& r, int i) { return (i / 256) % 2 == 0 ? (r.nextFloat() - 0.5f) : 0.0f; }

void nothing (juce::AudioBuffer<float>&, int, juce::Random&, juce::Random&) {}

void sameOnBoth (juce::AudioBuffer<float>& b, int first, juce::Random& r, juce::Random&)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float x = burst (r, i);
        b.setSample (first, i, x);
        b.setSample (first + 1, i, x);
    }
}

void monoOnly (juce::AudioBuffer<float>& b, int first, juce::Random& r, juce::Random&)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (first, i, burst (r, i));
}

void twoSignals (juce::AudioBuffer<float>& b, int first, juce::Random& r, juce::Random&)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (first, i, 0.05f * burst (r, i));
        b.setSample (first + 1, i, burst (r, i + 256));
    }
}

void twoSignalsAndLoudRest (juce::AudioBuffer<float>& b, int first, juce::Random& r, juce::Random& junk)
{
    twoSignals (b, first, r, junk);
    for (int c = first + 2; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 4.0f * (junk.nextFloat() - 0.5f));
}

void rightOnly (juce::AudioBuffer<float>& b, int first, juce::Random& r, juce::Random&)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (first + 1, i, burst (r, i));
}
} // namespace

TEST (BlockDriver, SideChainOfAnyWidthGivesTheEngineItsFirstTwoChannels)
{
    using Set = juce::AudioChannelSet;
    const auto silentStereo = renderWithSideChain (Set::stereo(), nothing);

    // Disabled: the engine sees zeros.
    EXPECT_EQ (firstDifference (renderWithSideChain (Set::disabled(), nothing), silentStereo), -1);

    // The side-chain matters, the right channel too.
    const auto same = renderWithSideChain (Set::stereo(), sameOnBoth);
    EXPECT_NE (firstDifference (same, silentStereo), -1);
    EXPECT_NE (firstDifference (renderWithSideChain (Set::stereo(), rightOnly), silentStereo), -1);

    // One channel serves as both.
    EXPECT_EQ (firstDifference (renderWithSideChain (Set::mono(), monoOnly), same), -1);

    // Six channels: the first two are the pair, the rest is not heard.
    EXPECT_EQ (firstDifference (renderWithSideChain (Set::discreteChannels (6), twoSignalsAndLoudRest),
                                renderWithSideChain (Set::stereo(), twoSignals)),
               -1);
}

//==============================================================================
// The engine renders the runs between MIDI events in one call each. A note-on still restarts the
// step sequence before the very sample at its offset: a long block with many events renders what
// one-sample blocks render, each event sent with the sample it belongs to.
namespace
{
std::vector<float> renderWithNoteOns (int blockSize, bool noteOns = true)
{
    constexpr int kLongBlocks = 40;
    const DeterministicSeeds seeds;
    OrvCore core;
    configure (core, 48000, blockSize);
    resetToDefaults (core);
    setParameter (core, "grainmiditrigger", 1.0f);
    setParameter (core, "grainplaymode", 0.0f);
    setParameter (core, "grainsequencelength", 15.0f);
    setParameter (core, "graindensity", 1.0f);
    setParameter (core, "grainsize", 0.0f);
    setParameter (core, "grainreverbmix", 1.0f);
    for (int step = 0; step < 16; ++step)
        setParameter (core, "grainTune" + juce::String (step), (float) ((step * 5) % 25 - 12));

    // Note-ons and a controller, bunched and spread, at the block's first and last sample too.
    juce::MidiBuffer midi;
    for (int block = 0; block < kLongBlocks; ++block)
    {
        const int first = block * kBlock;
        for (int offset : { (block * 37) % kBlock, (block * 101 + 5) % kBlock, (block * 101 + 6) % kBlock })
            if (noteOns)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), first + offset);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), first + (block * 13) % kBlock);
        if (noteOns && block % 4 == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), first);
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), first + kBlock - 1);
        }
    }

    const int numSamples = kLongBlocks * kBlock;
    juce::Random random (17);
    std::vector<float> input ((size_t) (2 * numSamples));
    for (size_t k = 0; k < input.size(); ++k)
        input[k] = (k / 2) % 9600 < 2400 ? random.nextFloat() - 0.5f : 0.0f;

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input[(size_t) (2 * (start + i) + c)]);

        juce::MidiBuffer blockMidi;
        for (const auto event : midi)
            if (event.samplePosition >= start && event.samplePosition < start + blockSize)
                blockMidi.addEvent (event.getMessage(), event.samplePosition - start);

        core.processBlock (buffer, blockMidi);
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                output.push_back (buffer.getSample (c, i));
    }
    return output;
}
} // namespace

TEST (BlockDriver, NoteOnsLandOnTheSameSampleInLongBlocksAsInOneSampleBlocks)
{
    const auto oneSampleBlocks = renderWithNoteOns (1);
    EXPECT_EQ (firstDifference (renderWithNoteOns (kBlock), oneSampleBlocks), -1);

    // The note-ons are heard: the same signal without them renders otherwise.
    EXPECT_NE (firstDifference (renderWithNoteOns (kBlock, false), oneSampleBlocks), -1);
}
