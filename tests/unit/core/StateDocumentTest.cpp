/*
 * Tests that OrvCore's saved state restores into a fresh processor. The state is an XML document
 * with a version attribute and a "program" child, and it carries parameters, the preset name, the
 * waveform zooms, the user EQ bands and the custom reverb setting. The tests also cover the
 * migration of older versions, the keep-on-load flags, the fallback to defaults on malformed input
 * and the host chunk path. Further cases cover preset files on disk, the "New Preset Loaded"
 * broadcast, undo and redo, and the frame interval that a restored time zoom sets. Some checks
 * pump the message loop first, because the tree state's undo records and the action broadcasts
 * arrive there.
 */
#include "core/OrvCore.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
class StateDocumentTest : public ::testing::Test
{
protected:
    // Declared before core, so by member order the temporary home is in place before the processor
    // is built, and gtest makes a fresh one for every test.
    ScopedTempHome home;
    std::unique_ptr<OrvCore> core = std::make_unique<OrvCore>();

    // Records a failure that names the missing ID, so a renamed parameter shows up as a readable
    // message.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = core->getParams().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Both work in normalised 0..1 units; set goes through setValueNotifyingHost, the same path
    // host automation takes.
    void set (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }
    float get (const juce::String& id) { return parameter (id).getValue(); }

    // Returns null for text that is not XML, and the tests hand that null straight to
    // setStateFromXml.
    static std::unique_ptr<juce::XmlElement> parse (const char* text) { return juce::XmlDocument::parse (text); }
};

// Moves every processor parameter away from its default, to a value that survives the parameter's
// own steps.
void scrambleProcessorParameters (OrvCore& core, juce::Random& random, std::map<juce::String, float>& expected)
{
    const auto& all = core.getParameters();
    // Only the first kNumProcessorParameters entries are scrambled.
    for (int i = 0; i < Params::kNumProcessorParameters; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        p->setValueNotifyingHost (random.nextFloat());
        // The value is read back after it is set, so a stepped parameter records its snapped value
        // rather than the random float.
        expected[p->getParameterID()] = p->getValue();
    }
}
} // namespace

