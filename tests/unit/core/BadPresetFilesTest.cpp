#include "core/OrvCore.h"
#include "core/PresetFileAccess.h"
#include "core/PresetLoadResult.h"
#include "support/BlockWatchdog.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Users' presets folders hold whatever years of copying, syncing and crashing left there. None of
// it may take the plug-in down, and none of the user's files may change, not even the broken ones.
namespace
{
// What the folder holds, entry by entry, without following links: a content hash for files, the
// link text for symbolic links, a mark for folders.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        const auto name = file.getRelativePathFrom (folder);
        if (file.isSymbolicLink())
        {
            entries[name] = "link -> " + file.getNativeLinkedTarget();
        }
        else if (file.isDirectory())
        {
            entries[name] = "folder";
        }
        else
        {
            juce::MemoryBlock content;
            file.loadFileAsData (content);
            juce::uint64 hash = 14695981039346656037ull; // FNV-1a
            for (size_t i = 0; i < content.getSize(); ++i)
                hash = (hash ^ (juce::uint8) content[i]) * 1099511628211ull;
            entries[name] = "file " + juce::String ((juce::int64) content.getSize()) + " "
                            + juce::String::toHexString ((juce::int64) hash);
        }
    }
    return entries;
}

void expectUnchanged (const std::map<juce::String, juce::String>& before,
                      const std::map<juce::String, juce::String>& after)
{
    for (const auto& [name, what] : before)
    {
        const auto found = after.find (name);
        if (found == after.end())
            ADD_FAILURE() << name << " is gone";
        else
            EXPECT_EQ (found->second, what) << name;
    }
}

void link (const juce::File& at, const juce::String& target)
{
    ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

juce::String randomBytes (int count, juce::int64 seed)
{
    juce::MemoryBlock block ((size_t) count);
    juce::Random random (seed);
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) random.nextInt (256);
    return block.toString();
}

// A preset this plug-in wrote, then damaged the way a hand edit or a broken converter does: delay
// lengths astronomic, negative, infinite or not a number, parameters and band values not numbers.
juce::String presetWithBrokenNumbers (OrvCore& core)
{
    auto state = core.createStateXml();
    auto* program = state->getFirstChildElement();
    auto* setting = program->getChildByName ("customreverbsettings");
    const char* const brokenDelays[] = { "1e30", "nan", "inf", "-inf", "-5", "1e9", "1e300", "-nan" };
    for (int i = 0; i < CustomReverbSetting::kDelayCount; ++i)
        setting->setAttribute ("delay" + juce::String (i).paddedLeft ('0', 2), brokenDelays[i % 8]);
    setting->setAttribute ("input03", "nan");
    setting->setAttribute ("output105", "1e38");

    for (const char* id : { "size", "wet", "dry", "delay", "graindelayfeedback", "grainTune3" })
        program->setAttribute (id, "nan");
    program->setAttribute ("detune", "inf");
    program->setAttribute ("stereo", "1e300");
    program->setAttribute ("zoomX", "nan");

    auto* band = program->getChildByName ("parametriceq")->getFirstChildElement();
    band->setAttribute ("gain", "nan");
    band->setAttribute ("frequency", "inf");
    band->setAttribute ("q", "-nan");
    band->setAttribute ("on", 1);
    band->setAttribute ("DynamicThreshold", "nan");
    return state->toString();
}

struct BadEntry
{
    const char* name;
    enum Kind { text, folder, symlink } kind;
    juce::String content; // the text, or the link target
};

void create (const juce::File& folder, const BadEntry& entry)
{
    const auto at = folder.getChildFile (entry.name);
    switch (entry.kind)
    {
        case BadEntry::text:
            ASSERT_TRUE (at.replaceWithData (entry.content.toRawUTF8(), entry.content.getNumBytesAsUTF8())) << entry.name;
            break;
        case BadEntry::folder:
            ASSERT_TRUE (at.createDirectory().wasOk()) << entry.name;
            ASSERT_TRUE (at.getChildFile ("notes.txt").replaceWithText (entry.content));
            break;
        case BadEntry::symlink:
            link (at, entry.content);
            break;
    }
}

