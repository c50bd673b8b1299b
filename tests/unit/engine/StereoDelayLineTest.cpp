/*
 * Checks StereoDelayLine, two equal-length buffers sharing one write index plus per-channel state
 * fields: the three-sample minimum length, wrap-around of the write index, which slots indexBack
 * reaches, and that clear zeroes samples and state but keeps the length.
 */
#include "engine/StereoDelayLine.h"

#include <gtest/gtest.h>

namespace
{
struct LengthCase
{
    int requested;
    int expected;
};

class StereoDelayLineLengths : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P (StereoDelayLineLengths, ShortRequestsBecomeThreeSamples)
{
    const auto [requested, expected] = GetParam();
    // Requests below 3, including 0 and negative ones, become 3; 4 and above are kept.
    StereoDelayLine line { requested };

    EXPECT_EQ (line.length, expected);
    EXPECT_EQ ((int) line.left.size(), expected);
    EXPECT_EQ ((int) line.right.size(), expected);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.stateLeft, 0.0f);
    EXPECT_EQ (line.stateRight, 0.0f);

    for (float v : line.left)
        EXPECT_EQ (v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (StereoDelayLine, StereoDelayLineLengths,
                          ::testing::Values (LengthCase { 0, 3 }, LengthCase { 1, 3 }, LengthCase { 2, 3 },
                                             LengthCase { 3, 3 }, LengthCase { 4, 4 }, LengthCase { -7, 3 }));

TEST (StereoDelayLine, WriteIndexWrapsAfterLengthWrites)
{
    StereoDelayLine line { 5 };

    // Five writes fill a length-5 line and bring writeIndex back to 0.
    for (int i = 0; i < 5; ++i)
        line.write ((float) i + 1.0f, -((float) i + 1.0f));

    EXPECT_EQ (line.writeIndex, 0);

    // Reading the full length back gives the oldest sample, the one the next write replaces.
    EXPECT_EQ (line.left[(size_t) line.indexBack (5)], 1.0f);
    // indexBack (5) reaches the slot the next write will use, which holds the oldest sample, 1 on
    // the left and -1 on the right.
    EXPECT_EQ (line.right[(size_t) line.indexBack (5)], -1.0f);
    // indexBack (1) is the newest write, 5, in slot 4.
    EXPECT_EQ (line.left[(size_t) line.indexBack (1)], 5.0f);

    line.write (6.0f, -6.0f);
    EXPECT_EQ (line.left[0], 6.0f);
    // The sixth write replaced slot 0, so the oldest sample five back is now 2.
    EXPECT_EQ (line.left[(size_t) line.indexBack (5)], 2.0f);
}

TEST (StereoDelayLine, ClearSilencesEverything)
{
    StereoDelayLine line { 4 };
    line.write (1.0f, 2.0f);
    line.stateLeft = 0.5f;
    line.stateRight = -0.5f;
    // loopStateLeft is set too, so clear must zero it as well.
    line.loopStateLeft = 0.25f;

    line.clear();

    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.stateLeft, 0.0f);
    EXPECT_EQ (line.stateRight, 0.0f);
    EXPECT_EQ (line.loopStateLeft, 0.0f);
    EXPECT_EQ (line.left[0], 0.0f);
    EXPECT_EQ (line.right[0], 0.0f);
    // The buffer length survives clear.
    EXPECT_EQ (line.length, 4);
}
} // namespace
