// A VST3 host may call setupProcessing with a new sample rate while the plug-in is active (the
// interface asks hosts not to, some do). The reverb must then ring as long as in an instance set
// up at that rate from the start, and a host that does so on its own thread while its audio thread
// processes must break nothing: the new rate is only stored there, and the audio thread prepares
// the engine for it itself. The module is loaded through its factory alone, as a DAW does.

#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/base/funknown.cpp"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/eventlist.h"

#include "tests/support/AllocationCounting.h"
#include "tests/support/DecayTime.h"
#include "tests/support/FactoryPreset.h"
#include "tests/support/ProcessingRace.h"
#include "tests/support/SameSamples.h"
#include "tests/support/StateChunk.h"
#include "tests/support/Vst3Module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double kRate = 96000.0;
constexpr int32 kBlock = 512;
constexpr unsigned int kSeed = 3;

// One audio component of the module, with its processing interface.
struct Vst3Processor : orvtest::Vst3Instance
{
    // The blocks the tests process are kBlock long: a larger maximum is still one the host keeps to.
    bool setup (double rate, int32 maxBlock = kBlock)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        return processor->setupProcessing (setup) == kResultOk;
    }

    // The main buses on, the side chain off, as a host sets them up for an insert effect.
    bool start()
    {
        return component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
               && component->setActive (true) == kResultOk && processor->setProcessing (true) != kInternalError;
    }

    // One block's buffers and the process data that points at them: the main input, a silent side
    // chain, the output.
    struct Block
    {
        explicit Block (Vst::IComponent& component, int32 length = kBlock)
        {
            for (int c = 0; c < 2; ++c)
            {
                main[c].assign ((size_t) length, 0.0f);
                side[c].assign ((size_t) length, 0.0f);
                out[c].assign ((size_t) length, 0.0f);
                mainPointers[c] = main[c].data();
                sidePointers[c] = side[c].data();
                outPointers[c] = out[c].data();
            }
            inputs[0].numChannels = 2;
            inputs[0].channelBuffers32 = mainPointers;
            inputs[1].numChannels = 2;
            inputs[1].channelBuffers32 = sidePointers;
            outputs[0].numChannels = 2;
            outputs[0].channelBuffers32 = outPointers;

            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = length;
            data.numInputs = component.getBusCount (Vst::kAudio, Vst::kInput);
            data.numOutputs = 1;
            data.inputs = inputs;
            data.outputs = outputs;
        }

        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;

        std::vector<float> main[2], side[2], out[2];
        float* mainPointers[2] {};
        float* sidePointers[2] {};
        float* outPointers[2] {};
        Vst::AudioBusBuffers inputs[2], outputs[1];
        Vst::ProcessData data;
    };

    // The energy of what a full-scale click in both channels brings out over some blocks.
    double clickEnergy (int blocks)
    {
        Block click (*component);
        double energy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            click.main[0][0] = click.main[1][0] = b == 0 ? 1.0f : 0.0f;
            EXPECT_EQ (processor->process (click.data), kResultOk);
            for (const auto& channel : click.out)
                for (const float sample : channel)
                    energy += (double) sample * sample;
        }
        return energy;
    }

    // The tail of a full-scale click in both channels, the two channels mixed.
    std::vector<float> impulseTail (double seconds)
    {
        Block block (*component);
        std::vector<float> tail;
        for (int b = 0; b < (int) (seconds * kRate) / kBlock; ++b)
        {
            block.main[0][0] = block.main[1][0] = b == 0 ? 1.0f : 0.0f;
            EXPECT_EQ (processor->process (block.data), kResultOk);
            for (int i = 0; i < kBlock; ++i)
                tail.push_back (0.5f * (block.out[0][(size_t) i] + block.out[1][(size_t) i]));
        }
        return tail;
    }
};
} // namespace

TEST (Vst3SampleRate, SetUpAgainWhileActiveRingsAsWhenSetUpFirst)
{
    // The engine draws its random modulation from rand(), and the module draws from it while it
    // loads: with the module loaded first, both instances draw the same.
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    double expected = 0.0;
    {
        std::srand (kSeed);
        Vst3Processor plugin;
        ASSERT_NE (plugin.processor, nullptr);
        ASSERT_TRUE (plugin.setup (kRate));
        ASSERT_TRUE (plugin.start());
        expected = orv::test::decaySeconds (plugin.impulseTail (2.0), kRate, 0.3);
    }
    ASSERT_GT (expected, 1.0);
    ASSERT_LT (expected, 60.0) << "no tail to measure";

    std::srand (kSeed);
    Vst3Processor plugin;
    ASSERT_NE (plugin.processor, nullptr);
    ASSERT_TRUE (plugin.setup (44100.0));
    ASSERT_TRUE (plugin.start());
    ASSERT_TRUE (plugin.setup (kRate));
    const double decay = orv::test::decaySeconds (plugin.impulseTail (2.0), kRate, 0.3);

    EXPECT_NEAR (decay / expected, 1.0, 0.05) << "decay " << decay << " s against " << expected << " s";
}

