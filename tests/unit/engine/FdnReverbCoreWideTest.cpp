#include "engine/FdnReverbCore.h"
#include "engine/Random16807.h"
#include "eq/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Every core draws its modulators' seeds from here; restarting it gives two cores the same ones.
unsigned seedState = 0;

int lcgSource()
{
    seedState = seedState * 1103515245u + 12345u;
    return (int) ((seedState >> 1) & 0x7fffffffu);
}

struct WideCase
{
    float sampleRate;
    float size;
    float modulationDepth;
};

std::ostream& operator<< (std::ostream& os, const WideCase& c)
{
    return os << c.sampleRate << " Hz, size " << c.size << ", depth " << c.modulationDepth;
}

// Both cores of the engine, built in one build's kernels with the seed source restarted, so every
// render's cores draw the same modulators.
struct Cores
{
    Cores (const WideCase& c, bool wide) : seedsRestarted (restartSeeds (wide))
    {
        core.prepare (c.sampleRate);
        tank.prepare (c.sampleRate);
    }

    static bool restartSeeds (bool wide)
    {
        CpuFeatures::allowFusedKernels (wide);
        seedState = 11u;
        return true;
    }

    bool seedsRestarted;
    FdnReverbCore core, tank;
};

// Both cores in series, as the engine runs them, on three seconds of noise.
std::vector<float> render (const WideCase& c, bool wide)
{
    Cores cores (c, wide);
    auto& core = cores.core;
    auto& tank = cores.tank;

    Random16807 noise { 5u };
    const int samples = 3 * (int) c.sampleRate;
    std::vector<float> out;
    out.reserve ((size_t) (4 * samples));

    for (int n = 0; n < samples; ++n)
    {
        float l = 0.5f * noise.nextBipolar();
        float r = 0.5f * noise.nextBipolar();
        core.processSample (l, r, c.size, c.modulationDepth);
        out.push_back (l);
        out.push_back (r);
        tank.processSecondTank (l, r, c.size, c.modulationDepth);
        out.push_back (l);
        out.push_back (r);
    }

    return out;
}

// render() for a second, with the size gliding from sample to sample, the cores fed in spans of
// uneven lengths or one sample at a time.
std::vector<float> renderInSpans (const WideCase& c, bool wide, bool inSpans)
{
    Cores cores (c, wide);
    auto& core = cores.core;
    auto& tank = cores.tank;

    Random16807 noise { 5u };
    const int samples = (int) c.sampleRate;
    std::vector<float> left ((size_t) samples), right ((size_t) samples), sizes ((size_t) samples);

    for (int n = 0; n < samples; ++n)
    {
        left[(size_t) n] = 0.5f * noise.nextBipolar();
        right[(size_t) n] = 0.5f * noise.nextBipolar();
        sizes[(size_t) n] = c.size * (float) ((n / 300) % 7) / 6.0f;
    }

    // The core's output, then the tank's, each left and right.
    std::vector<float> out ((size_t) (4 * samples));
    const int spanLengths[] = { 1, 7, 256, 64, 33, 2 };

    for (int n = 0, turn = 0; n < samples; ++turn)
    {
        const int length = inSpans ? std::min (spanLengths[turn % 6], samples - n) : 1;
        float* l = left.data() + n;
        float* r = right.data() + n;
        const float* size = sizes.data() + n;

        if (inSpans)
            core.processSpan (l, r, size, length, c.modulationDepth);
        else
            core.processSample (*l, *r, *size, c.modulationDepth);

        std::copy (l, l + length, out.begin() + n);
        std::copy (r, r + length, out.begin() + samples + n);

        if (inSpans)
            tank.processSecondTankSpan (l, r, size, length, c.modulationDepth);
        else
            tank.processSecondTank (*l, *r, *size, c.modulationDepth);

        std::copy (l, l + length, out.begin() + 2 * samples + n);
        std::copy (r, r + length, out.begin() + 3 * samples + n);
        n += length;
    }

    return out;
}

void expectSameBits (const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ (expected.size(), actual.size());

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0)
            << "first difference at value " << i << ": " << expected[i] << " vs " << actual[i];
}

class FdnReverbCoreWide : public ::testing::TestWithParam<WideCase>
{
protected:
    void TearDown() override { CpuFeatures::allowFusedKernels (true); }

    Random16807::ScopedSeedSource seeds { &lcgSource };
};

TEST_P (FdnReverbCoreWide, RendersBitForBitLikeTheFourLaneBuild)
{
    if (! CpuFeatures::hasAvx2AndFma())
        GTEST_SKIP() << "this processor has no AVX2: only the four-lane build runs";

    const auto fourLane = render (GetParam(), false);
    const auto eightLane = render (GetParam(), true);

    expectSameBits (fourLane, eightLane);
}

// The values a span's samples see are gathered in different places from sample to sample (its
// lengths in two different builds), so a span must still take every sample's size as it comes.
TEST_P (FdnReverbCoreWide, SpansRenderWhatSingleSamplesRender)
{
    for (const bool wide : { false, true })
    {
        if (wide && ! CpuFeatures::hasAvx2AndFma())
            continue;

        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");
        expectSameBits (renderInSpans (GetParam(), wide, false), renderInSpans (GetParam(), wide, true));
    }
}

INSTANTIATE_TEST_SUITE_P (FdnReverbCore, FdnReverbCoreWide,
                          ::testing::Values (WideCase { 44100.0f, 0.6f, 0.0f },
                                             WideCase { 44100.0f, 0.6f, 1.0f },
                                             WideCase { 44100.0f, 1.0f, 1.0f }, // frozen
                                             WideCase { 44100.0f, 0.3f, 0.37f },
                                             WideCase { 96000.0f, 0.8f, 0.0f },
                                             WideCase { 96000.0f, 1.0f, 1.0f },
                                             WideCase { 96000.0f, 0.45f, 0.62f }));
} // namespace