// Runs a few blocks at two rates; every output sample must be finite.
void expectFiniteAudio (OrvCore& core, const juce::String& after)
{
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (const double rate : { 48000.0, 192000.0 })
    {
        core.setRateAndBufferSizeDetails (rate, 512);
        core.prepareToPlay (rate, 512);
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            core.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                        << "after " << after << ", " << rate << " Hz, block " << block << ", channel " << c;
        }
    }
}

void expectSaneState (OrvCore& core, const juce::String& after)
{
    for (auto* parameter : core.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64) << " after " << after;

    const auto setting = core.getEngine().getMainCore().getCustomSetting();
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        EXPECT_TRUE (std::isfinite (setting.value (i))) << "setting value " << i << " after " << after;
    for (int i = 0; i < CustomReverbSetting::kDelayCount; ++i)
    {
        EXPECT_GE (setting.delay[i], CustomReverbSetting::kMinDelaySamples) << i << " after " << after;
        EXPECT_LE (setting.delay[i], CustomReverbSetting::kMaxDelaySamples) << i << " after " << after;
    }

    for (const auto& band : core.getEngine().getUserBands())
    {
        EXPECT_TRUE (std::isfinite (band.gain.load())) << after;
        EXPECT_TRUE (std::isfinite (band.q.load())) << after;
        EXPECT_TRUE (std::isfinite (band.frequency.load())) << after;
        EXPECT_TRUE (std::isfinite (band.dynamicThreshold.load())) << after;
    }
    auto& feed = core.getEngine().getWaveformFeed();
    EXPECT_TRUE (std::isfinite (feed.zoomX.load()) && std::isfinite (feed.zoomY.load()) && std::isfinite (feed.zoomStereo.load()))
        << after;
}

class BadPresetFilesTest : public ::testing::Test
{
protected:
    ScopedTempHome home;
    juce::File folder = home.presetsFolder();

    void SetUp() override
    {
        // A valid preset of the user's own, written by the plug-in before the folder went bad.
        ASSERT_TRUE (folder.createDirectory().wasOk());
        auto writer = std::make_unique<OrvCore>();
        writer->getParams().getParameter ("size")->setValueNotifyingHost (0.8f);
        ASSERT_TRUE (writer->savePreset (folder.getChildFile ("My Room.orvnimbra").getFullPathName()));
        brokenNumbers = presetWithBrokenNumbers (*writer);
        writer.reset();

        // Only files so far: the bank installer will run into them. Whatever it installs is
        // removed again so the folder below is the user's alone.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (entry.getFileName() != "My Room.orvnimbra")
                entry.deleteRecursively();
    }

    juce::String brokenNumbers;
};
} // namespace

