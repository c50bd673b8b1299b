#include "engine/FdnReverbCore.h"
#include "engine/Random16807.h"
#include "eq/CpuFeatures.h"

#include <gtest/gtest.h>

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

// Both cores of the engine in series, as the engine runs them, on three seconds of noise.
std::vector<float> render (const WideCase& c, bool wide)
{
    CpuFeatures::allowFusedKernels (wide);
    seedState = 11u;

    FdnReverbCore core;
    FdnReverbCore tank;
    core.prepare (c.sampleRate);
    tank.prepare (c.sampleRate);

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

    ASSERT_EQ (fourLane.size(), eightLane.size());

    for (size_t i = 0; i < fourLane.size(); ++i)
        ASSERT_EQ (std::memcmp (&fourLane[i], &eightLane[i], sizeof (float)), 0)
            << "first difference at value " << i << ": " << fourLane[i] << " vs " << eightLane[i];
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
