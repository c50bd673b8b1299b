// A host may process blocks longer than the block size it set: they come out as the same samples
// do in blocks of the size set, whether the host gives each output channel a buffer of its own or
// one buffer for all (for which JUCE's wrapper keeps channels of twice the size set), and a MIDI
// event the host hands over for such a block is taken at its own frame.

#include "tests/support/AllocationCounting.h"
#include "tests/support/FactoryPreset.h"
#include "tests/support/SameSamples.h"
#include "tests/support/StateChunk.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr unsigned int kSeed = 3;

struct LongBlocks
{
    const char* name;
    int setFor, block;
    Vst2Instance::Outputs outputs;
};

class Vst2LongBlocks : public ::testing::TestWithParam<LongBlocks>
{
};

void PrintTo (const LongBlocks& c, std::ostream* os) { *os << c.name; }

// Noise bursts through an instance switched on with blocks of setFor, in blocks of block, with
// the given state chunk and MIDI (at frames of the whole); the output, channel after channel.
std::vector<float> renderNoiseBursts (const LongBlocks& c, int block, int length, const std::vector<char>& state = {},
                                      const std::vector<Vst2Instance::Midi>& midi = {})
{
    std::srand (kSeed);
    Vst2Instance plugin;
    EXPECT_TRUE (plugin.isValid());
    if (! plugin.isValid())
        return {};
    if (! state.empty())
        plugin.setChunk (state);
    plugin.start (48000.0, c.setFor);

    std::minstd_rand random (kSeed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> output[2];
    for (int start = 0; start < length; start += block)
    {
        std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) block, 0.0f));
        for (int i = 0; i < block; ++i)
            if ((start + i) % 12000 < 2000)
                input[0][(size_t) i] = input[1][(size_t) i] = noise (random);
        std::vector<Vst2Instance::Midi> blockMidi;
        for (auto message : midi)
            if (message.frame >= start && message.frame < start + block)
                blockMidi.push_back ({ message.frame - start, { message.bytes[0], message.bytes[1], message.bytes[2] } });
        if (! blockMidi.empty())
            plugin.sendMidi (blockMidi);
        const auto out = plugin.process (input, c.outputs);
        for (int ch = 0; ch < 2; ++ch)
            output[ch].insert (output[ch].end(), out[(size_t) ch].begin(), out[(size_t) ch].end());
    }
    output[0].insert (output[0].end(), output[1].begin(), output[1].end());
    return output[0];
}
} // namespace

TEST_P (Vst2LongBlocks, SoundAsTheSameSamplesInBlocksOfTheSizeSet)
{
    constexpr int kLength = 24 * 1024; // half a second and a little more
    const auto& c = GetParam();
    const auto expected = renderNoiseBursts (c, c.setFor, kLength);
    const auto got = renderNoiseBursts (c, c.block, kLength);
    orvtest::expectTheSameSamples (expected, got, (size_t) kLength);
}

INSTANTIATE_TEST_SUITE_P (
    Vst2SampleRate, Vst2LongBlocks,
    ::testing::Values (LongBlocks { "TwiceTheSizeSet", 256, 512, Vst2Instance::Outputs::ownBuffers },
                       LongBlocks { "TwiceTheSizeSetIntoOneOutputBuffer", 256, 512, Vst2Instance::Outputs::oneBuffer },
                       LongBlocks { "FourTimesTheSizeSetIntoOneOutputBuffer", 128, 512, Vst2Instance::Outputs::oneBuffer }),
    [] (const ::testing::TestParamInfo<LongBlocks>& info) { return std::string (info.param.name); });

