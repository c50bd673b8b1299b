#include "core/OrvCore.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    bool isInt;
    float minimum;
    float maximum;
    float defaultValue;
    const char* defaultText;
};

// Creation order is host-visible: hosts that address parameters by index rely on it.
const Expected kParameters[] = {
    { "bypass", "On / Off", true, 0, 1, 0, "0" },
    { "freeze", "Freeze", true, 0, 1, 0, "0" },
    { "mode", "Mode", true, 0, 2, 0, "0" },
    { "wet", "Wet", false, 0, 1, 0.2f, "-27.29 dB" },
    { "dry", "Dry", false, 0, 1, 1.0f, "+0.00 dB" },
    { "delay", "Delay", false, 0, 1, 0, "OFF" },
    { "delaysync", "Delay Sync", true, 0, 1, 0, "0" },
    { "size", "Size", false, 0, 1, 0.85f, "85.00%" },
    { "detune", "Detune", false, 0, 1, 0.5f, "50.00%" },
    { "diffuse", "Diffuse", false, 0, 1, 0.9f, "90.00%" },
    { "diffusefeedback", "Diffuse FDBK", false, 0, 1, 0, "0.00%" },
    { "stereo", "Stereo width", false, 0, 1, 1.0f, "100.00%" },
    { "ducking", "Ducking", false, 0, 1, 0, "0.00%" },
    { "sidechain", "Side Chain", false, 0, 1, 0, "0.00%" },
    { "gate", "Gate", false, 0, 1, 0, "0.00%" },
    { "graininput", "Grain Input", true, 0, 2, 0, "0" },
    { "grainsize", "Grain Size", false, 0, 1, 0.4f, "40.00%" },
    { "graindensity", "Grain Density", false, 0, 1, 0.5f, "50.00%" },
    { "graindetune", "Grain Detune", false, 0, 1, 0, "0.00%" },
    { "grainwindow", "Grain Window", false, 0, 1, 0.25f, "4 W" },
    { "grainsync", "Grain Sync", true, 0, 1, 0, "0" },
    { "grainsynctime", "Grain Sync Time", false, 0, 1, 0, "1/128" },
    { "grainmiditrigger", "Grain MIDI trigger", true, 0, 1, 0, "0" },
    { "grainreverbmix", "Grain / Reverb Mix", false, 0, 1, 0.5f, "50.00%" },
    { "grainplaymode", "Grain Play Mode", true, 0, 1, 0, "0" },
    { "grainsequencelength", "Grain Sequence Length", true, 0, 15, 0, "1" },
    { "graindelayfeedback", "Grain Delay Feedback", false, 0, 1, 0.5f, "50.00%" },
    { "graindelaytimefactor", "Grain Delay Time Factor", false, 0, 1, 0.5f, "x1.00" },
    { "graindelaycolor", "Grain Delay Color", false, 0, 1, 0.5f, "0.00%" },
    { "eqbypass", "Eq Bypass", true, 0, 1, 0, "0" },
    { "grainTune0", "Grain Tune 0", false, -24, 24, 0, "0.00" },
    { "grainTune1", "Grain Tune 1", false, -24, 24, 0, "0.00" },
    { "grainTune2", "Grain Tune 2", false, -24, 24, 0, "0.00" },
    { "grainTune3", "Grain Tune 3", false, -24, 24, 0, "0.00" },
    { "grainTune4", "Grain Tune 4", false, -24, 24, 0, "0.00" },
    { "grainTune5", "Grain Tune 5", false, -24, 24, 0, "0.00" },
    { "grainTune6", "Grain Tune 6", false, -24, 24, 0, "0.00" },
    { "grainTune7", "Grain Tune 7", false, -24, 24, 0, "0.00" },
    { "grainTune8", "Grain Tune 8", false, -24, 24, 0, "0.00" },
    { "grainTune9", "Grain Tune 9", false, -24, 24, 0, "0.00" },
    { "grainTune10", "Grain Tune 10", false, -24, 24, 0, "0.00" },
    { "grainTune11", "Grain Tune 11", false, -24, 24, 0, "0.00" },
    { "grainTune12", "Grain Tune 12", false, -24, 24, 0, "0.00" },
    { "grainTune13", "Grain Tune 13", false, -24, 24, 0, "0.00" },
    { "grainTune14", "Grain Tune 14", false, -24, 24, 0, "0.00" },
    { "grainTune15", "Grain Tune 15", false, -24, 24, 0, "0.00" },
    { "bits", "Bits", false, 0, 1, 1.0f, "24 Bit" },
    { "samplerate", "Sample Rate Divider", false, 0, 1, 1.0f, "OFF" },
    { "wetSolo", "Wet Solo", true, 0, 1, 0, "0" },
};

