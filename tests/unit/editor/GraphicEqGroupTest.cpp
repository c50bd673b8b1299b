/*
 * Checks that a selected group of bands ignores changes that do not come from a drag in the view.
 * The first test loads one factory preset twice: once with no editor open, and once with an editor
 * and a group. It then compares every band field exactly. The second test writes band 2's
 * parameters from a separate thread, before and during a drag, and checks that grouped band 0
 * follows only the drag.
 */
#include "GraphicEqTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace K = EqParameterKeys;

namespace
{
// Field-by-field snapshot of one band. The defaulted comparison checks the floats for exact
// equality, so any drift in gain, frequency or Q counts as a difference.
struct BandState
{
    bool on, enabled;
    int type, slope, mode;
    float gain, frequency, q;

    bool operator== (const BandState&) const = default;
};

// Entry i of the result is band i, because the bands are copied in array order. The tests compare
// entries by index.
std::vector<BandState> stateOf (juce::Array<EqSetting>& bands)
{
    std::vector<BandState> state;
    for (auto& b : bands)
        state.push_back ({ b.on, b.enabled, b.type, b.slope, b.mode, b.gain, b.frequency, b.q });
    return state;
}

juce::File factoryPreset (OrvCore& processor)
{
    const auto found = juce::File (processor.getPresetsFolder())
                           .findChildFiles (juce::File::findFiles, true, "Vocal Silk Plate TB.orvnimbra");
    // Returns an empty File when nothing matches. The first test turns that into a failed
    // existsAsFile check rather than a load of nothing.
    return found.isEmpty() ? juce::File() : found.getFirst();
}

// Bands 0 and 2 grouped with 2 selected, each far from what the preset holds.
void groupZeroAndTwo (GraphicEqFixture& fixture, OrvNimbraGraphicEq& view)
{
    fixture.makeBand (0, EqSetting::bell, 5000.0f, 9.0f, 3.0f);
    fixture.makeBand (2, EqSetting::bell, 150.0f, -7.0f, 0.4f);
    view.selectBand (2);
    // Band 2 is selected first, so the ctrl-click adds band 0 to the group without taking the
    // selection, as the two assertions check.
    fixture.click (view.handleCentre (0), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    ASSERT_TRUE (view.isInGroup (0));
    ASSERT_EQ (view.getSelectedBand(), 2);
}
} // namespace

TEST (GraphicEqGroup, APresetLoadLandsAsWrittenWhileAGroupIsSelected)
{
    // Filled in an inner scope where no editor is ever opened, so it records how the preset lands
    // with no view or group involved.
    std::vector<BandState> closedEditor;
    {
        GraphicEqFixture reference;
        const auto preset = factoryPreset (*reference.processor);
        ASSERT_TRUE (preset.existsAsFile());
        reference.makeBand (0, EqSetting::bell, 5000.0f, 9.0f, 3.0f);
        reference.makeBand (2, EqSetting::bell, 150.0f, -7.0f, 0.4f);
        reference.processor->loadPresetFile (preset);
        pumpMessages (50);
        closedEditor = stateOf (reference.bands());
    }

    GraphicEqFixture fixture;
    auto& view = fixture.open();
    groupZeroAndTwo (fixture, view);
    fixture.processor->loadPresetFile (factoryPreset (*fixture.processor));
    pumpMessages (50);
    const auto openEditor = stateOf (fixture.bands());
    ASSERT_EQ (openEditor.size(), closedEditor.size());
    for (size_t i = 0; i < openEditor.size(); ++i)
        EXPECT_TRUE (openEditor[i] == closedEditor[i]) << "band " << i << ": gain " << openEditor[i].gain << " against "
                                                        << closedEditor[i].gain << ", frequency " << openEditor[i].frequency
                                                        << " against " << closedEditor[i].frequency;
}

TEST (GraphicEqGroup, HostChangesOnAnotherThreadMoveOnlyTheirBandEvenMidDrag)
{
    GraphicEqFixture fixture;
    auto& view = fixture.open();
    groupZeroAndTwo (fixture, view);
    const auto before = stateOf (fixture.bands());

    // Both writes run on a second thread, and join returns before any check. Every assertion after
    // a call therefore sees both values written.
    auto hostWrites = [&] (float gainDb, float frequencyHz) {
        std::thread host ([&] {
            auto& gain = fixture.parameter (2, K::gain);
            gain.setValueNotifyingHost (gain.convertTo0to1 (gainDb));
            auto& frequency = fixture.parameter (2, K::frequency);
            frequency.setValueNotifyingHost (frequency.convertTo0to1 (frequencyHz));
        });
        host.join();
    };

    hostWrites (4.0f, 300.0f);
    EXPECT_NEAR (fixture.band (2).gain, 4.0f, 0.01f);
    EXPECT_NEAR (fixture.band (2).frequency, 300.0f, 0.5f);
    EXPECT_TRUE (stateOf (fixture.bands())[0] == before[0]);

    // While the user drags band 2 the group follows the drag, but still not the host's thread.
    const auto from = view.handleCentre (2);
    // Four steps with the button left down, so the host write below lands mid-drag. The release at
    // the end finishes the gesture.
    fixture.drag (from, from + juce::Point<float> (20.0f, -10.0f), {}, 4, false);
    const auto dragged = stateOf (fixture.bands());
    EXPECT_NE (dragged[0].gain, before[0].gain);
    hostWrites (-3.0f, 700.0f);
    // Band 0 keeps exactly the values the drag gave it, although band 2 moved again from the host
    // thread.
    EXPECT_TRUE (stateOf (fixture.bands())[0] == dragged[0]);
    fixture.release (from + juce::Point<float> (20.0f, -10.0f));
}