// A note-on restarts the grains' step sequence of a preset that follows MIDI: at frame 5,000 of a
// block of eight times the size set (once the sequence has moved on), it restarts it at its own
// frame, as in blocks of the size set, not at the start of the piece of the block it is handed
// with, nor never; and so does a note among more events than JUCE's wrapper holds for one piece.
namespace
{
constexpr int kBlockSet = 1024, kLongBlock = 8 * kBlockSet, kLongBlocks = 6;
constexpr int kNoteAt = 3 * kLongBlock + 5000;

struct MidiInLongBlocks
{
    const char* name;
    std::vector<Vst2Instance::Midi> midi;
};

class Vst2LongBlocksWithMidi : public ::testing::TestWithParam<MidiInLongBlocks>
{
};

void PrintTo (const MidiInLongBlocks& c, std::ostream* os) { *os << c.name; }

// Controller changes every fourth frame of a stretch of the size set, more than JUCE's wrapper
// has room for in one piece, and a note-on after the first of them that fit.
std::vector<Vst2Instance::Midi> aNoteAmongControllerChanges()
{
    constexpr int kFrom = 3 * kLongBlock + kBlockSet, kNote = kFrom + 900;
    std::vector<Vst2Instance::Midi> midi;
    for (int frame = kFrom; frame < kFrom + kBlockSet; frame += 4)
    {
        if (frame == kNote)
            midi.push_back ({ frame, { 0x90, 64, 90 } });
        midi.push_back ({ frame, { 0xb0, 7, (unsigned char) (frame / 4 % 128) } });
    }
    return midi;
}

std::vector<Vst2Instance::Midi> withoutNotes (std::vector<Vst2Instance::Midi> midi)
{
    midi.erase (std::remove_if (midi.begin(), midi.end(), [] (const auto& m) { return (m.bytes[0] & 0xf0) == 0x90; }), midi.end());
    return midi;
}

const MidiInLongBlocks midiInLongBlocks[] = {
    { "ANote", { { kNoteAt, { 0x90, 60, 100 } } } },
    { "ANoteAmongMoreEventsThanOnePieceHoldsInJuce", aNoteAmongControllerChanges() },
};
} // namespace

TEST_P (Vst2LongBlocksWithMidi, ANoteInABlockOfEightTimesTheSizeSetRestartsTheGrainsAtItsFrame)
{
    constexpr int kLength = kLongBlocks * kLongBlock;
    const LongBlocks c { "", kBlockSet, kLongBlock, Vst2Instance::Outputs::ownBuffers };
    const auto document = orvtest::factoryPreset ("Factory ORV/Sequences/Seq Soft Melody.orvnimbra");
    ASSERT_NE (document.find ("grainmiditrigger=\"1.0\""), std::string::npos);
    const auto preset = orvtest::stateChunkOf (document);
    const auto& midi = GetParam().midi;
    const auto expected = renderNoiseBursts (c, c.setFor, kLength, preset, midi);
    const auto got = renderNoiseBursts (c, c.block, kLength, preset, midi);
    orvtest::expectTheSameSamples (expected, got, (size_t) kLength);

    // The notes are heard: without them the same input renders otherwise.
    EXPECT_NE (renderNoiseBursts (c, c.setFor, kLength, preset, withoutNotes (midi)), expected);
}

INSTANTIATE_TEST_SUITE_P (Vst2SampleRate, Vst2LongBlocksWithMidi, ::testing::ValuesIn (midiInLongBlocks),
                          [] (const ::testing::TestParamInfo<MidiInLongBlocks>& info) { return std::string (info.param.name); });

#if ORV_COUNTS_ALLOCATIONS
// JUCE's wrapper keeps a list of a block's events with room for a number of them, and grows it, on
// the audio thread, for more: a long block hands each piece no more than that room holds, and the
// plug-in keeps the events until then in room of its own.
TEST (Vst2LongBlocksWithMidi, ABlockWithMoreEventsThanJucesListHoldsAllocatesNothing)
{
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    plugin.start (48000.0, kBlockSet);

    std::vector<std::vector<float>> inputs ((size_t) plugin.effect->numInputs, std::vector<float> (kLongBlock, 0.1f));
    std::vector<std::vector<float>> outputs ((size_t) plugin.effect->numOutputs, std::vector<float> (kLongBlock));
    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back (channel.data());
    for (auto& channel : outputs)
        out.push_back (channel.data());
    const auto block = [&] { plugin.effect->processReplacing (plugin.effect, in.data(), out.data(), kLongBlock); };

    std::vector<Vst2Instance::Midi> noteOffs;
    for (int frame = 0; frame < kBlockSet; frame += 2)
        noteOffs.push_back ({ frame, { 0x80, (unsigned char) (frame % 128), 0 } });
    Vst2Instance::MidiList events (noteOffs);
    for (int b = 0; b < 3; ++b)
        block();

    orvtest::AllocationWindow window;
    plugin.dispatch (vst24::effect::processEvents, 0, 0, events.events());
    block();
    window.stop();
    EXPECT_EQ (window.allocated(), 0);
}
#endif