class ParamsTest : public ::testing::Test
{
protected:
    OrvCore core;
    Params& params = core.getParams();

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = params.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // The text a host shows for a value in the parameter's own range.
    juce::String textFor (const char* id, float value)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (value), 64);
    }

    // The value in the parameter's own range that a host's typed text lands on, after clamping.
    float valueFor (const char* id, const char* text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (ParamsTest, ListsTheProcessorParametersInOrderWithNamesRangesAndDefaults)
{
    static_assert (std::size (kParameters) == Params::kNumProcessorParameters);
    const auto& all = core.getParameters();
    ASSERT_GE (all.size(), Params::kNumProcessorParameters);

    for (int i = 0; i < Params::kNumProcessorParameters; ++i)
    {
        const auto& e = kParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (params.getParameter (e.id), p);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr, e.isInt);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.minimum);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.maximum);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, 1e-6f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), e.defaultValue, 1e-6f);
        if (e.defaultText != nullptr)
            EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
    }
}

TEST_F (ParamsTest, LooksUpParametersByExactId)
{
    EXPECT_EQ (params.getParameter ("wet"), core.getParameters()[3]);
    EXPECT_EQ (params.getParameter ("Wet"), nullptr);
    EXPECT_EQ (params.getParameter (""), nullptr);
    EXPECT_EQ (params.getParameter ("grainTune15"), core.getParameters()[45]);
    EXPECT_EQ (params.grainTuneId (10), "grainTune10");
}