TEST_F (StateDocumentTest, RoundTripRestoresParametersNameZoomsBandsAndSetting)
{
    // A fixed seed makes the scrambled values the same on every run.
    juce::Random random (42);
    std::map<juce::String, float> expected;
    scrambleProcessorParameters (*core, random, expected);

    auto& engine = core->getEngine();
    engine.getWaveformFeed().zoomX = 0.25f;
    engine.getWaveformFeed().zoomY = 1.5f;
    engine.getWaveformFeed().zoomStereo = 0.75f;
    core->setCurrentPresetName ("Round Trip");

    auto& bands = engine.getUserBands();
    for (int i = 0; i < bands.size(); ++i)
    {
        auto& band = bands.getReference (i);
        // Band 2 gets type 3, which the last check reads back through the host parameter
        // Eq02BandType.
        band.setType (i == 2 ? 3 : 0);
        // Every band gets its own values (frequencies 200, 400, 600…, gains -2, -1, 0…, Q 0.5,
        // 1.5…), so a band restored into the wrong slot fails.
        band.setFrequency (200.0f * (float) (i + 1));
        band.setGain ((float) i - 2.0f);
        band.setQ (0.5f + (float) i);
        band.setSlope (0);
        band.setMode (i % 5);
        band.changeOn (i != 1); // band 1 unused: the later bands must keep their places
        band.setEnabled (i != 4);
        band.setDynamicEnabled (i == 0);
        band.setDynamicAutoThreshold (false);
        band.setDynamicRange (-6.0f);
        band.setDynamicThreshold (-30.0f);
        band.setDynamicAttack (0.04f);
        band.setDynamicRelease (0.25f);
    }

    // auto deduces a copy, so the edits take effect only when setCustomSetting hands the copy
    // back.
    auto setting = engine.getMainCore().getCustomSetting();
    setting.name = "Room Big";
    setting.delay[5] = 1827.0f;
    setting.output2[7] = -0.5f;
    engine.getMainCore().setCustomSetting (setting);

    const auto document = core->createStateXml();
    ASSERT_NE (document, nullptr);
    // Version 3 is the format that the migration test treats as current and reads as written.
    EXPECT_EQ (document->getIntAttribute ("version"), 3);

    // A second processor takes the whole state.
    auto restored = std::make_unique<OrvCore>();
    // A separate processor proves that everything comes through the document and nothing comes
    // from shared state.
    restored->setStateFromXml (document.get());

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (restored->getParams().getParameter (id)->getValue(), value, 1e-6f) << id;
    EXPECT_EQ (restored->getCurrentPresetName(), "Round Trip");
    EXPECT_FLOAT_EQ (restored->getEngine().getWaveformFeed().zoomX, 0.25f);
    EXPECT_FLOAT_EQ (restored->getEngine().getWaveformFeed().zoomY, 1.5f);
    EXPECT_FLOAT_EQ (restored->getEngine().getWaveformFeed().zoomStereo, 0.75f);

    const auto restoredSetting = restored->getEngine().getMainCore().getCustomSetting();
    EXPECT_EQ (restoredSetting.name, "Room Big");
    EXPECT_FLOAT_EQ (restoredSetting.delay[5], 1827.0f);
    EXPECT_FLOAT_EQ (restoredSetting.output2[7], -0.5f);
    EXPECT_TRUE (restored->getEngine().getMainCore().isRebuildPending());

    auto& restoredBands = restored->getEngine().getUserBands();
    for (int i = 0; i < bands.size(); ++i)
    {
        // Tags each failure with the band index; the tolerances differ per field.
        SCOPED_TRACE (i);
        const auto& a = bands.getReference (i);
        const auto& b = restoredBands.getReference (i);
        EXPECT_EQ (b.type.load(), a.type.load());
        EXPECT_NEAR (b.frequency.load(), a.frequency.load(), 0.01f);
        EXPECT_NEAR (b.gain.load(), a.gain.load(), 0.01f);
        EXPECT_NEAR (b.q.load(), a.q.load(), 1e-3f);
        EXPECT_EQ (b.mode.load(), a.mode.load());
        EXPECT_EQ (b.on.load(), a.on.load());
        EXPECT_EQ (b.enabled.load(), a.enabled.load());
        EXPECT_EQ (b.dynamicEnabled.load(), a.dynamicEnabled.load());
        EXPECT_EQ (b.dynamicAutoThreshold.load(), a.dynamicAutoThreshold.load());
        EXPECT_NEAR (b.dynamicRange.load(), a.dynamicRange.load(), 0.1f);
        EXPECT_NEAR (b.dynamicThreshold.load(), a.dynamicThreshold.load(), 0.01f);
        EXPECT_NEAR (b.dynamicAttack.load(), a.dynamicAttack.load(), 1e-4f);
        EXPECT_NEAR (b.dynamicRelease.load(), a.dynamicRelease.load(), 1e-4f);
    }

    // The bands' host parameters follow the bands.
    EXPECT_NEAR (restored->getParams().getParameter ("Eq02BandType")->convertFrom0to1 (
                     restored->getParams().getParameter ("Eq02BandType")->getValue()),
                 3.0f, 1e-6f);
}

TEST_F (StateDocumentTest, OlderVersionsAreMigrated)
{
    // Each case pairs a document with the expected normalised feedback and raw routing value. The
    // version-less document is migrated as version 1. The routing expectations 0 → 1/3, 1 → 0 and
    // 0.5 → 1/6 follow (1 − x) / 3.
    const struct
    {
        const char* document;
        float feedback; // normalised, after the restore
        float input;
    } cases[] = {
        // Version 1: both migrations. 0.75 on the old feedback scale is 0.5 on the new one.
        { R"(<orv version="1"><program graindelayfeedback="0.75" graininput="0"/></orv>)", 0.5f, 0.33333334f },
        { R"(<orv><program graindelayfeedback="1" graininput="1"/></orv>)", 1.0f, 0.0f },
        // Version 2: only the routing; a missing routing starts from its default 0.
        { R"(<orv version="2"><program graindelayfeedback="0.75"/></orv>)", 0.75f, 0.33333334f },
        { R"(<orv version="2"><program graininput="0.5"/></orv>)", 0.5f, 0.16666667f },
        // Version 3: as written.
        { R"(<orv version="3"><program graindelayfeedback="0.75" graininput="1"/></orv>)", 0.75f, 1.0f },
    };
    // One core serves every case, so an absent attribute must reset to its default instead of
    // keeping the previous case's value.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document);
        core->setStateFromXml (parse (c.document).get());
        EXPECT_NEAR (get ("graindelayfeedback"), c.feedback, 1e-6f);
        // The routing is an integer parameter: its normalised value snaps to 0, 0.5 or 1.
        auto& routing = parameter ("graininput");
        // The expectation passes through the parameter's own conversion, so an off-step value such
        // as 1/3 compares against the step the parameter actually stores.
        EXPECT_NEAR (routing.getValue(), routing.convertTo0to1 (routing.convertFrom0to1 (c.input)), 1e-6f);
    }
}

