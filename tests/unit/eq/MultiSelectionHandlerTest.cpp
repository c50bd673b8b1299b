/*
 * Tests how MultiSelectionHandler copies one band's edit to the other selected bands of a shared
 * juce::Array<EqSetting>. prepare fills five bands with fixed starting values. Each SelectionCase
 * pairs a setter with a reader, start and edited values, and which band types follow. The
 * parameterised test selects bands 0 to 3, marks band 0 dragged or not, installs the callbacks and
 * edits band 0. Two more tests show a destroyed handler moves nothing and an edit that changes
 * nothing moves nothing.
 */
#include "eq/MultiSelectionHandler.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Band 0 is edited; 1 (bell), 2 (notch) and 3 (tilt) are selected with it; 4 (bell) is not.
constexpr int kCaller = 0;
constexpr int kBandTypes[] = { 0, 0, 5, 7, 0 };
// Band 4 is the only band left unselected, so it keeps its start value in every case.
constexpr bool kSelected[] = { true, true, true, true, false };

void prepare (juce::Array<EqSetting>& bands)
{
    for (int i = 0; i < 5; ++i)
        bands.add (EqSetting());

    for (int i = 0; i < 5; ++i)
    {
        auto& b = bands.getReference (i);
        b.type = kBandTypes[i];
        b.gain = 6.0f;
        b.q = 1.0f;
        b.frequency = 1000.0f;
        b.slope = 1;
        b.mode = 0;
        // Each starting value differs from what the matching case writes, e.g. enabled false and
        // dynamicAutoThreshold true, so a band that follows always shows a change.
        b.enabled = false;
        b.dynamicEnabled = false;
        b.dynamicSideChain = false;
        b.dynamicAutoThreshold = true;
        b.dynamicRange = -12.0f;
        b.dynamicThreshold = -12.0f;
        b.dynamicAttack = 0.1f;
        b.dynamicRelease = 0.1f;
    }
}

struct SelectionCase
{
    const char* name;
    std::function<void (EqSetting&)> edit;
    std::function<double (const EqSetting&)> read;
    // initial is the value prepare sets and edited is the value the setter writes. Reading as
    // double lets bools and ints go through EXPECT_NEAR.
    double initial;
    double edited;
    // follows says whether a band of the given type takes the edit: gain reaches types 0, 1, 3 and
    // 7 only, and slope every type except 5 and 7.
    std::function<bool (int type)> follows;
};

// Used by the cases whose field every band type shares.
bool always (int) { return true; }

const std::vector<SelectionCase>& selectionCases()
{
    static const std::vector<SelectionCase> cases {
        { "Enabled", [] (EqSetting& b) { b.setEnabled (true); }, [] (const EqSetting& b) { return b.enabled.load(); }, 0.0, 1.0, always },
        { "Mode", [] (EqSetting& b) { b.setMode (3); }, [] (const EqSetting& b) { return b.mode.load(); }, 0.0, 3.0, always },
        { "Gain", [] (EqSetting& b) { b.setGain (9.0f); }, [] (const EqSetting& b) { return b.gain.load(); }, 6.0, 9.0,
          [] (int t) { return t == 0 || t == 1 || t == 3 || t == 7; } },
        { "Q", [] (EqSetting& b) { b.setQ (3.0f); }, [] (const EqSetting& b) { return b.q.load(); }, 1.0, 3.0, always },
        { "Frequency", [] (EqSetting& b) { b.setFrequency (2000.0f); }, [] (const EqSetting& b) { return b.frequency.load(); }, 1000.0, 2000.0, always },
        { "DynamicEnabled", [] (EqSetting& b) { b.setDynamicEnabled (true); }, [] (const EqSetting& b) { return b.dynamicEnabled.load(); }, 0.0, 1.0, always },
        { "DynamicSideChain", [] (EqSetting& b) { b.setDynamicSideChain (true); }, [] (const EqSetting& b) { return b.dynamicSideChain.load(); }, 0.0, 1.0, always },
        { "DynamicAutoThreshold", [] (EqSetting& b) { b.setDynamicAutoThreshold (false); }, [] (const EqSetting& b) { return b.dynamicAutoThreshold.load(); }, 1.0, 0.0, always },
        { "DynamicRange", [] (EqSetting& b) { b.setDynamicRange (-6.0f); }, [] (const EqSetting& b) { return b.dynamicRange.load(); }, -12.0, -6.0, always },
        { "DynamicThreshold", [] (EqSetting& b) { b.setDynamicThreshold (-30.0f); }, [] (const EqSetting& b) { return b.dynamicThreshold.load(); }, -12.0, -30.0, always },
        { "DynamicAttack", [] (EqSetting& b) { b.setDynamicAttack (0.2f); }, [] (const EqSetting& b) { return b.dynamicAttack.load(); }, 0.1, 0.2, always },
        { "DynamicRelease", [] (EqSetting& b) { b.setDynamicRelease (0.5f); }, [] (const EqSetting& b) { return b.dynamicRelease.load(); }, 0.1, 0.5, always },
        { "Slope", [] (EqSetting& b) { b.setSlope (4); }, [] (const EqSetting& b) { return b.slope.load(); }, 1.0, 4.0,
          [] (int t) { return t != 5 && t != 7; } },
    };
    // A function-local static, so ValuesIn and every test instance see the same vector.
    return cases;
}

