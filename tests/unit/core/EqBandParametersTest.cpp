/*
 * Checks how ten EQ bands are published as host parameters after the processor's own: their IDs
 * and order, the texts they show and parse, their skews, how a host write moves the band setting
 * behind it, how band edits reach the host as gestures, and how each discrete edit becomes one
 * undo step. The fixture gives every test a temporary home and its own core, and resets each band
 * before the test runs. Its helpers convert between a parameter's own range and the host's 0..1
 * value.
 */
#include "core/OrvCore.h"
#include "eq/EqParameterKeys.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
class EqBandParametersTest : public ::testing::Test
{
protected:
    ScopedTempHome home;
    OrvCore core;
    Params& params = core.getParams();
    // These are the live band settings that the parameters write into, and the tests read their
    // atomics directly.
    juce::Array<EqSetting>& bands = core.getEngine().getUserBands();

    void SetUp() override
    {
        // Start every band from its reset state, whatever the default preset left.
        for (auto& band : bands)
            band.reset();
    }

    // Looks up a parameter by ID and records a failure naming the ID when none is found.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = params.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // A host writing a value in the parameter's own range.
    void hostSets (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Reads the current 0..1 value back into the parameter's own range, such as a gain in dB.
    float valueOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Gives the text the parameter shows for a value in its own range, at most 64 characters long.
    juce::String textFor (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (value), 64);
    }
};

// These are the 23 per-band keys, in the order each band's parameters are expected to appear.
const char* const kKeys[] = { "BandType", "BandQ", "BandGain", "BandFrequency", "BandOctave", "BandMode",
                              "BandOn", "BandEnabled", "BandDynamicEnabled", "BandDynamicAutoThreshold",
                              "BandDynamicSideChain", "BandDynamicRange", "BandDynamicThreshold",
                              "BandDynamicAttack", "BandDynamicRelease", "BandReserve06", "BandReserve07",
                              "BandReserve08", "BandReserve09", "BandReserve10", "BandReserve11",
                              "BandReserve12", "BandReserve13" };
} // namespace

TEST_F (EqBandParametersTest, TenBandsOfTwentyThreeFollowTheProcessorParametersInOrder)
{
    const auto& all = core.getParameters();
    // Ten bands of 23 keys give 230 parameters after the processor's own.
    ASSERT_EQ (all.size(), Params::kNumProcessorParameters + 230);

    int index = Params::kNumProcessorParameters;
    for (int band = 0; band < 10; ++band)
        for (const auto* key : kKeys)
        {
            // One running index walks the whole list, so band 1's first key must sit straight
            // after band 0's last.
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[index++]);
            const auto id = makeBandPrefix (band) + key;
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getParameterID(), id);
            // Looking up the ID must return the very same object as the list holds.
            EXPECT_EQ (params.getParameter (id), p);
        }

    EXPECT_EQ (makeBandPrefix (0), "Eq00");
    EXPECT_EQ (makeBandPrefix (9), "Eq09");
    EXPECT_EQ (makeBandPrefix (10), "Eq10");
    EXPECT_EQ (parameter ("Eq03BandGain").getName (64), "Eq03Gain");
    // Gain and the reserve slots are meta parameters, and the band type is not.
    EXPECT_TRUE (parameter ("Eq03BandGain").isMetaParameter());
    EXPECT_TRUE (parameter ("Eq03BandReserve06").isMetaParameter());
    EXPECT_FALSE (parameter ("Eq03BandType").isMetaParameter());
}