TEST_F (StateDocumentTest, KeepFlagsSpareTheirGroups)
{
    set ("wet", 0.9f);
    set ("dry", 0.1f);
    set ("eqbypass", 1.0f);
    set ("mode", 1.0f);
    set ("size", 0.1f);
    auto& engine = core->getEngine();
    auto& band = engine.getUserBands().getReference (0);
    band.changeOn (true);
    band.setGain (6.0f);
    auto setting = engine.getMainCore().getCustomSetting();
    setting.name = "Mine";
    engine.getMainCore().setCustomSetting (setting);

    // The flags are plain fields read when a restore runs; wet, dry, eqbypass and mode are spared
    // while they are set.
    engine.keepMixOnLoad = true;
    engine.keepEqOnLoad = true;
    engine.keepCustomReverbOnLoad = true;

    // The document carries both an Eq00BandGain attribute and a band gain of -3, and with
    // keepEqOnLoad set the band keeps 6.
    const auto document = parse (R"(<orv version="3"><program wet="0" dry="1" eqbypass="0" mode="0" size="0.5" Eq00BandGain="0.5">
        <parametriceq><eq type="0" gain="-3" on="1"/></parametriceq>
        <customreverbsettings name="Other"/></program></orv>)");
    core->setStateFromXml (document.get());

    EXPECT_FLOAT_EQ (get ("wet"), 0.9f);
    EXPECT_FLOAT_EQ (get ("dry"), 0.1f);
    EXPECT_FLOAT_EQ (get ("eqbypass"), 1.0f);
    EXPECT_FLOAT_EQ (get ("mode"), 1.0f);
    // size belongs to no kept group, so it takes the document's 0.5.
    EXPECT_NEAR (get ("size"), 0.5f, 1e-6f); // not spared
    EXPECT_TRUE (band.on.load());
    EXPECT_FLOAT_EQ (band.gain.load(), 6.0f);
    EXPECT_EQ (engine.getMainCore().getCustomSetting().name, "Mine");

    // With the flags clear the same document applies in full.
    engine.keepMixOnLoad = false;
    // Clearing the flags before the same document loads again shows that only the flags, not the
    // document, decided what was spared.
    engine.keepEqOnLoad = false;
    engine.keepCustomReverbOnLoad = false;
    core->setStateFromXml (document.get());
    EXPECT_FLOAT_EQ (get ("wet"), 0.0f);
    EXPECT_FLOAT_EQ (get ("eqbypass"), 0.0f);
    EXPECT_FLOAT_EQ (band.gain.load(), -3.0f);
    EXPECT_EQ (engine.getMainCore().getCustomSetting().name, "Other");
}