// Only files, so the bank installer runs: files named like bank entries, a file where the bank
// wants a folder, a link loop named like a bank entry. It writes what it can and leaves the rest.
TEST_F (BadPresetFilesTest, BankInstallerLeavesFilesInItsWayAlone)
{
    const auto validPreset = folder.getChildFile ("My Room.orvnimbra").loadFileAsString();
    const BadEntry entries[] = {
        { "Default.orvnimbra", BadEntry::text, {} },                                // empty
        { "Smooth.orvnimbraparam", BadEntry::text, randomBytes (700, 1) },          // binary
        { "Long Delays.orvnimbraparam", BadEntry::text, "<?xml version=\"1.0\"?>\n<orv><customreverbsettings name=\"Long" },
        { "Room Big.orvnimbraparam", BadEntry::symlink, "Room Big.orvnimbraparam" }, // a loop on itself
        { "Crisp Short.orvnimbraparam", BadEntry::symlink, "nowhere/Crisp Short.orvnimbraparam" },
        { "Factory ORV", BadEntry::text, "not a folder" },
        { "Huge Delays.orvnimbra", BadEntry::text, brokenNumbers },
        { "Truncated.orvnimbra", BadEntry::text, validPreset.substring (0, validPreset.length() / 2) },
    };
    for (const auto& entry : entries)
        create (folder, entry);
    const auto before = snapshot (folder);

    auto core = std::make_unique<OrvCore>();
    pumpMessages (20);

    ASSERT_TRUE (core->getProperties().willInstallBuiltInBanks());
    // The installer did run: a bank entry that nothing stood in the way of is there.
    EXPECT_TRUE (folder.getChildFile ("Vintage Lush.orvnimbraparam").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Room Big.orvnimbraparam").isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile ("Crisp Short.orvnimbraparam").isSymbolicLink());
    // The empty default preset was loaded like any unreadable one: defaults stay.
    expectSaneState (*core, "construction");
    expectFiniteAudio (*core, "construction");

    core.reset();
    expectUnchanged (before, snapshot (folder));
}

// Sub-folders, so nothing is installed; the default-preset search and the bank builder walk
// through folders named like presets and links that loop.
TEST_F (BadPresetFilesTest, ConstructionAndLoadingSurviveEveryKindOfBadEntry)
{
    const auto validPreset = folder.getChildFile ("My Room.orvnimbra").loadFileAsString();
    const BadEntry entries[] = {
        { "Empty.orvnimbra", BadEntry::text, {} },
        { "Binary.orvnimbra", BadEntry::text, randomBytes (4096, 2) },
        { "Nul.orvnimbra", BadEntry::text, juce::String::repeatedString ("\x01\x02\x7f", 300) },
        { "Truncated.orvnimbra", BadEntry::text, validPreset.substring (0, validPreset.length() / 2) },
        { "Only Header.orvnimbra", BadEntry::text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" },
        { "Foreign.orvnimbra", BadEntry::text, "<programs><orv/></programs>" },
        { "No Program.orvnimbra", BadEntry::text, "<orv version=\"3\"/>" },
        { "Huge Delays.orvnimbra", BadEntry::text, brokenNumbers },
        { "Folder.orvnimbra", BadEntry::folder, "a folder named like a preset" },
        { "default.orvnimbra", BadEntry::folder, "a folder named like the default preset" },
        { "Loop", BadEntry::symlink, "." },
        { "Loop A.orvnimbra", BadEntry::symlink, "Loop B.orvnimbra" },
        { "Loop B.orvnimbra", BadEntry::symlink, "Loop A.orvnimbra" },
        { "Dangling.orvnimbra", BadEntry::symlink, "/nonexistent/Dangling.orvnimbra" },
    };
    for (const auto& entry : entries)
        create (folder, entry);
    // A loop one level down too: the walk must notice it wherever it is.
    link (folder.getChildFile ("Folder.orvnimbra/Back"), "..");
    const auto before = snapshot (folder);

    auto core = std::make_unique<OrvCore>();
    pumpMessages (20);
    EXPECT_FALSE (core->getProperties().willInstallBuiltInBanks());
    EXPECT_EQ (core->getCurrentPresetName(), "Default"); // the only default is a folder
    expectSaneState (*core, "construction");

    for (const auto& entry : entries)
    {
        const auto path = folder.getChildFile (entry.name).getFullPathName();
        core->loadPreset (path);
        core->loadPresetFile (juce::File (path));
        pumpMessages (1);
        expectSaneState (*core, entry.name);
    }
    core->loadPreset (folder.getChildFile ("Folder.orvnimbra/Back/Loop/Huge Delays.orvnimbra").getFullPathName());
    expectSaneState (*core, "a path through two loops");
    expectFiniteAudio (*core, "every bad entry");

    core->getProperties().buildBankFromPresetsFolder();
    core.reset();
    expectUnchanged (before, snapshot (folder));
}

// The damaged numbers reach neither the parameters nor the delay network: the lengths end within
// the network's range and the audio stays finite at every rate.
TEST_F (BadPresetFilesTest, PresetWithHugeOrNanDelaysLoadsSanitised)
{
    const auto file = folder.getChildFile ("Huge Delays.orvnimbra");
    ASSERT_TRUE (file.replaceWithText (brokenNumbers));
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());

    OrvCore core;
    ASSERT_EQ (core.loadPresetFile (file), orv::PresetLoadResult::loaded);
    EXPECT_EQ (core.getCurrentPresetName(), "Huge Delays");
    expectSaneState (core, "loading");
    expectFiniteAudio (core, "loading");

    // The host chunk carries the same document: a project saved with it restores as safely.
    juce::MemoryBlock chunk;
    core.getStateInformation (chunk);
    OrvCore restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    expectSaneState (restored, "the host chunk");
    expectFiniteAudio (restored, "the host chunk");
}

// A pipe that sorts before the real default preset, a link to a device and a link to the root
// folder: a new instance neither waits on the pipe nor walks the whole system, and loading any of
// them changes nothing.
TEST (HostilePresetFolderEntries, HoldUpNeitherConstructionNorALoad)
{
    ScopedTempHome home;
    const auto folder = home.presetsFolder();
    std::make_unique<OrvCore>().reset(); // the first instance installs the factory bank
    ASSERT_TRUE (folder.getChildFile ("Default.orvnimbra").existsAsFile());
    folder.getChildFile ("Aaa").createDirectory();
    const auto pipe = folder.getChildFile ("Aaa/Default.orvnimbra");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto zero = folder.getChildFile ("Zero.orvnimbra");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/", folder.getChildFile ("Everything").getFullPathName().toRawUTF8()), 0);

    const BlockWatchdog watchdog ("a processor over a pipe, a device and a link to the root", 30000);
    OrvCore core;
    EXPECT_EQ (core.getCurrentPresetPath(), folder.getChildFile ("Default.orvnimbra").getFullPathName());
    for (const auto& file : { pipe, zero })
    {
        core.loadPreset (file.getFullPathName());
        EXPECT_EQ (core.getCurrentPresetName(), "Default") << file.getFullPathName();
    }
    EXPECT_TRUE (pipe.exists());
}

// Every way a file under a preset's name can fail to load gives its reason, and changes nothing:
// not the sound, not the name, not the path.
TEST (PresetLoadResults, EachFileThatDoesNotLoadSaysWhyAndChangesNothing)
{
    ScopedTempHome home;
    OrvCore core;
    const auto folder = home.presetsFolder();
    const auto good = folder.getChildFile ("Good.orvnimbra");
    ASSERT_TRUE (good.replaceWithText (core.createStateXml()->toString()));
    ASSERT_EQ (core.loadPreset (good.getFullPathName()), orv::PresetLoadResult::loaded);
    const auto state = core.createStateXml()->toString();

    const auto valid = core.createStateXml()->toString();
    // Counted by hand from the writer's layout: the declaration, a blank line, "<orv ...>", then
    // "<program".
    const int programLine = 4;
    ASSERT_EQ (valid.upToFirstOccurrenceOf ("<program", false, false).retainCharacters ("\n").length() + 1, programLine);
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        orv::PresetLoadResult expected;
    } cases[] = {
        { "Bare Amp", [&] (const juce::File& f) { f.replaceWithText (valid.replace ("<program ", "<program author=\"Bass & Drums\" ")); },
          orv::PresetLoadResult::xmlErrorAt (programLine) },
        { "Cut Short", [&] (const juce::File& f) { f.replaceWithText (valid.substring (0, valid.length() / 2)); },
          orv::PresetLoadResult::cutShort },
        { "Not Ours", [] (const juce::File& f) { f.replaceWithText ("<PROPERTIES/>"); }, orv::PresetLoadResult::notAPresetFile },
        { "No Program", [] (const juce::File& f) { f.replaceWithText ("<orv curprogram=\"0\" version=\"3\"/>"); },
          orv::PresetLoadResult::notAPresetFile },
        { "Empty", [] (const juce::File& f) { f.create(); }, orv::PresetLoadResult::empty },
        { "Huge",
          [&] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              out << valid;
              out.writeRepeatedByte (' ', (size_t) orv::kMaxPresetFileBytes);
          },
          orv::PresetLoadResult::tooLarge },
        { "Pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); }, orv::PresetLoadResult::cannotBeRead },
        { "Folder", [] (const juce::File& f) { f.createDirectory(); }, orv::PresetLoadResult::cannotBeRead },
        { "Dangling", [] (const juce::File& f) { ::symlink ("/nonexistent/x.orvnimbra", f.getFullPathName().toRawUTF8()); },
          orv::PresetLoadResult::cannotBeRead },
        { "Missing", [] (const juce::File&) {}, orv::PresetLoadResult::missing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".orvnimbra");
        c.make (file);
        const BlockWatchdog watchdog ("loading a file that is not a preset", 10000);
        EXPECT_EQ (core.loadPreset (file.getFullPathName()), c.expected);
        EXPECT_EQ (core.getCurrentPresetPath(), good.getFullPathName());
        EXPECT_EQ (core.getCurrentPresetName(), "Good");
        EXPECT_EQ (core.createStateXml()->toString(), state);
        if (c.expected != orv::PresetLoadResult::missing)
            EXPECT_EQ (orv::presetNotLoadedMessage (file, c.expected),
                       "The preset \"" + juce::String (c.name) + "\" was not loaded: " + orv::reasonText (c.expected) + ".");
    }
    EXPECT_EQ (orv::reasonText (orv::PresetLoadResult::tooLarge), "too large");
    EXPECT_EQ (orv::presetNotLoadedMessage (folder.getChildFile ("Empty.orvnimbra"), orv::PresetLoadResult::empty),
               "The preset \"Empty\" was not loaded: the file is empty.");
    EXPECT_EQ (orv::reasonText (orv::PresetLoadResult::cannotBeRead), "cannot be read");
}

