#include "eq/MultiSelectionHandler.h"

#include <gtest/gtest.h>

#include <thread>

// The group follows only the edit of the thread that marked the dragged band: the same band written
// from another thread (host automation) moves alone.
TEST (MultiSelectionHandler, OnlyTheMarkingThreadFansOut)
{
    juce::Array<EqSetting> bands;
    for (int i = 0; i < 3; ++i)
        bands.add (EqSetting());
    for (auto& b : bands)
        b.gain = 0.0f;

    MultiSelectionHandler handler (bands);
    handler.installCallbacks();
    handler.setSelected (0, true);
    handler.setSelected (1, true);
    handler.setDraggedBand (0);

    std::thread other ([&] { bands.getReference (0).setGain (4.0f); });
    other.join();
    EXPECT_EQ (bands.getReference (0).gain.load(), 4.0f);
    EXPECT_EQ (bands.getReference (1).gain.load(), 0.0f);

    bands.getReference (0).setGain (6.0f);
    EXPECT_EQ (bands.getReference (1).gain.load(), 2.0f);
    EXPECT_EQ (bands.getReference (2).gain.load(), 0.0f);

    // Unmarked, nothing fans out on any thread.
    handler.setDraggedBand (-1);
    bands.getReference (0).setGain (9.0f);
    EXPECT_EQ (bands.getReference (1).gain.load(), 2.0f);
}