TEST_F (EqBandParametersTest, ShowsAndReadsTheirTexts)
{
    // Each entry pairs a value in the parameter's own range with the exact text expected.
    // Frequency drops its decimals from 10000 up, so 12345.5 shows as 12346. The attack values fit
    // seconds equal to the value squared: 0.15811388² = 0.025, shown as 25.0ms.
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } shown[] = {
        { "Eq00BandFrequency", 9999.99f, "9999.99" },   { "Eq00BandFrequency", 10000.0f, "10000" },
        { "Eq00BandFrequency", 12345.5f, "12346" },     { "Eq00BandQ", 0.70710677f, "0.707" },
        { "Eq00BandGain", -36.0f, "-36.00" },           { "Eq00BandOctave", 5.0f, "96 dB" },
        { "Eq00BandOctave", 0.0f, "12 dB" },            { "Eq00BandMode", 4.0f, "SIDE" },
        { "Eq00BandMode", 0.0f, "STEREO" },             { "Eq00BandDynamicThreshold", 0.0f, "-100.0dB" },
        { "Eq00BandDynamicThreshold", 0.5f, "-50.0dB" }, { "Eq00BandDynamicAttack", 0.15811388f, "25.0ms" },
        { "Eq00BandDynamicRelease", 0.30151135f, "100.0ms" }, { "Eq00BandDynamicRange", -6.0f, "-6.0dB" },
    };
    for (const auto& c : shown)
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << " at " << c.value;

    // Typed texts are parsed back to values. The threshold is a 0..1 position on -100..0 dB, so
    // "-50.0dB" gives 0.5, "-150" would give -0.5 and clamps to 0, and "6dB" lies past the top and
    // clamps to 1. A bare number is read in the parameter's unit, so "25" means 25 ms and "5" sits
    // below the release floor, giving 0.
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } read[] = {
        { "Eq00BandDynamicThreshold", "6dB", 1.0f },
        { "Eq00BandDynamicThreshold", "-150", 0.0f }, // -0.5, clamped
        { "Eq00BandDynamicThreshold", "-50.0dB", 0.5f },
        { "Eq00BandDynamicAttack", "25", 0.15811388f },
        { "Eq00BandDynamicRelease", "5", 0.0f },
        { "Eq00BandDynamicRelease", "100.0ms", 0.30151135f },
    };
    for (const auto& c : read)
    {
        auto& p = parameter (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.value, 1e-5f) << c.id << " from " << c.text;
    }
}

TEST_F (EqBandParametersTest, SkewsPutTheMiddleOfTheTravelWhereTheEarExpectsIt)
{
    // Half travel gives a Q of 1 and about 447.21 Hz, the square root of 200000, which is the
    // geometric middle of a range whose ends multiply to 200000.
    EXPECT_NEAR (parameter ("Eq00BandQ").convertFrom0to1 (0.5f), 1.0f, 1e-3f);
    EXPECT_NEAR (parameter ("Eq00BandFrequency").convertFrom0to1 (0.5f), 447.21f, 0.05f);
}