// A file that does not load says what is wrong with it, in words a user can act on: a file of
// another kind, one cut short as a write that stopped leaves it, or the line of the first XML
// error, as a hand edit leaves it. Each fixture is a file as small as shows its case.
TEST (PresetLoadResults, AFileThatDoesNotParseIsToldAsNotOursCutShortOrAnXmlErrorAtItsLine)
{
    ScopedTempHome home;
    const auto folder = home.presetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto cutShort = orv::PresetLoadResult::cutShort;
    const auto notOurs = orv::PresetLoadResult::notAPresetFile;
    const auto errorAt = [] (int line) { return orv::PresetLoadResult::xmlErrorAt (line); };
    const struct
    {
        const char* name;
        std::string bytes;
        orv::PresetLoadResult expected;
        const char* reason;
    } cases[] = {
        { "nothing", "", orv::PresetLoadResult::empty, "the file is empty" },
        { "blank lines", " \r\n\t\n", orv::PresetLoadResult::empty, "the file is empty" },
        { "plain text", "size = 0.5\n", notOurs, "not a preset file" },
        { "a sound file", std::string ("RIFF\x24\0\0\0WAVEfmt ", 16), notOurs, "not a preset file" },
        { "bytes after a NUL", std::string ("\0<orv/>", 7), notOurs, "not a preset file" },
        { "another program's", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"1\"/>\n</PROPERTIES>\n", notOurs,
          "not a preset file" },
        { "another program's, broken", "<PROPERTIES>\n  <VALUE name=\"a\" & />\n</PROPERTIES>\n", notOurs, "not a preset file" },
        { "a web page", "<!DOCTYPE html>\n<html><body>a</body></html>\n", notOurs, "not a preset file" },
        { "our root with no program", "<orv version=\"3\"/>", notOurs, "not a preset file" },
        { "another root with values", "<foo a=\"1\"/>", notOurs, "not a preset file" },
        // Cut short: a write that stopped at any point leaves the start of a whole document.
        { "only the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", cutShort, "cut short" },
        { "cut in the declaration", "<?xml versi", cutShort, "cut short" },
        { "cut in the root's tag", "<?xml version=\"1.0\"?>\n<orv curprogram=\"0\" vers", cutShort, "cut short" },
        { "cut in a value", "<orv>\n  <program size=\"0.5", cutShort, "cut short" },
        { "cut after a tag", "<orv version=\"3\">\n  <program size=\"0.5\">\n", cutShort, "cut short" },
        { "cut in an end tag", "<orv>\n  <program size=\"0.5\"/>\n</or", cutShort, "cut short" },
        { "cut before the last end tag", "<orv>\n  <program size=\"0.5\"/>\n", cutShort, "cut short" },
        // An XML error at the line a person has to mend.
        { "a bare ampersand", "<orv>\n  <program author=\"Bass & Drums\"/>\n</orv>\n", errorAt (2), "XML error at line 2" },
        { "an unknown entity", "<orv>\n  <program/>\n  caf&eacute;\n</orv>\n", errorAt (3), "XML error at line 3" },
        { "a missing equals sign", "<orv>\n  <program\n    size \"1\"/>\n</orv>", errorAt (3), "XML error at line 3" },
        { "a stray character in a tag", "<orv>\n  <program size=\"1\" %/>\n</orv>", errorAt (2), "XML error at line 2" },
        { "an end tag left out", "<orv>\n  <program>\n  <parametriceq/>\n</orv>\n", errorAt (4), "XML error at line 4" },
        { "a comment never closed", "<orv>\n  <!-- old values\n  <program/>\n</orv>", errorAt (2), "XML error at line 2" },
        { "text after the document", "<orv>\n  <program/>\n</orv>\nsize=0.5", errorAt (4), "XML error at line 4" },
        { "a tag without a name", "<orv>\n  <program/>\n  < />\n</orv>", errorAt (3), "XML error at line 3" },
        // Lines as the file has them: Windows line ends, old Mac ones, a declaration over two lines.
        { "CR LF lines", "<orv>\r\n  <program/>\r\n  <x a=\"&\"/>\r\n</orv>\r\n", errorAt (3), "XML error at line 3" },
        { "CR lines", "<orv>\r  <program/>\r  <x a=\"&\"/>\r</orv>\r", errorAt (3), "XML error at line 3" },
        { "a declaration of two lines", "<?xml version=\"1.0\"\n encoding=\"UTF-8\"?>\n<orv>\n  <program a=\"&\"/>\n</orv>",
          errorAt (4), "XML error at line 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".orvnimbra");
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write (c.bytes.data(), c.bytes.size());
        }
        ASSERT_TRUE (file.existsAsFile());
        auto result = orv::PresetLoadResult::loaded;
        EXPECT_EQ (orv::readPresetDocument (file, result), nullptr);
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (orv::reasonText (result), c.reason);
        EXPECT_EQ (orv::presetNotLoadedMessage (file, result), "The preset \"" + juce::String (c.name) + "\" was not loaded: " + c.reason + ".");
    }
}