// The host's own thread sets the rate and the largest block again and again while its audio thread
// processes noise.
TEST (Vst3SampleRate, SetUpAgainOnAnotherThreadWhileProcessingBreaksNothing)
{
    constexpr int kSetUps = 500;
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    Vst3Processor plugin;
    ASSERT_NE (plugin.processor, nullptr);
    ASSERT_TRUE (plugin.setup (48000.0));
    ASSERT_TRUE (plugin.start());

    Vst3Processor::Block block (*plugin.component);
    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    int badSamples = 0, failedBlocks = 0;
    const int blocksDuringSetUps = processWhileChanging (
        [&]
        {
            for (auto& channel : block.main)
                for (auto& sample : channel)
                    sample = noise (random);
            if (plugin.processor->process (block.data) != kResultOk)
                ++failedBlocks;
            for (const auto& channel : block.out)
                for (const float sample : channel)
                    if (! isSaneSample (sample))
                        ++badSamples;
        },
        [&] (int i) { plugin.setup (i % 2 == 0 ? 44100.0 : 48000.0, i % 2 == 0 ? kBlock : 2 * kBlock); }, kSetUps);

    ASSERT_GE (blocksDuringSetUps, 4) << "the audio thread processed nothing";
    EXPECT_EQ (failedBlocks, 0);
    EXPECT_EQ (badSamples, 0);

    // Still a reverb at the last rate set.
    const double energy = plugin.clickEnergy (20);
    EXPECT_GT (energy, 1.0e-6);
    EXPECT_TRUE (std::isfinite (energy));
}

// The host's thread makes calls that change what a block uses back to back while its audio thread
// processes noise, until blocks have begun during such calls: those come out silent (the dry noise
// is in every other block), and the calls wait for the block under way before they change anything.
namespace
{
struct HostChange
{
    const char* name;
    std::function<void (Vst3Processor&, int)> change;
};

const HostChange hostChanges[] = {
    { "SetUpProcessing", [] (Vst3Processor& p, int i) { p.setup (i % 2 == 0 ? 44100.0 : 48000.0, i % 2 == 0 ? kBlock : 2 * kBlock); } },
    { "SwitchOffRearrangeAndOn",
      [] (Vst3Processor& p, int)
      {
          Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
          Vst::SpeakerArrangement outputs[] = { Vst::SpeakerArr::kStereo };
          p.component->setActive (false);
          p.processor->setBusArrangements (inputs, 2, outputs, 1);
          p.component->setActive (true);
      } },
    { "StopAndStartProcessing",
      [] (Vst3Processor& p, int)
      {
          p.processor->setProcessing (false);
          p.processor->setProcessing (true);
      } },
    { "SideChainOnAndOff", [] (Vst3Processor& p, int i) { p.component->activateBus (Vst::kAudio, Vst::kInput, 1, i % 2 == 0); } },
};

class Vst3HostChangeWhileProcessing : public testing::TestWithParam<HostChange>
{
};
} // namespace