class MultiSelectionFanOut : public ::testing::TestWithParam<std::tuple<SelectionCase, bool>>
{
};
} // namespace

// Operation x dragged or not x band type: only the dragged band fans out, only to the other selected
// bands whose type has the field, and the calling band keeps exactly its own edit.
TEST_P (MultiSelectionFanOut, MovesOtherSelectedBandsOnlyWhileDragged)
{
    const auto& [c, dragged] = GetParam();

    juce::Array<EqSetting> bands;
    prepare (bands);

    MultiSelectionHandler handler (bands);

    for (int i = 0; i < 5; ++i)
        handler.setSelected (i, kSelected[i]);

    // -1 marks that no band is being dragged.
    handler.setDraggedBand (dragged ? kCaller : -1);
    handler.installCallbacks();

    // The edit goes through band 0's setter, the path the installed callbacks respond to.
    c.edit (bands.getReference (kCaller));

    EXPECT_NEAR (c.read (bands.getReference (kCaller)), c.edited, 1.0e-5) << "the calling band is never touched";

    for (int i = 1; i < 5; ++i)
    {
        // A band follows only if band 0 is dragged, the band is selected and its type has the
        // field. For Gain while dragged, bands 1 (type 0) and 3 (type 7) go to 9, while band 2
        // (type 5) and band 4 stay at 6.
        const bool follows = dragged && kSelected[i] && c.follows (kBandTypes[i]);
        EXPECT_NEAR (c.read (bands.getReference (i)), follows ? c.edited : c.initial, 1.0e-5) << "band " << i;
    }

    handler.removeCallbacks();
}

INSTANTIATE_TEST_SUITE_P (AllOperations, MultiSelectionFanOut, ::testing::Combine (::testing::ValuesIn (selectionCases()), ::testing::Bool()),
                          [] (const auto& info) {
                              // The name joins the case name and the dragged flag, e.g.
                              // GainDragged or SlopeNotDragged.
                              return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "Dragged" : "NotDragged");
                          });

TEST (MultiSelectionHandler, RemovingCallbacksLeavesBandsWithoutListener)
{
    juce::Array<EqSetting> bands;
    prepare (bands);

    {
        // The handler exists only inside this block; the callbacks are installed here and the
        // handler is then destroyed.
        MultiSelectionHandler handler (bands);
        handler.setSelected (0, true);
        handler.setSelected (1, true);
        handler.setDraggedBand (0);
        handler.installCallbacks();
    }

    // After the handler is gone, a gain edit on band 0 leaves band 1 at its start value of 6.
    bands.getReference (0).setGain (12.0f);
    EXPECT_EQ (bands.getReference (1).gain.load(), 6.0f);
}

TEST (MultiSelectionHandler, ZeroGainDifferenceAndUnitRatioMoveNothing)
{
    juce::Array<EqSetting> bands;
    prepare (bands);
    // Band 1 starts away from band 0 (3 dB, 500 Hz), so any movement would show.
    bands.getReference (1).gain = 3.0f;
    bands.getReference (1).frequency = 500.0f;

    MultiSelectionHandler handler (bands);
    handler.setSelected (0, true);
    handler.setSelected (1, true);
    handler.setDraggedBand (0);
    handler.installCallbacks();

    // Band 0 already has 6 dB and 1000 Hz, so these setters change the gain by 0 dB and the
    // frequency by a ratio of 1. Band 1 therefore stays at 3 dB and 500 Hz.
    bands.getReference (0).setGain (6.0f);
    bands.getReference (0).setFrequency (1000.0f);

    EXPECT_EQ (bands.getReference (1).gain.load(), 3.0f);
    EXPECT_EQ (bands.getReference (1).frequency.load(), 500.0f);
}