// Whatever the point at which a write stopped, the start of a preset is told as cut short; and
// wherever a hand edit breaks a preset, the reason names a line of the file.
TEST (PresetLoadResults, EveryStartOfAPresetIsCutShortAndEveryBrokenOneNamesALine)
{
    ScopedTempHome home;
    OrvCore core;
    const auto whole = core.createStateXml()->toString();
    const auto lines = juce::StringArray::fromLines (whole).size();
    ASSERT_GT (lines, 50);
    const auto file = home.presetsFolder().getChildFile ("Broken.orvnimbra");
    const auto resultFor = [&] (const juce::String& text)
    {
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        auto result = orv::PresetLoadResult::loaded;
        const auto document = orv::readPresetDocument (file, result);
        EXPECT_EQ (document != nullptr, result == orv::PresetLoadResult::loaded);
        return result;
    };

    const auto end = whole.trimEnd().length();
    for (int length = 1; length < end; length += length < 200 ? 1 : 97)
        EXPECT_EQ (resultFor (whole.substring (0, length)), orv::PresetLoadResult::cutShort) << "after " << length << " characters";

    // One character put in or taken out, at places spread over the text.
    for (int at = 0; at < whole.length(); at += 29)
        for (const auto* edit : { "<", "&", "\"", ">", "=", "", "</a>" })
        {
            const auto text = whole.substring (0, at) + edit + whole.substring (juce::String (edit).isEmpty() ? at + 1 : at);
            const auto result = resultFor (text);
            if (result == orv::PresetLoadResult::loaded)
                continue;
            SCOPED_TRACE (juce::String ("\"") + edit + "\" at " + juce::String (at));
            if (result.kind() == orv::PresetLoadResult::Kind::xmlError)
            {
                EXPECT_GE (result.line(), 1);
                EXPECT_LE (result.line(), lines + 1);
            }
            else
                EXPECT_TRUE (result == orv::PresetLoadResult::cutShort || result == orv::PresetLoadResult::notAPresetFile) << result;
        }
}