TEST_F (StateDocumentTest, MalformedDocumentsFallBackToDefaults)
{
    // The first entry stands for XML that failed to parse, so setStateFromXml receives null.
    const char* documents[] = {
        nullptr,                                           // text that did not parse
        R"(<preset><program size="0.1"/></preset>)",       // another root
        R"(<orv version="3"/>)",                           // a root without a program
        R"(<orv version="3"><program/></orv>)",            // no attributes, no children
        R"(<ORV version="3"><program><parametriceq visibledecibelrange="12"/></program></ORV>)",
    };
    for (const auto* text : documents)
    {
        SCOPED_TRACE (text != nullptr ? text : "(none)");
        // These values differ from the defaults, so a restore that did nothing would fail the
        // checks below.
        set ("size", 0.1f);
        set ("wet", 0.9f);
        auto& band = core->getEngine().getUserBands().getReference (0);
        // Band 0 is switched on before each restore, so the checks after the loop show that the
        // last restore turned it off.
        band.changeOn (true);

        const auto document = text != nullptr ? parse (text) : nullptr;
        core->setStateFromXml (document.get());

        EXPECT_NEAR (get ("size"), parameter ("size").getDefaultValue(), 1e-6f);
        EXPECT_NEAR (get ("wet"), parameter ("wet").getDefaultValue(), 1e-6f);
    }

    // An empty EQ element leaves every band reset, with the range it names.
    const auto& bands = core->getEngine().getUserBands();
    // Only the last document's effect is checked here. Its root is spelled ORV, yet its range of
    // 12 is read, so that root is still taken as state.
    for (const auto& band : bands)
        EXPECT_FALSE (band.on.load());
    EXPECT_FLOAT_EQ (bands.getReference (0).visibleDecibelRange.load(), 12.0f);
}

TEST_F (StateDocumentTest, EveryRestoreAnnouncesTheNewPreset)
{
    struct Listener : juce::ActionListener
    {
        int count = 0;
        // Counts only this exact message; other broadcasts add nothing.
        void actionListenerCallback (const juce::String& message) override { count += message == "New Preset Loaded"; }
    } listener;
    core->addActionListener (&listener);

    // Three restores (null XML, seven bytes of garbage, a real chunk) must each announce.
    // getStateInformation must not, or the count would be 4.
    core->setStateFromXml (nullptr);
    core->setStateInformation ("garbage", 7);
    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);
    core->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Broadcasts are delivered on the message thread, so they are pumped before counting.
    pumpMessages (100);
    EXPECT_EQ (listener.count, 3);
    core->removeActionListener (&listener);
}

TEST_F (StateDocumentTest, HostChunkRoundTripsAndGarbageGivesDefaults)
{
    juce::Random random (3);
    std::map<juce::String, float> expected;
    scrambleProcessorParameters (*core, random, expected);
    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);

    auto other = std::make_unique<OrvCore>();
    // The processor receiving the chunk is new, so the parameters can only come from the chunk's
    // bytes.
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (other->getParams().getParameter (id)->getValue(), value, 1e-6f) << id;

    // Random bytes, a truncated chunk and nothing at all: defaults, no crash.
    juce::MemoryBlock garbage (333);
    // 333 bytes from the same seeded generator keep the garbage the same on every run.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);
    // Random bytes, the first half of a valid chunk, and null with size zero.
    const std::pair<const void*, int> blocks[] = { { garbage.getData(), (int) garbage.getSize() },
                                                    { chunk.getData(), (int) chunk.getSize() / 2 },
                                                    { nullptr, 0 } };
    for (auto [data, size] : blocks)
    {
        // other still holds the scrambled values before the first block, so reaching the defaults
        // shows that each restore reset every parameter.
        other->setStateInformation (data, size);
        for (const auto& [id, value] : expected)
        {
            auto* p = other->getParams().getParameter (id);
            EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f) << id;
        }
    }
}

