#pragma once

// Two renders of the same input that must agree sample for sample: a reference rendered the
// plain way and one rendered another way (longer blocks, another order of host calls). Each is
// its channels one after the other, channelLength samples each.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace orvtest
{
inline void expectTheSameSamples (const std::vector<float>& expected, const std::vector<float>& got, size_t channelLength)
{
    ASSERT_EQ (got.size(), expected.size());

    double energy = 0.0;
    size_t differing = 0, first = got.size();
    for (size_t i = 0; i < got.size(); ++i)
    {
        energy += (double) expected[i] * expected[i];
        if (got[i] != expected[i] && differing++ == 0)
            first = i;
    }
    EXPECT_GT (energy, 1.0) << "the reference render is silent";
    EXPECT_EQ (differing, 0u) << "first at sample " << first % channelLength << " of channel " << first / channelLength;
}
} // namespace orvtest
