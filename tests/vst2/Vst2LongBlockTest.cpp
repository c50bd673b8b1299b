// A host may process blocks longer than the block size it set: they come out as the same samples
// do in blocks of the size set, whether the host gives each output channel a buffer of its own or
// one buffer for all (for which JUCE's wrapper keeps channels of twice the size set).

#include "tests/vst2/Vst2TestHost.h"
#include "tests/support/SameSamples.h"

#include <gtest/gtest.h>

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

// Noise bursts through an instance switched on with blocks of setFor, in blocks of block; the
// output, channel after channel.
std::vector<float> renderNoiseBursts (const LongBlocks& c, int block, int length)
{
    std::srand (kSeed);
    Vst2Instance plugin;
    EXPECT_TRUE (plugin.isValid());
    if (! plugin.isValid())
        return {};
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