TEST_F (StateDocumentTest, SavedPresetLoadsBackUnderItsFileName)
{
    set ("size", 0.33f);
    const auto file = home.get().getChildFile ("My Room.orvnimbra");
    // The preset name is the file name without its extension, and it is also written into the
    // programname attribute.
    ASSERT_TRUE (core->savePreset (file.getFullPathName()));
    EXPECT_EQ (core->getCurrentPresetName(), "My Room");
    EXPECT_EQ (core->getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ (juce::XmlDocument::parse (file)->getChildByName ("program")->getStringAttribute ("programname"), "My Room");

    // A renamed file shows its new name.
    const auto renamed = home.get().getChildFile ("Renamed.orvnimbra");
    // The file keeps "My Room" inside, but loadPreset takes the name from the new file name.
    ASSERT_TRUE (file.moveFileTo (renamed));
    // Moving size away from 0.33 means only the load can bring it back.
    set ("size", 0.9f);
    core->loadPreset (renamed.getFullPathName());
    EXPECT_NEAR (get ("size"), 0.33f, 1e-6f);
    EXPECT_EQ (core->getCurrentPresetName(), "Renamed");
    EXPECT_EQ (core->getCurrentPresetPath(), renamed.getFullPathName());
}

TEST_F (StateDocumentTest, LoadsThatCannotSucceedChangeNothing)
{
    const auto notOurs = home.get().getChildFile ("notours.orvnimbra");
    ASSERT_TRUE (notOurs.replaceWithText ("<something><program size=\"0.5\"/></something>"));
    const auto broken = home.get().getChildFile ("broken.orvnimbra");
    ASSERT_TRUE (broken.replaceWithText ("<orv><program size=\"0.5\""));
    const auto folder = home.get().getChildFile ("folder.orvnimbra");
    ASSERT_TRUE (folder.createDirectory());

    // Name, path and size are set first so that an unchanged state is observable. Unlike
    // setStateFromXml, a failed loadPreset must not reset to defaults.
    set ("size", 0.2f);
    core->setCurrentPresetName ("Before");
    core->setCurrentPresetPath ("/before.orvnimbra");
    for (const auto& path : { notOurs.getFullPathName(), broken.getFullPathName(), folder.getFullPathName(),
                              home.get().getChildFile ("missing.orvnimbra").getFullPathName(), juce::String() })
    {
        // The cases are a foreign root, truncated XML, a directory, a missing file and an empty
        // path.
        core->loadPreset (path);
        EXPECT_NEAR (get ("size"), 0.2f, 1e-6f) << path;
        EXPECT_EQ (core->getCurrentPresetName(), "Before") << path;
        EXPECT_EQ (core->getCurrentPresetPath(), "/before.orvnimbra") << path;
    }

    // A save that cannot be written says so and keeps the name and path.
    EXPECT_FALSE (core->savePreset (home.get().getChildFile ("no/such/folder/x.orvnimbra").getFullPathName()));
    // A failed save keeps the name and path it had.
    EXPECT_EQ (core->getCurrentPresetName(), "Before");
    EXPECT_EQ (core->getCurrentPresetPath(), "/before.orvnimbra");
}

TEST_F (StateDocumentTest, UndoAndRedoFollowTheParameterHistory)
{
    // The tree state records parameter changes when it next syncs on the message thread.
    pumpMessages (100);
    // Pumping first lets changes still pending from construction land before the history is
    // cleared, so undo starts with nothing.
    core->getParams().undoManager.clearUndoHistory();
    EXPECT_FALSE (core->undo());

    // Opens one transaction, so the single set below is undone as one step.
    core->getParams().undoManager.beginNewTransaction();
    set ("size", 0.25f);
    pumpMessages (100);
    EXPECT_TRUE (core->undo());
    // 0.85 is the normalised size this fresh core holds before the set.
    EXPECT_NEAR (get ("size"), 0.85f, 1e-6f);
    EXPECT_TRUE (core->redo());
    EXPECT_NEAR (get ("size"), 0.25f, 1e-6f);
    EXPECT_EQ (core->getExtraString(), "");
}

// A restored time scale of the waveform view holds from the next frame on, not only after the next
// prepare.
TEST_F (StateDocumentTest, RestoredTimeZoomSetsTheFrameIntervalAtOnce)
{
    // One block at 44.1 kHz with 256 samples sets the interval of 48 for the zoom the core starts
    // with.
    core->setPlayConfigDetails (2, 2, 44100.0, 256);
    core->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    core->processBlock (buffer, midi);
    auto& feed = core->getEngine().getWaveformFeed();
    ASSERT_EQ (feed.getFrameInterval(), 48);

    // The three pairs, and 48 at a zoom of 0.5, lie on 18 + 60 × zoomX: 0.25 gives 18 + 15 = 33.
    for (const auto& [zoom, interval] : { std::pair { "0.25", 33 }, std::pair { "1", 78 }, std::pair { "0", 18 } })
    {
        // Each round takes the current state and edits only zoomX, so nothing else changes between
        // restores.
        const auto document = core->createStateXml();
        document->getFirstChildElement()->setAttribute ("zoomX", zoom);
        // No prepare or block runs between the restore and the check, so the interval must change
        // during the restore itself.
        core->setStateFromXml (document.get());
        EXPECT_EQ (feed.getFrameInterval(), interval) << zoom;
        EXPECT_FLOAT_EQ (feed.zoomX.load(), (float) juce::String (zoom).getDoubleValue());
    }
}