TEST_F (ParamsTest, ShowsValuesAsTheirDisplaysAsk)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "samplerate", 1.0f, "OFF" },        { "samplerate", 0.5f, "24000Hz" },   { "samplerate", 0.0f, "0Hz" },
        { "bits", 1.0f, "24 Bit" },           { "bits", 0.5f, "13 Bit" },          { "bits", 0.0f, "2 Bit" },
        { "wet", 1.0f, "+0.00 dB" },          { "wet", 0.5f, "-14.76 dB" },        { "wet", 0.2f, "-27.29 dB" },
        { "dry", 0.0f, "-INF dB" },           { "grainwindow", 0.0f, "1 W" },      { "grainwindow", 0.25f, "4 W" },
        { "grainwindow", 1.0f, "13 W" },      { "graindelaytimefactor", 0.0f, "x0.10" },
        { "graindelaytimefactor", 0.25f, "x0.55" },                                { "graindelaytimefactor", 0.5f, "x1.00" },
        { "graindelaytimefactor", 0.75f, "x2.50" },                                { "graindelaytimefactor", 1.0f, "x4.00" },
        { "graindelaycolor", 0.0f, "-100.00%" },                                   { "graindelaycolor", 1.0f, "100.00%" },
        { "grainsequencelength", 0.0f, "1" }, { "grainsequencelength", 15.0f, "16" },
        { "grainTune3", -12.0f, "-12.00" },   { "size", 0.855f, "85.50%" },        { "graininput", 2.0f, "2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST_F (ParamsTest, ReadsTypedTextBackToTheValueThatShowsIt)
{
    const struct
    {
        const char* id;
        const char* text;
        float value;
        float tolerance;
    } cases[] = {
        { "samplerate", "24000", 0.5f, 1e-6f },
        { "samplerate", "OFF", 1.0f, 0.0f },
        { "bits", "16", 0.6136364f, 1e-5f },
        { "bits", "2", 0.0f, 0.0f }, // below the range: clamped
        { "size", "50", 0.5f, 1e-6f },
        { "size", "50%", 0.5f, 1e-6f },
        { "size", "50.0 %", 0.5f, 1e-6f },
        { "grainTune0", "7.9", 7.0f, 0.0f },
        { "grainTune0", "30", 24.0f, 0.0f },
        { "grainTune0", "-5", -5.0f, 0.0f },
        { "graininput", "  2", 2.0f, 0.0f },
        { "wet", "-INF dB", 0.0f, 0.0f },
        { "wet", "+0.00 dB", 1.0f, 1e-5f },
        { "graindelaytimefactor", "x1.00", 0.5f, 1e-6f },
        { "graindelaytimefactor", "x4.00", 1.0f, 1e-6f },
        { "graindelaytimefactor", "x0.10", 0.0f, 1e-6f },
        { "graindelaycolor", "-100.00%", 0.0f, 1e-6f },
        { "graindelaycolor", "0.00%", 0.5f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.value, c.tolerance) << c.id << " from \"" << c.text << "\"";
}

TEST_F (ParamsTest, DisplayedTextsRoundTripWithinOneDisplayStep)
{
    // Each shown text, typed back, must land on a value that shows the same text.
    const char* ids[] = { "wet", "dry", "samplerate", "bits", "graindelaytimefactor", "graindelaycolor", "size", "delay", "grainsynctime" };
    for (auto* id : ids)
        for (float x = 0.0f; x <= 1.0f; x += 0.0625f)
        {
            const auto shown = textFor (id, x);
            EXPECT_EQ (textFor (id, valueFor (id, shown.toRawUTF8())), shown) << id << " at " << x;
        }
}

// A host labels automation points and shows values it has not sent yet: the texts of "delay" and
// "grainsynctime" are those of the value asked, the delay's with the sync switch as it stands.
TEST_F (ParamsTest, DelayAndSyncTextsAreThoseOfTheValueAsked)
{
    const struct
    {
        const char* id;
        bool sync;
        float value;
        const char* text;
    } cases[] = {
        // free: 4 x^2 seconds
        { "delay", false, 0.0f, "OFF" },     { "delay", false, 0.25f, "0.250 s" },  { "delay", false, 0.5f, "1.000 s" },
        { "delay", false, 1.0f, "4.000 s" },
        // synced: the note n = floor (23 x^2 + 0.5), none at n = 0, the last at n = 23
        { "delay", true, 0.0f, "OFF" },      { "delay", true, 0.25f, "1/128" },     { "delay", true, 0.5f, "1/64." },
        { "delay", true, 1.0f, "1/1T" },
        // the note n = floor (23 x + 0.5)
        { "grainsynctime", false, 0.0f, "1/128" }, { "grainsynctime", false, 0.25f, "1/32" },
        { "grainsynctime", false, 0.5f, "1/8" },   { "grainsynctime", true, 1.0f, "1/1." },
    };
    // The parameters stand elsewhere, and the engine has published the texts of where they stand.
    parameter ("delay").setValueNotifyingHost (0.7f);
    parameter ("grainsynctime").setValueNotifyingHost (0.7f);
    for (const auto& c : cases)
    {
        parameter ("delaysync").setValueNotifyingHost (c.sync ? 1.0f : 0.0f);
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << (c.sync ? " synced" : "") << " at " << c.value;
        EXPECT_EQ (textFor (c.id, valueFor (c.id, c.text)), c.text) << c.id << (c.sync ? " synced" : "") << " read back";
    }
}

TEST_F (ParamsTest, DelayAndSyncTextsAreReadAsTheyAreTyped)
{
    const struct
    {
        const char* id;
        bool sync;
        const char* typed;
        const char* shown;
    } cases[] = {
        { "delay", false, "0.5", "0.500 s" },   { "delay", false, "250 ms", "0.250 s" }, { "delay", false, "off", "OFF" },
        { "delay", false, "9 s", "4.000 s" },   { "delay", false, "-1", "OFF" },         { "delay", true, " 1/4t ", "1/4T" },
        { "delay", true, "1/2.", "1/2." },      { "delay", true, "Off", "OFF" },
        // a time with sync on lands where that time sits on the control
        { "delay", true, "4 s", "1/1T" },
        // a decimal comma, as a user whose locale writes one types it
        { "delay", false, "0,5", "0.500 s" },   { "delay", false, "1,5 s", "1.500 s" }, { "delay", true, "0,25", "1/128" },
        { "grainsynctime", false, "1/16", "1/16" }, { "grainsynctime", false, "1/1.", "1/1." },
        // any other text is read as the value itself
        { "grainsynctime", false, "1", "1/1." },
    };
    for (const auto& c : cases)
    {
        parameter ("delaysync").setValueNotifyingHost (c.sync ? 1.0f : 0.0f);
        EXPECT_EQ (textFor (c.id, valueFor (c.id, c.typed)), c.shown) << c.id << (c.sync ? " synced" : "") << " typed \"" << c.typed << "\"";
    }
}

// A text that names no value the parameter has leaves it where it stands: a note value the delay
// does not offer, or any while its sync is off, and, for every float parameter, one read as not a
// number, which would otherwise reach the sound.
TEST_F (ParamsTest, TypedTextsThatNameNoValueLeaveTheParameterWhereItStands)
{
    const struct
    {
        const char* id;
        bool sync;
        const char* typed;
    } cases[] = {
        { "delay", false, "1/4" },       { "delay", false, "1/3" },  { "delay", true, "1/3" },    { "delay", true, "3/7T" },
        { "delay", false, "nan" },       { "delay", true, "NaN s" }, { "grainsynctime", false, "1/3" },
        { "grainsynctime", true, "2/5." }, { "grainsynctime", false, "nan" },
    };
    for (const auto& c : cases)
    {
        parameter ("delaysync").setValueNotifyingHost (c.sync ? 1.0f : 0.0f);
        parameter (c.id).setValueNotifyingHost (0.7f);
        EXPECT_FLOAT_EQ (valueFor (c.id, c.typed), 0.7f) << c.id << (c.sync ? " synced" : "") << " typed \"" << c.typed << "\"";
    }

    for (auto* p : core.getParameters())
    {
        // The step tunes read whole semitones, and a text without digits as 0.
        juce::RangedAudioParameter* ranged = dynamic_cast<juce::AudioParameterFloat*> (p);
        if (ranged == nullptr || ranged->getParameterID().startsWith ("grainTune"))
            continue;
        ranged->setValueNotifyingHost (0.3f);
        for (const char* typed : { "nan", " -NaN %", "nan dB" })
            EXPECT_FLOAT_EQ (ranged->getValueForText (typed), ranged->getValue())
                << ranged->getParameterID() << " typed \"" << typed << "\"";
    }
}

// A host whose user writes a decimal comma (a Qt host sets the C library's locale from the user's
// settings) shows the delay's seconds with the point every other text has, and reads them back.
TEST_F (ParamsTest, DelayTextsKeepTheirDecimalPointInAHostThatWritesCommas)
{
    ScopedCommaLocale commas (juce::File ("~/.cache/orv-test-locales"));
    if (! commas.active())
        GTEST_SKIP() << "no locale that writes a decimal comma can be had on this machine (the locales package)";

    parameter ("delaysync").setValueNotifyingHost (0.0f);
    EXPECT_EQ (textFor ("delay", 0.25f), "0.250 s");
    EXPECT_EQ (textFor ("delay", valueFor ("delay", "0.250 s")), "0.250 s");
    parameter ("delay").setValueNotifyingHost (0.5f);
    EXPECT_EQ (parameter ("delay").getCurrentValueAsText(), "1.000 s");
}