TEST_F (EqBandParametersTest, HostChangesMoveTheBands)
{
    auto& band2 = bands.getReference (2);
    band2.setType (0);
    band2.setSlope (2);
    band2.setGain (4.0f);
    band2.setDynamicEnabled (true);
    // The raw slope value is kept to show that a type change clears the band's slope but leaves
    // the slope parameter where it was.
    const float octaveBefore = parameter ("Eq02BandOctave").getValue();

    // A notch: no slope, no gain, no dynamics. The gain parameter follows; the others keep theirs.
    hostSets ("Eq02BandType", 5.0f);
    EXPECT_EQ (band2.type.load(), 5);
    EXPECT_EQ (band2.slope.load(), 0);
    EXPECT_FLOAT_EQ (band2.gain.load(), 0.0f);
    EXPECT_FALSE (band2.dynamicEnabled.load());
    EXPECT_NEAR (valueOf ("Eq02BandGain"), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ (parameter ("Eq02BandOctave").getValue(), octaveBefore);

    auto& band1 = bands.getReference (1);
    band1.setType (5);
    hostSets ("Eq01BandOctave", 3.0f);
    EXPECT_EQ (band1.slope.load(), 3); // kept until the next type change

    auto& band0 = bands.getReference (0);
    // The dirty flag is cleared first, so the check below sees only this host write.
    band0.takeDirty();
    hostSets ("Eq00BandOn", 1.0f);
    EXPECT_TRUE (band0.on.load());
    EXPECT_TRUE (band0.takeDirty());

    // Each case names a parameter, the value the host writes in that parameter's own range, the
    // band field to read, and what that field must then hold. For example, a threshold of 0.25
    // gives -75 dB.
    const struct
    {
        const char* id;
        float value;
        float (*field) (const EqSetting&);
        float expected;
    } cases[] = {
        { "Eq03BandDynamicThreshold", 0.25f, [] (const EqSetting& b) { return b.dynamicThreshold.load(); }, -75.0f },
        { "Eq03BandDynamicThreshold", 0.0f, [] (const EqSetting& b) { return b.dynamicThreshold.load(); }, -100.0f },
        { "Eq04BandDynamicRelease", 0.0f, [] (const EqSetting& b) { return b.dynamicRelease.load(); }, 0.01f },
        { "Eq04BandDynamicRelease", 1.0f, [] (const EqSetting& b) { return b.dynamicRelease.load(); }, 1.0f },
        { "Eq04BandDynamicAttack", 0.5f, [] (const EqSetting& b) { return b.dynamicAttack.load(); }, 0.25f },
        { "Eq01BandFrequency", 2000.0f, [] (const EqSetting& b) { return b.frequency.load(); }, 2000.0f },
        { "Eq01BandQ", 4.0f, [] (const EqSetting& b) { return b.q.load(); }, 4.0f },
    };
    for (const auto& c : cases)
    {
        hostSets (c.id, c.value);
        // Characters 2 and 3 of the ID hold the band number, so "Eq04BandDynamicRelease" reads
        // band 4.
        const int index = juce::String (c.id).substring (2, 4).getIntValue();
        EXPECT_NEAR (c.field (bands.getReference (index)), c.expected, 1e-3f) << c.id << " = " << c.value;
    }
}

TEST_F (EqBandParametersTest, BandsFiveToNineArePublishedButInert)
{
    std::vector<float> before;
    for (const auto& band : bands)
        before.push_back (band.gain.load());

    // Writes +12 dB to the gain of bands 5 to 9, then checks that no band in the array changed its
    // gain.
    for (int band = 5; band < 10; ++band)
        hostSets (makeBandPrefix (band) + "BandGain", 12.0f);

    for (int i = 0; i < bands.size(); ++i)
        EXPECT_FLOAT_EQ (bands.getReference (i).gain.load(), before[(size_t) i]);
    EXPECT_NEAR (valueOf ("Eq07BandGain"), 12.0f, 1e-4f); // still saved and restored like any parameter
}

namespace
{
// Records what the host sees of one parameter: gestures and value changes, in order.
struct RecordingHost : juce::AudioProcessorParameter::Listener
{
    juce::StringArray events;
    // Index and value are ignored here, because only the order of events is checked.
    void parameterValueChanged (int, float) override { events.add ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
};
} // namespace

TEST_F (EqBandParametersTest, BandEditsReachTheHostAsGestures)
{
    auto& band = bands.getReference (1);

    RecordingHost onHost, gainHost;
    parameter ("Eq01BandOn").addListener (&onHost);
    parameter ("Eq01BandGain").addListener (&gainHost);

    // A discrete edit: one gesture around one write.
    band.changeOn (true);
    EXPECT_EQ (onHost.events.joinIntoString (" "), "begin value end");
    EXPECT_NEAR (parameter ("Eq01BandOn").getValue(), 1.0f, 1e-6f);

    // A drag: one gesture for the whole drag, value-only writes inside it.
    band.beginGainGesture();
    for (float gain : { 1.0f, 2.0f, 3.5f })
        band.setGain (gain);
    band.endGainGesture();
    EXPECT_EQ (gainHost.events.joinIntoString (" "), "begin value value value end");
    EXPECT_NEAR (valueOf ("Eq01BandGain"), 3.5f, 1e-4f);
    EXPECT_NEAR (band.gain.load(), 3.5f, 1e-4f);

    // The listeners are locals that die with the test body while the fixture's parameters live on,
    // so they are removed here.
    parameter ("Eq01BandOn").removeListener (&onHost);
    parameter ("Eq01BandGain").removeListener (&gainHost);
}

TEST_F (EqBandParametersTest, EachDiscreteBandEditIsOneUndoStep)
{
    auto& band = bands.getReference (2);
    // Lets pending messages settle so that earlier changes do not land in the history that is
    // cleared next.
    pumpMessages (100);
    params.undoManager.clearUndoHistory();

    band.changeOn (true);
    pumpMessages (100); // the tree state records parameter changes on its next sync
    band.setMode (3);
    pumpMessages (100);
    ASSERT_EQ (band.mode.load(), 3);

    // The first undo reverts only the mode change, which shows that the two edits were recorded as
    // separate steps.
    ASSERT_TRUE (core.undo());
    EXPECT_EQ (band.mode.load(), 0);
    EXPECT_TRUE (band.on.load());

    ASSERT_TRUE (core.undo());
    EXPECT_FALSE (band.on.load());

    ASSERT_TRUE (core.redo());
    EXPECT_TRUE (band.on.load());
}