TEST_P (Vst3HostChangeWhileProcessing, BlocksBegunMeanwhileAreSilentAndNothingBreaks)
{
    constexpr int kHeldOffBlocks = 50;
    constexpr int kMinimumChanges = 1000;
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    Vst3Processor plugin;
    ASSERT_NE (plugin.processor, nullptr);
    ASSERT_TRUE (plugin.setup (48000.0));
    ASSERT_TRUE (plugin.start());

    Vst3Processor::Block block (*plugin.component);
    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, silentBlocks { 0 }, badSamples { 0 }, failedBlocks { 0 };
    std::thread audio ([&]
                       {
                           while (! done)
                           {
                               for (auto& channel : block.main)
                                   for (auto& sample : channel)
                                       sample = noise (random);
                               if (plugin.processor->process (block.data) != kResultOk)
                                   ++failedBlocks;
                               bool silent = true;
                               for (const auto& channel : block.out)
                                   for (const float sample : channel)
                                   {
                                       silent = silent && sample == 0.0f;
                                       if (! isSaneSample (sample))
                                           ++badSamples;
                                   }
                               if (silent)
                                   ++silentBlocks;
                               ++blocks;
                           }
                       });

    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (blocks < 4 && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    int changes = 0;
    while ((silentBlocks < kHeldOffBlocks || changes < kMinimumChanges) && std::chrono::steady_clock::now() < bound)
        GetParam().change (plugin, changes++);
    done = true;
    audio.join();

    EXPECT_GE (silentBlocks.load(), kHeldOffBlocks) << "no block began during a change in " << changes << " changes and "
                                                    << blocks.load() << " blocks";
    EXPECT_EQ (failedBlocks.load(), 0);
    EXPECT_EQ (badSamples.load(), 0);

    // Still a reverb once the host has done.
    const double energy = plugin.clickEnergy (20);
    EXPECT_GT (energy, 1.0e-6);
    EXPECT_TRUE (std::isfinite (energy));
}

INSTANTIATE_TEST_SUITE_P (Vst3SampleRate, Vst3HostChangeWhileProcessing, testing::ValuesIn (hostChanges),
                          [] (const testing::TestParamInfo<HostChange>& info) { return std::string (info.param.name); });

// A host may process blocks longer than the largest it set up: one that goes on after a set-up
// that failed (a set-up gives up when a block it waits for does not end), or one that breaks the
// rules. Such blocks come out as the same samples do in blocks of the size set up.
namespace
{
struct LongBlocks
{
    const char* name;
    int32 setUpFor, block;
};

class Vst3LongBlocks : public testing::TestWithParam<LongBlocks>
{
};

void PrintTo (const LongBlocks& c, std::ostream* os) { *os << c.name; }

// A note-on or note-off at a frame of a whole render.
struct Note
{
    int32 frame;
    bool on;
    int16 pitch;
};

// Noise bursts through an instance with the given state chunk, set up for blocks of setUpFor, in
// blocks of block, with the given notes; the output, channel after channel.
std::vector<float> renderNoiseBursts (int32 setUpFor, int32 block, int32 length, const std::vector<char>& state = {},
                                      const std::vector<Note>& notes = {})
{
    std::srand (kSeed);
    Vst3Processor plugin;
    EXPECT_NE (plugin.processor, nullptr);
    if (plugin.processor == nullptr || ! plugin.setup (48000.0, setUpFor) || ! plugin.start())
    {
        ADD_FAILURE() << "no instance set up for blocks of " << setUpFor;
        return {};
    }
    if (! state.empty())
    {
        auto* stream = new MemoryStream (const_cast<char*> (state.data()), (TSize) state.size());
        EXPECT_EQ (plugin.component->setState (stream), kResultOk);
        stream->release();
    }

    Vst3Processor::Block buffers (*plugin.component, block);
    Vst::EventList events ((int32) notes.size() + 1);
    buffers.data.inputEvents = &events;
    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> output[2];
    for (int32 start = 0; start < length; start += block)
    {
        for (int32 i = 0; i < block; ++i)
        {
            const bool burst = (start + i) % 12000 < 2000;
            for (auto& channel : buffers.main)
                channel[(size_t) i] = burst ? noise (random) : 0.0f;
            for (auto& channel : buffers.out)
                channel[(size_t) i] = 12345.0f;
        }
        events.clear();
        for (const auto& note : notes)
        {
            if (note.frame < start || note.frame >= start + block)
                continue;
            Vst::Event event {};
            event.sampleOffset = note.frame - start;
            event.type = note.on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
            if (note.on)
                event.noteOn = { 0, note.pitch, 0.0f, 0.8f, 0, -1 };
            else
                event.noteOff = { 0, note.pitch, 0.0f, -1, 0.0f };
            events.addEvent (event);
        }
        EXPECT_EQ (plugin.processor->process (buffers.data), kResultOk);
        for (int c = 0; c < 2; ++c)
            output[c].insert (output[c].end(), buffers.out[c].begin(), buffers.out[c].end());
    }
    output[0].insert (output[0].end(), output[1].begin(), output[1].end());
    return output[0];
}

const LongBlocks longBlocks[] = {
    { "TwiceTheSizeSetUp", 256, 512 },
    { "FourTimesTheSizeSetUp", 128, 512 },
};
} // namespace

TEST_P (Vst3LongBlocks, SoundAsTheSameSamplesInBlocksOfTheSizeSetUp)
{
    constexpr int32 kLength = 24 * 1024; // half a second and a little more
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    const auto& c = GetParam();
    const auto expected = renderNoiseBursts (c.setUpFor, c.setUpFor, kLength);
    const auto got = renderNoiseBursts (c.setUpFor, c.block, kLength);
    orvtest::expectTheSameSamples (expected, got, (size_t) kLength);
}

INSTANTIATE_TEST_SUITE_P (Vst3SampleRate, Vst3LongBlocks, testing::ValuesIn (longBlocks),
                          [] (const testing::TestParamInfo<LongBlocks>& info) { return std::string (info.param.name); });

// A note-on restarts the grains' step sequence of a preset that follows MIDI: at frame 5,000 of a
// block of eight times the size set up (once the sequence has moved on), it restarts it at its own
// frame, as in blocks of the size set up, not at the start of the piece of the block it falls in,
// nor never; and so does a note among more events than the wrapper holds for one piece.
namespace
{
constexpr int32 kBlockSetUp = 1024, kLongBlock = 8 * kBlockSetUp, kLongBlocks = 6;

struct NotesInLongBlocks
{
    const char* name;
    std::vector<Note> notes;
};

class Vst3LongBlocksWithNotes : public testing::TestWithParam<NotesInLongBlocks>
{
};

void PrintTo (const NotesInLongBlocks& c, std::ostream* os) { *os << c.name; }

// Note-offs every fourth frame of a stretch of the size set up, more than the wrapper has room for
// in one piece, and a note-on after the first of them that fit.
std::vector<Note> aNoteOnAmongNoteOffs()
{
    constexpr int32 kFrom = 3 * kLongBlock + kBlockSetUp, kNoteOn = kFrom + 900;
    std::vector<Note> notes;
    for (int32 frame = kFrom; frame < kFrom + kBlockSetUp; frame += 4)
    {
        if (frame == kNoteOn)
            notes.push_back ({ frame, true, 64 });
        notes.push_back ({ frame, false, (int16) (frame / 4 % 128) });
    }
    return notes;
}

const NotesInLongBlocks notesInLongBlocks[] = {
    { "ANoteOn", { { 3 * kLongBlock + 5000, true, 60 } } },
    { "ANoteOnAmongMoreEventsThanOnePieceHolds", aNoteOnAmongNoteOffs() },
};
} // namespace

TEST_P (Vst3LongBlocksWithNotes, ANoteOnInABlockOfEightTimesTheSizeSetUpRestartsTheGrainsAtItsFrame)
{
    constexpr int32 kLength = kLongBlocks * kLongBlock;
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    const auto document = orvtest::factoryPreset ("Factory ORV/Sequences/Seq Soft Melody.orvnimbra");
    ASSERT_NE (document.find ("grainmiditrigger=\"1.0\""), std::string::npos);
    const auto preset = orvtest::stateChunkOf (document);
    const auto& notes = GetParam().notes;
    const auto expected = renderNoiseBursts (kBlockSetUp, kBlockSetUp, kLength, preset, notes);
    const auto got = renderNoiseBursts (kBlockSetUp, kLongBlock, kLength, preset, notes);
    orvtest::expectTheSameSamples (expected, got, (size_t) kLength);

    // The note-ons are heard: without them the same input renders otherwise.
    std::vector<Note> noteOffs;
    std::copy_if (notes.begin(), notes.end(), std::back_inserter (noteOffs), [] (const Note& n) { return ! n.on; });
    EXPECT_NE (renderNoiseBursts (kBlockSetUp, kBlockSetUp, kLength, preset, noteOffs), expected);
}

INSTANTIATE_TEST_SUITE_P (Vst3SampleRate, Vst3LongBlocksWithNotes, testing::ValuesIn (notesInLongBlocks),
                          [] (const testing::TestParamInfo<NotesInLongBlocks>& info) { return std::string (info.param.name); });

#if ORV_COUNTS_ALLOCATIONS
// The wrapper's list of a piece's events is made in advance: a piece whose events would need more
// room than it has ends early rather than grow it on the audio thread. (The wrapper's own list of
// the block's events grows to hold them in blocks of the size set up, before.)
TEST (Vst3LongBlocksWithNotes, APieceWithMoreEventsThanItsListHoldsAllocatesNothing)
{
    ASSERT_NE (orvtest::loadedVst3Module(), nullptr) << dlerror();
    Vst3Processor plugin;
    ASSERT_NE (plugin.processor, nullptr);
    ASSERT_TRUE (plugin.setup (48000.0, kBlockSetUp) && plugin.start());

    Vst::EventList events (kBlockSetUp);
    for (int32 frame = 0; frame < kBlockSetUp; frame += 2)
    {
        Vst::Event event {};
        event.sampleOffset = frame;
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff = { 0, (int16) (frame % 128), 0.0f, -1, 0.0f };
        events.addEvent (event);
    }
    Vst3Processor::Block whole (*plugin.component, kBlockSetUp), longBlock (*plugin.component, kLongBlock);
    whole.data.inputEvents = longBlock.data.inputEvents = &events;
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (plugin.processor->process (whole.data), kResultOk);

    orvtest::AllocationWindow window;
    const auto result = plugin.processor->process (longBlock.data);
    window.stop();
    EXPECT_EQ (result, kResultOk);
    EXPECT_EQ (window.allocated(), 0);
}
#endif
