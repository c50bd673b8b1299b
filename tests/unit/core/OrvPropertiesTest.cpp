/*
 * Tests the per-user settings file and presets folder: where they are found, how the built-in
 * banks are installed, and how saves behave when several instances share one file. The fixture
 * gives each test a fresh HOME, so settings and presets start absent. Constructing OrvProperties
 * picks the folders and runs any installation, and the tests then inspect the disk. Expected
 * content comes from tables here: factory preset names, the seven settings as stored text, and the
 * parameters a preset carries. Several tests hold permissions, descriptors, file-size limits or a
 * folder lock around a call, then check the message and what remains on disk.
 */
#include "core/OrvProperties.h"
#include "core/XmlText.h"
#include "support/DeepDocuments.h"
#include "support/FileOpenFaults.h"
#include "support/FileSizeLimit.h"
#include "support/FileSystemSeams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Names as they stand on disk: the product's folder name, the patterns for preset and setting
// files, and the factory folder at the top of the presets folder.
const juce::String kProduct { "ORV-Nimbra" };
const juce::String kPresetWildcard { "*.orvnimbra" };
const juce::String kSettingWildcard { "*.orvnimbraparam" };
const juce::String kFactoryFolder { "Factory ORV" };

// Names of the factory presets by folder below "Factory ORV".
const std::vector<std::pair<const char*, std::vector<const char*>>> kFactoryPresets = {
    { "Drums",
      { "Drum Short Gated", "Drum Room Grain", "Drum Room LO-FI Oct", "Drum Long Shimmer", "Drum Short Gated LO-FI", "Drum Pre-Delay", "Drum Room Smooth", "Drum Short Grain LO-FI", "Drum Mid", "Drum Room", "Drum Long Ambient", "Drum Room Big", "Drum Rich Plate", "Drum Room LO-FI", "Drum Room Edgy", "Drum Soft Drum Plate", "Drum Synced Grains 16" } },
    { "FX",
      { "FX Huge Space Plate", "FX Sync Offsets", "FX Lo Fi Boom", "FX Chaos Plate", "FX Sync Offsets 101", "FX Sync Offsets 100", "FX Water", "FX Sync Offsets 16" } },
    { "Pads & Synths",
      { "Chord Synced 32", "Chord Dream II", "Chord Oohh", "Chord Cinematic", "Chord Cinematic New", "Chord Synced 16", "Chord Octave", "Chord Dream III", "Chord Raw Grain II", "Chord Cinematic Huge", "Chord Octave Big", "Chord Cinematic Huge III", "Chord Raw Grain", "Chord Dream IIII", "Chord Dream", "Chord Octave II", "Chord Sync 32 Oct", "Chord Cinematic Huge II", "Chord Dust Maker" } },
    { "Reverb",
      { "Reverb Long Norm", "Reverb Long Grain", "Reverb Small Room II", "Reverb Long Crystal", "Reverb Small Room", "Reverb Long Edm", "Reverb Long Delays", "Reverb Pre Delay", "Reverb Mid II", "Reverb Long Smooth", "Reverb Mid" } },
    { "Sequences",
      { "Seq Octave Jitter", "Seq Slow Mova", "Seq Arp 3 Up", "Seq Random", "Seq Chill & Flow", "Seq Soft Melody", "Seq Chill & Flow II" } },
    { "Vocals",
      { "Vocal Long Dark", "Vocal Huge", "Vocal Grains", "Vocal Lo Fi", "Vocal Short", "Vocal Grains II", "Vocal Voice+3", "Vocal Long Clean", "Vocal Voice Detune" } },
};

// The seven delay-network settings as they are stored: delays in samples at 44.1 kHz, gains as
// single-precision values printed as doubles.
const char* const kSettingTable = R"(
key|Default Crisp|Long Delays|Room Big|Vintage Lush|Vintage Lush II|Smooth|Crisp Short
delay00|272|430|454|430|430|823|265
delay01|126|323|323|323|323|901|132
delay02|559|172|668|143|77|270|657
delay03|498|477|179|477|179|477|477
delay04|692|842|651|842|842|842|1211
delay05|367|1662|1827|1662|1662|1269|444
delay06|1051|753|1482|753|1482|753|930
delay07|684|788|1012|684|1012|684|684
delay08|1607|2079|3910|3337|2301|2987|1569
delay09|1055|2682|988|2748|2696|2506|843
delay10|2048|3773|1140|1518|1941|1518|1360
delay11|1209|3254|1297|1728|952|2346|2840
delay12|242|816|816|816|816|816|121
delay13|183|74|247|412|256|481|765
delay14|379|732|732|732|732|732|923
delay15|887|412|114|412|73|629|297
delay16|489|868|868|868|868|868|652
delay17|65|1193|1193|1193|695|1193|966
delay18|425|1404|1404|1404|1404|1404|290
delay19|768|818|507|818|754|818|567
delay20|862|2136|2136|2136|2136|2136|2594
delay21|2503|2336|2371|1891|1740|1089|2669
delay22|1075|2148|329|2148|2148|2148|1891
delay23|1590|2921|2685|1747|1545|1747|1456
input00|0.9799999594688416|0.9799999594688416|0.9799999594688416|0.9799999594688416|0.9799999594688416|0.9799999594688416|0.9799999594688416
input01|-0.4403000175952911|-0.4789000153541565|-0.4789000153541565|-0.4789000153541565|-0.4789000153541565|-0.4789000153541565|-0.8370000123977661
input02|0.9299999475479126|0.9299999475479126|0.9299999475479126|0.9299999475479126|0.9299999475479126|0.9299999475479126|-0.774399995803833
input03|-0.5159000158309937|-0.6082000136375427|-0.6082000136375427|-0.6082000136375427|-0.6082000136375427|-0.6082000136375427|0.9999999403953552
input04|0.8339999318122864|0.8339999318122864|0.8339999318122864|0.8339999318122864|0.8339999318122864|0.8339999318122864|0.9999999403953552
input05|0.7209999561309814|0.681399941444397|0.5874999761581421|0.681399941444397|0.5874999761581421|0.681399941444397|-0.7150999903678894
input06|-0.5045999884605408|-0.6055999994277954|-0.6055999994277954|-0.6055999994277954|-0.6055999994277954|-0.6055999994277954|0.9999999403953552
input07|0.9399999380111694|0.9399999380111694|0.9399999380111694|0.9399999380111694|0.9399999380111694|0.9399999380111694|-0.663100004196167
output100|0.2603999674320221|0.2603999674320221|0.4540999531745911|0.2603999674320221|0.7231999635696411|0.6004999876022339|0.8522999286651611
output101|0.6737999320030212|0.6737999320030212|0.4549999535083771|0.9999999403953552|-2.526212483644485e-8|-2.526212483644485e-8|-2.526212483644485e-8
output102|0.8189999461174011|-0.6735000014305115|-0.6284000277519226|-0.6735000014305115|-0.4565000236034393|0.9999999403953552|0.8189999461174011
output103|0.5099999904632568|0.9999999403953552|0.5099999904632568|0.5099999904632568|0.5099999904632568|0.8829999566078186|0.4600999653339386
output104|-0.3333000242710114|-0.5710000395774841|-0.45210000872612|-0.5710000395774841|-0.4573000073432922|-0.5989000201225281|0.7027999758720398
output105|0.7395999431610107|0.7395999431610107|0.4531999528408051|0.3224999606609344|0.4531999528408051|-2.526212483644485e-8|0.7557999491691589
output106|0.5299999713897705|-0.2623000144958496|-0.451200008392334|-0.2623000144958496|-0.2623000144958496|0.8631999492645264|-2.526212483644485e-8
output107|0.6399999856948853|0.6399999856948853|0.4315999746322632|0.3982999622821808|0.4315999746322632|-0.5706000328063965|-2.526212483644485e-8
output200|0.5757999420166016|-0.5710000395774841|0.9999999403953552|-0.5710000395774841|-0.6043000221252441|0.9999999403953552|-2.526212483644485e-8
output201|0.8061999678611755|0.4922999739646912|-1.0|0.4922999739646912|0.7255999445915222|0.9999999403953552|0.9999999403953552
output202|0.9999999403953552|0.7273999452590942|0.9225999712944031|0.7273999452590942|0.9225999712944031|-2.526212483644485e-8|-2.526212483644485e-8
output203|0.8065999746322632|0.6962999701499939|0.9999999403953552|0.6962999701499939|0.9999999403953552|-2.526212483644485e-8|-2.526212483644485e-8
output204|0.6757999658584595|0.6633999347686768|-1.0|0.6633999347686768|-0.7864000201225281|-2.526212483644485e-8|-2.526212483644485e-8
output205|0.521899938583374|-0.7770000100135803|0.7603999376296997|0.7603999376296997|0.7603999376296997|-2.526212483644485e-8|-2.526212483644485e-8
output206|0.6276999711990356|0.8312999606132507|0.8312999606132507|-0.7301000356674194|0.8312999606132507|0.8301999568939209|0.9999999403953552
output207|0.8836999535560608|0.9999999403953552|0.9999999403953552|0.9218999743461609|-1.0|-0.7554000020027161|0.9999999403953552)";

// One column of the setting table: the setting's name from the header, and each row's key with the
// text that setting stores for it.
struct SettingColumn
{
    juce::String name;
    juce::StringArray keys, texts;
};

// The table is split on "|". The header's cells after the first give one column per setting, and
// each later row adds its key (cell 0) and its own cell to every column, so keys keep row order.
// For the row "delay00|272|430|…", the first column gets "delay00" with "272" and the second gets
// "delay00" with "430".
std::vector<SettingColumn> settingTable()
{
    // trim drops the line break after the raw string's opening, so row 0 is the header and not an
    // empty line.
    auto rows = juce::StringArray::fromLines (juce::String (kSettingTable).trim());
    const auto header = juce::StringArray::fromTokens (rows[0], "|", "");
    std::vector<SettingColumn> columns;
    for (int c = 1; c < header.size(); ++c)
        columns.push_back ({ header[c], {}, {} });
    for (int r = 1; r < rows.size(); ++r)
    {
        const auto cells = juce::StringArray::fromTokens (rows[r], "|", "");
        for (int c = 1; c < cells.size(); ++c)
        {
            columns[(size_t) c - 1].keys.add (cells[0]);
            columns[(size_t) c - 1].texts.add (cells[c]);
        }
    }
    return columns;
}

// The processor parameters a preset carries (all but the monitoring switch "wetSolo"), with their
// normalised defaults; "grainmiditrigger" only where a preset uses MIDI.
const std::vector<std::pair<const char*, double>> kPresetParameterDefaults = {
    { "bypass", 0.0 },          { "freeze", 0.0 },           { "mode", 0.0 },
    { "wet", 0.2 },             { "dry", 1.0 },              { "delay", 0.0 },
    { "delaysync", 0.0 },       { "size", 0.85 },            { "detune", 0.5 },
    { "diffuse", 0.9 },         { "diffusefeedback", 0.0 },  { "stereo", 1.0 },
    { "ducking", 0.0 },         { "sidechain", 0.0 },        { "gate", 0.0 },
    { "graininput", 0.0 },      { "grainsize", 0.4 },        { "graindensity", 0.5 },
    { "graindetune", 0.0 },     { "grainwindow", 0.25 },     { "grainsync", 0.0 },
    { "grainsynctime", 0.0 },   { "grainreverbmix", 0.5 },   { "grainplaymode", 0.0 },
    { "grainsequencelength", 0.0 }, { "graindelayfeedback", 0.5 }, { "graindelaytimefactor", 0.5 },
    { "graindelaycolor", 0.5 }, { "eqbypass", 0.0 },         { "grainTune0", 0.5 },
    { "grainTune1", 0.5 },      { "grainTune2", 0.5 },       { "grainTune3", 0.5 },
    { "grainTune4", 0.5 },      { "grainTune5", 0.5 },       { "grainTune6", 0.5 },
    { "grainTune7", 0.5 },      { "grainTune8", 0.5 },       { "grainTune9", 0.5 },
    { "grainTune10", 0.5 },     { "grainTune11", 0.5 },      { "grainTune12", 0.5 },
    { "grainTune13", 0.5 },     { "grainTune14", 0.5 },      { "grainTune15", 0.5 },
    { "bits", 1.0 },            { "samplerate", 1.0 },
};

// The delay-network setting a processor starts with.
const float kStartDelays[24] = { 454, 323, 668, 179, 651, 1827, 1482, 1012, 3910, 988, 1140, 1297,
                                 816, 247, 732, 114, 868, 1193, 1404, 507, 2136, 2371, 329, 2685 };
// Input gains of the starting setting. The Default preset test expects the second output row to
// equal these as well.
const float kStartInputs[8] = { 0.98f, 0.95f, 0.93f, 0.965f, 0.834f, 0.912f, 0.98f, 0.94f };
// Gains of the first output row of the starting setting.
const float kStartOutputs1[8] = { 0.57f, 0.3f, 0.4f, 0.51f, 0.3f, 0.45f, 0.53f, 0.64f };

// Attributes that every band of a preset's equaliser must carry.
const char* const kBandAttributes[] = { "type", "q", "gain", "frequency", "dboctave", "mode", "on", "enabled" };

// Lists the direct sub-folders only, without recursing. The names are sorted case-sensitively
// (sort (false)), so two lists made this way compare element by element.
juce::StringArray childFolderNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Every test runs with HOME in a fresh folder of its own, so settings and presets start empty.
class OrvPropertiesTest : public ::testing::Test
{
protected:
    // Records whether HOME was set at all, so TearDown can restore it exactly.
    void SetUp() override
    {
        const char* home = std::getenv ("HOME");
        hadHome = home != nullptr;
        previousHome = hadHome ? juce::String::fromUTF8 (home) : juce::String();
        // A relative or missing HOME is not used as the base; the temporary folder is used
        // instead.
        const auto base = hadHome && juce::File::isAbsolutePath (previousHome)
                              ? juce::File (previousHome)
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the test, and getNonexistentChildFile adds a suffix when that
        // name is taken, so leftovers from an earlier run are never reused.
        useHome (base.getChildFile ("OrvPropertiesTest").getNonexistentChildFile (test->name(), "", false));
    }

    // Restores HOME first: an unset HOME is unset again rather than set to an empty string.
    void TearDown() override
    {
        if (hadHome)
            setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        // Every home this test used is deleted. Their shared parent is removed only once it holds
        // nothing, so folders of other tests that still run are left alone.
        for (const auto& home : homes)
        {
            home.deleteRecursively();
            const auto parent = home.getParentDirectory();
            if (parent.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
                parent.deleteFile();
        }
    }

    // Creates the folder, records it for deletion and points HOME at it. A test may call this
    // again to switch to a second empty home; testHome always follows the last call.
    void useHome (const juce::File& home)
    {
        ASSERT_TRUE (home.createDirectory());
        homes.add (home);
        testHome = home;
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    // The settings folder the tests expect when XDG_CONFIG_HOME leads nowhere else. The per-user
    // presets lie below it, in the product's folder.
    juce::File settingsFolder() const { return testHome.getChildFile (".config/BilmAudioLine"); }
    juce::File perUserPresets() const { return settingsFolder().getChildFile ("ORV-Nimbra/presets"); }
    // Preset folders are compared with a trailing separator, the form getPresetsFolder returns.
    static juce::String withSeparator (const juce::File& f) { return f.getFullPathName() + "/"; }

    juce::File testHome;

private:
    // Tells an unset HOME apart from one set to an empty string.
    bool hadHome = false;
    juce::String previousHome;
    // Every home handed out by useHome, deleted in TearDown.
    juce::Array<juce::File> homes;
};
} // namespace

// Also where the home lies on a file system that refuses the rename which places a file only
// where nothing stands (network and FUSE mounts), with hard links or without them.
TEST_F (OrvPropertiesTest, FirstRunCreatesThePerUserFolderAndInstallsBothBanks)
{
    // Runs once per file-system kind. The first run installs into the first home, so each later
    // kind gets a fresh sibling home named after its index in the kinds array; the third kind, for
    // example, gets the first home's name plus "-2".
    for (const auto& kind : fsseams::kFileSystemKinds)
    {
        SCOPED_TRACE (kind.name);
        if (&kind != &fsseams::kFileSystemKinds[0])
            useHome (testHome.getSiblingFile (testHome.getFileName() + "-" + juce::String ((int) (&kind - fsseams::kFileSystemKinds))));
        const auto seam = fsseams::fileSystemOver (kind, testHome);
        OrvProperties properties;

        // Starting from an empty home, construction installs: 1 Default preset at the top, 71 in
        // the factory folder and 21 in one other top folder, 93 in all, plus 7 setting files.
        EXPECT_TRUE (properties.willInstallBuiltInBanks());
        EXPECT_EQ (properties.getPresetsFolder(), withSeparator (perUserPresets()));
        EXPECT_EQ (properties.getSettingsFile(), settingsFolder().getChildFile ("ORV-Nimbra.xml"));

        const auto folder = perUserPresets();
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, kPresetWildcard), 1);
        EXPECT_TRUE (folder.getChildFile ("Default.orvnimbra").existsAsFile());
        EXPECT_EQ (folder.getChildFile (kFactoryFolder).findChildFiles (juce::File::findFiles, true, kPresetWildcard).size(), 71);

        const auto topFolders = childFolderNames (folder);
        // Exactly two top folders must exist. The second one's name is not fixed here, so it is
        // taken as whichever of the two sorted names is not the factory folder.
        ASSERT_EQ (topFolders.size(), 2) << topFolders.joinIntoString (", ");
        ASSERT_TRUE (topFolders.contains (kFactoryFolder));
        const auto designerFolder = folder.getChildFile (topFolders[topFolders[0] == kFactoryFolder ? 1 : 0]);
        EXPECT_EQ (designerFolder.findChildFiles (juce::File::findFiles, true, kPresetWildcard).size(), 21);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, kPresetWildcard).size(), 93);

        // The top-level count and the recursive count are both 7, so every setting file lies at
        // the top and none below.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, kSettingWildcard), 7);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, kSettingWildcard).size(), 7);

        // The placeholder that asks for an absolute path is in the settings file at once.
        const auto saved = juce::parseXML (properties.getSettingsFile());
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->toString().contains (OrvPropertiesBase::presetsDirectoryNeedsAbsolutePath));
    }
}

// Each factory sub-folder must hold the listed presets and nothing else. Files and folders are
// counted together, so a stray sub-folder also changes the count. The listed names add up to 17 +
// 8 + 19 + 11 + 7 + 9 = 71.
TEST_F (OrvPropertiesTest, FactoryFoldersHoldTheNamedPresets)
{
    OrvProperties properties;
    const auto factory = perUserPresets().getChildFile (kFactoryFolder);

    juce::StringArray expectedFolders;
    for (const auto& [folderName, names] : kFactoryPresets)
    {
        SCOPED_TRACE (folderName);
        expectedFolders.add (folderName);
        const auto folder = factory.getChildFile (folderName);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::findDirectories, "*"), (int) names.size());
        for (auto* name : names)
            EXPECT_TRUE (folder.getChildFile (juce::String (name) + ".orvnimbra").existsAsFile()) << name;
    }
    // Sorted the same way childFolderNames sorts, so the two lists compare directly.
    expectedFolders.sort (false);
    EXPECT_EQ (childFolderNames (factory), expectedFolders);
}

// The designer's folder is found by elimination, as in the first-run test. Its sub-folders must be
// exactly these five, holding 5 + 5 + 7 + 3 + 1 = 21 presets.
TEST_F (OrvPropertiesTest, SoundDesignerFolderHoldsTwentyOneSignedPresets)
{
    OrvProperties properties;
    const auto folder = perUserPresets();
    const auto topFolders = childFolderNames (folder);
    ASSERT_EQ (topFolders.size(), 2);
    const auto designerFolder = folder.getChildFile (topFolders[topFolders[0] == kFactoryFolder ? 1 : 0]);

    const std::map<juce::String, int> expectedCounts = {
        { "Drums", 5 }, { "Pads & Synths", 5 }, { "Reverb", 7 }, { "Sequences", 3 }, { "Vocal", 1 }
    };
    juce::StringArray expectedFolders;
    for (const auto& [name, count] : expectedCounts)
    {
        expectedFolders.add (name);
        EXPECT_EQ (designerFolder.getChildFile (name).getNumberOfChildFiles (juce::File::findFiles, kPresetWildcard), count) << name;
    }
    expectedFolders.sort (false);
    EXPECT_EQ (childFolderNames (designerFolder), expectedFolders);

    // The designer's name is the folder's name and the author of every entry; each entry's name
    // ends with the designer's two initials.
    const auto designer = designerFolder.getFileName();
    const auto words = juce::StringArray::fromTokens (designer, " ", "");
    ASSERT_EQ (words.size(), 2);
    // The initials are the first letters of the two words of the folder name. Each file name must
    // end with a space and those two letters, and each document's author attribute must be the
    // whole folder name.
    const auto initials = juce::String::charToString (words[0][0]) + juce::String::charToString (words[1][0]);

    for (const auto& file : designerFolder.findChildFiles (juce::File::findFiles, true, kPresetWildcard))
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_TRUE (file.getFileNameWithoutExtension().endsWith (" " + initials));
        const auto root = juce::parseXML (file);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("author"), designer);
    }
}

// Opens each of the 93 installed presets and checks the document's shape against the tables above.
TEST_F (OrvPropertiesTest, EveryInstalledPresetIsAStateDocumentOfItsOwnName)
{
    OrvProperties properties;
    const auto folder = perUserPresets();
    std::set<juce::String> settingNames;
    for (const auto& column : settingTable())
        settingNames.insert (column.name);

    int withMidiTrigger = 0, withZoom = 0;
    const auto files = folder.findChildFiles (juce::File::findFiles, true, kPresetWildcard);
    ASSERT_EQ (files.size(), 93);
    for (const auto& file : files)
    {
        // The path relative to the presets folder, for example "Factory ORV/Drums/Drum
        // Room.orvnimbra". The document's own path attribute must equal it.
        const auto relative = file.getRelativePathFrom (folder);
        SCOPED_TRACE (relative);
        const auto root = juce::parseXML (file);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "orv");
        // Attribute order is checked as well as value: curprogram must come first and version
        // second.
        EXPECT_EQ (root->getAttributeName (0), "curprogram");
        EXPECT_EQ (root->getIntAttribute ("curprogram", -1), 0);
        EXPECT_EQ (root->getAttributeName (1), "version");
        EXPECT_EQ (root->getIntAttribute ("version"), 3);
        EXPECT_EQ (root->getStringAttribute ("presetName"), file.getFileNameWithoutExtension());
        EXPECT_EQ (root->getStringAttribute ("path"), relative);
        ASSERT_EQ (root->getNumChildElements(), 1);

        const auto* program = root->getChildElement (0);
        EXPECT_EQ (program->getTagName(), "program");
        // Every carried parameter must be present with a normalised value in [0, 1]. The default
        // beside each id is not used here.
        for (const auto& [id, defaultValue] : kPresetParameterDefaults)
        {
            ASSERT_TRUE (program->hasAttribute (id)) << id;
            const auto value = program->getDoubleAttribute (id);
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id << " = " << value;
        }
        EXPECT_FALSE (program->hasAttribute ("wetSolo"));
        // Across all presets, exactly one carries grainmiditrigger and exactly 31 carry zoomX.
        // zoomX and zoomStereo always come together or not at all.
        withMidiTrigger += program->hasAttribute ("grainmiditrigger") ? 1 : 0;
        withZoom += program->hasAttribute ("zoomX") ? 1 : 0;
        EXPECT_EQ (program->hasAttribute ("zoomX"), program->hasAttribute ("zoomStereo"));
        EXPECT_EQ (program->getStringAttribute ("programname"), file.getFileNameWithoutExtension());

        // Exactly two children: the equaliser with five bands, and the delay-network setting.
        ASSERT_EQ (program->getNumChildElements(), 2);
        const auto* eq = program->getChildByName ("parametriceq");
        ASSERT_NE (eq, nullptr);
        EXPECT_TRUE (eq->hasAttribute ("visibledecibelrange"));
        ASSERT_EQ (eq->getNumChildElements(), 5);
        for (auto* band : eq->getChildIterator())
        {
            EXPECT_EQ (band->getTagName(), "eq");
            for (auto* attribute : kBandAttributes)
                EXPECT_TRUE (band->hasAttribute (attribute)) << attribute;
        }

        const auto* setting = program->getChildByName ("customreverbsettings");
        ASSERT_NE (setting, nullptr);
        // 49 attributes: the name, 24 delays, 8 inputs and two rows of 8 outputs (1 + 24 + 8 +
        // 16).
        EXPECT_EQ (setting->getNumAttributes(), 49);
        const auto settingName = setting->getStringAttribute ("name");
        // Only the top-level Default preset names its setting "Default". Every other preset must
        // name one of the seven settings in the table.
        if (relative == "Default.orvnimbra")
            EXPECT_EQ (settingName, "Default");
        else
            EXPECT_EQ (settingNames.count (settingName), 1u) << settingName;
    }
    EXPECT_EQ (withMidiTrigger, 1);
    EXPECT_EQ (withZoom, 31);
}

TEST_F (OrvPropertiesTest, DefaultPresetHoldsTheParameterDefaultsAndTheStartingSetting)
{
    OrvProperties properties;
    const auto root = juce::parseXML (perUserPresets().getChildFile ("Default.orvnimbra"));
    ASSERT_NE (root, nullptr);
    const auto* program = root->getChildByName ("program");
    ASSERT_NE (program, nullptr);
    // The -1 fallback makes a missing attribute fail. The comparison is in single precision
    // because the stored doubles are printed from floats.
    for (const auto& [id, defaultValue] : kPresetParameterDefaults)
        EXPECT_FLOAT_EQ ((float) program->getDoubleAttribute (id, -1.0), (float) defaultValue) << id;

    // The fallback true makes a band without an "on" attribute fail too, so every band must be
    // stored as off.
    for (auto* band : program->getChildByName ("parametriceq")->getChildIterator())
        EXPECT_FALSE (band->getBoolAttribute ("on", true));

    const auto* setting = program->getChildByName ("customreverbsettings");
    ASSERT_NE (setting, nullptr);
    EXPECT_EQ (setting->getStringAttribute ("name"), "Default");
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ ((float) setting->getDoubleAttribute (juce::String::formatted ("delay%02d", i)), kStartDelays[i]) << i;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ ((float) setting->getDoubleAttribute (juce::String::formatted ("input%02d", i)), kStartInputs[i]) << i;
        EXPECT_EQ ((float) setting->getDoubleAttribute (juce::String::formatted ("output1%02d", i)), kStartOutputs1[i]) << i;
        // The second output row of the starting setting repeats the input gains.
        EXPECT_EQ ((float) setting->getDoubleAttribute (juce::String::formatted ("output2%02d", i)), kStartInputs[i]) << i;
    }
}

// Compares each of the seven setting files with its table column, text for text.
TEST_F (OrvPropertiesTest, SettingFilesHoldTheSevenSettingsExactly)
{
    OrvProperties properties;
    const auto columns = settingTable();
    // The table must yield the seven columns this test depends on.
    ASSERT_EQ (columns.size(), 7u);

    for (const auto& column : columns)
    {
        SCOPED_TRACE (column.name);
        const auto file = perUserPresets().getChildFile (column.name + ".orvnimbraparam");
        const auto root = juce::parseXML (file);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "orv");
        EXPECT_EQ (root->getStringAttribute ("presetName"), column.name);
        EXPECT_EQ (root->getStringAttribute ("path"), column.name + ".orvnimbraparam");
        ASSERT_EQ (root->getNumChildElements(), 1);

        const auto* setting = root->getChildElement (0);
        EXPECT_EQ (setting->getTagName(), "customreverbsettings");
        // Attribute order is fixed: the name first, then the 48 keys in the table's row order.
        ASSERT_EQ (setting->getNumAttributes(), 49);
        EXPECT_EQ (setting->getAttributeName (0), "name");
        EXPECT_EQ (setting->getStringAttribute ("name"), column.name);

        // 48 = 24 delays + 8 inputs + 16 outputs.
        ASSERT_EQ (column.keys.size(), 48);
        for (int i = 0; i < column.keys.size(); ++i)
        {
            const auto& key = column.keys[i];
            EXPECT_EQ (setting->getAttributeName (i + 1), key);
            // Delays are whole samples, stored with one decimal.
            const auto expectedText = key.startsWith ("delay") ? column.texts[i] + ".0" : column.texts[i];
            EXPECT_EQ (setting->getStringAttribute (key), expectedText) << key;
            // The text check above already fixes the gains. This float check also matches the
            // delays, whose text differs from the table's by the ".0".
            EXPECT_EQ ((float) setting->getDoubleAttribute (key), (float) column.texts[i].getDoubleValue()) << key;
        }
    }
}

// A presets folder that holds files but no sub-folder still gets the banks. The two files already
// there keep the user's text, and the totals are still 93 presets and 7 settings because those two
// names count as present.
TEST_F (OrvPropertiesTest, FolderWithOnlyFilesGetsTheBanksWithoutOverwriting)
{
    const auto folder = perUserPresets();
    ASSERT_TRUE (folder.createDirectory());
    const auto edited = folder.getChildFile ("Default.orvnimbra");
    const auto editedSetting = folder.getChildFile ("Room Big.orvnimbraparam");
    ASSERT_TRUE (edited.replaceWithText ("my own default"));
    ASSERT_TRUE (editedSetting.replaceWithText ("my own room"));

    OrvProperties properties;

    EXPECT_TRUE (properties.willInstallBuiltInBanks());
    EXPECT_EQ (edited.loadFileAsString(), "my own default");
    EXPECT_EQ (editedSetting.loadFileAsString(), "my own room");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, kPresetWildcard).size(), 93);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, kSettingWildcard), 7);
}

// An installation that died after it claimed a name but before it placed the file there (on a file
// system without the rename that refuses to replace) leaves an empty file and the mark that the
// installation is unfinished: the next start puts the built-in file in its place. What the user
// put there stays, whatever it is.
TEST_F (OrvPropertiesTest, AnEmptyFileWhereABuiltInFileBelongsIsTakenForMissing)
{
    const auto folder = perUserPresets();
    const auto preset = folder.getChildFile ("Default.orvnimbra");
    const auto setting = folder.getChildFile ("Room Big.orvnimbraparam");
    juce::String installed[2];
    {
        OrvProperties first;
        installed[0] = preset.loadFileAsString();
        installed[1] = setting.loadFileAsString();
        ASSERT_TRUE (installed[0].contains ("<orv"));
        ASSERT_TRUE (installed[1].contains ("<orv"));
    }
    // A user file outside the presets folder, which one case links to. Its text must never change.
    const auto mine = testHome.getChildFile ("mine.orvnimbra");
    ASSERT_TRUE (mine.replaceWithText ("my own"));

    // Each case leaves something in place of both files. builtInExpected tells whether the next
    // start must put the installed text back. Only an empty regular file counts as missing; the
    // user's text, a link to a file and a link that leads nowhere are all kept.
    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> leave;
        bool builtInExpected;
    } cases[] = {
        { "an empty file", [] (const juce::File& f) { return f.deleteFile() && f.create().wasOk(); }, true },
        { "the user's own text", [] (const juce::File& f) { return f.replaceWithText ("edited by the user"); }, false },
        { "a link to the user's file", [&mine] (const juce::File& f) { return f.deleteFile() && mine.createSymbolicLink (f, true); }, false },
        { "a link that leads nowhere", [&] (const juce::File& f) { return f.deleteFile() && testHome.getChildFile ("gone").createSymbolicLink (f, true); }, false },
    };
    // Every case runs over every file-system kind.
    for (const auto& kind : fsseams::kFileSystemKinds)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (kind.name) + ", " + c.name);
            const auto seam = fsseams::fileSystemOver (kind, testHome);
            juce::String before[2];
            const juce::File targets[] = { preset, setting };
            for (int i = 0; i < 2; ++i)
            {
                ASSERT_TRUE (c.leave (targets[i]));
                // A link is recorded by its target path, since loading it would follow the link,
                // and a link that leads nowhere has no text to load.
                before[i] = targets[i].isSymbolicLink() ? targets[i].getLinkedTarget().getFullPathName() : targets[i].loadFileAsString();
            }
            // The marker of an unfinished installation is made before each start; with it, the
            // start installs again, as the check below shows.
            ASSERT_TRUE (folder.getChildFile (OrvPropertiesBase::unfinishedInstallMarker).create().wasOk());

            OrvProperties next;

            EXPECT_TRUE (next.willInstallBuiltInBanks());
            // A finished installation removes the marker.
            EXPECT_FALSE (folder.getChildFile (OrvPropertiesBase::unfinishedInstallMarker).exists());
            for (int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE (targets[i].getFileName());
                if (c.builtInExpected)
                {
                    EXPECT_FALSE (targets[i].isSymbolicLink());
                    EXPECT_EQ (targets[i].loadFileAsString(), installed[i]);
                }
                else
                {
                    EXPECT_EQ (targets[i].isSymbolicLink() ? targets[i].getLinkedTarget().getFullPathName() : targets[i].loadFileAsString(), before[i]);
                }
            }
            EXPECT_EQ (mine.loadFileAsString(), "my own");
            // Each case starts from the built-in files.
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE (targets[i].deleteFile() && targets[i].replaceWithText (installed[i]));
        }
    }
}

// A file that stands where a built-in file belongs but cannot be opened may hold anything: an
// unfinished installation leaves it as it is and says why, as for a file it could not write.
TEST_F (OrvPropertiesTest, AFileThatCannotBeOpenedWhereABuiltInFileBelongsStays)
{
    const auto folder = perUserPresets();
    const auto preset = folder.getChildFile ("Default.orvnimbra");
    // The path is kept for the raw chmod and open calls.
    const auto path = preset.getFullPathName().toStdString();
    {
        // A first start installs, so the preset exists before its permissions change.
        OrvProperties first;
    }

    // Root passes any permission: the install runs held to them, as a user's process is.
    const auto withoutPermission = [&path] (mode_t mode)
    {
        // Returns a step that sets the preset's mode and holds permissions. It then confirms that
        // an open really fails, runs installFactoryPresets, lifts the hold, and restores mode 0644
        // before returning the result, so each case leaves a readable file.
        return [&path, mode] (OrvProperties& properties)
        {
            ::chmod (path.c_str(), mode);
            ScopedFilePermissionsHeld held;
            const int fd = ::open (path.c_str(), O_RDONLY);
            // If the file still opens, the fault was not produced, and the check below would prove
            // nothing.
            EXPECT_LT (fd, 0) << "the file opens: the test cannot show the fault";
            if (fd >= 0)
                ::close (fd);
            auto installed = properties.installFactoryPresets();
            held.lift();
            ::chmod (path.c_str(), 0644);
            return installed;
        };
    };
    // Three ways for a file to be unopenable, each with the reason the result must carry. Mode 0
    // and write-only both give the permission reason; running out of descriptors gives its own.
    const struct
    {
        const char* name;
        std::function<juce::Result (OrvProperties&)> installUnopenable;
        const char* reason;
    } cases[] = {
        { "no permission at all", withoutPermission (0), "there is no permission to read it" },
        { "permission to write it but not to read it", withoutPermission (S_IWUSR), "there is no permission to read it" },
        { "no descriptor left to open it",
          [] (OrvProperties& properties)
          {
              ScopedNoFreeDescriptor none;
              return properties.installFactoryPresets();
          },
          "too many open files" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case writes the user's text and the marker again, then makes an instance that is
        // due to install. installFactoryPresets is called once more under the fault, and the
        // checks are made on that call.
        ASSERT_TRUE (preset.replaceWithText ("edited by the user"));
        ASSERT_TRUE (folder.getChildFile (OrvPropertiesBase::unfinishedInstallMarker).create().wasOk());
        OrvProperties next;
        ASSERT_TRUE (next.willInstallBuiltInBanks());

        // Every file below the folder, sorted, so a temporary file left behind by a write shows up
        // as a difference.
        const auto everyFile = [&folder]
        {
            auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
            files.sort();
            return files;
        };
        const auto filesBefore = everyFile();

        const auto installed = c.installUnopenable (next);

        EXPECT_TRUE (installed.failed());
        EXPECT_EQ (installed.getErrorMessage(), c.reason);
        EXPECT_EQ (preset.loadFileAsString(), "edited by the user");
        EXPECT_EQ (everyFile(), filesBefore); // no write's own file left
    }
}

// A file with content that the user made unreadable stays as it is whatever a start does: the
// installation that meets it says why once and is done, rather than going through the whole bank
// again at every start of every instance.
TEST_F (OrvPropertiesTest, AFileTheUserMadeUnreadableLeavesTheInstallationFinished)
{
    const auto folder = perUserPresets();
    const auto preset = folder.getChildFile ("Default.orvnimbra");
    const auto marker = folder.getChildFile (OrvPropertiesBase::unfinishedInstallMarker);
    const auto path = preset.getFullPathName().toStdString();
    {
        OrvProperties first;
    }
    ASSERT_TRUE (preset.replaceWithText ("edited by the user"));
    // With the marker present, the next start installs and reaches the edited preset.
    ASSERT_TRUE (marker.create().wasOk());

    ::chmod (path.c_str(), 0);
    {
        // Root passes any permission: the start runs held to them, as a user's process is.
        ScopedFilePermissionsHeld held;
        // Confirms the open fails under the held permissions; otherwise the start would read the
        // file and the test would show nothing.
        const int fd = ::open (path.c_str(), O_RDONLY);
        EXPECT_LT (fd, 0) << "the file opens: the test cannot show the fault";
        if (fd >= 0)
            ::close (fd);

        OrvProperties next;
        // Even though the preset cannot be read, the start still reports that it installed.
        EXPECT_TRUE (next.willInstallBuiltInBanks());
    }
    ::chmod (path.c_str(), 0644);

    // The marker is gone, so this unreadable file does not send every later start through the bank
    // again; the later instance installs nothing.
    EXPECT_FALSE (marker.exists());
    EXPECT_EQ (preset.loadFileAsString(), "edited by the user");
    OrvProperties later;
    EXPECT_FALSE (later.willInstallBuiltInBanks());
}

// An empty file where a built-in file belongs is replaced, but the user may write to it while the
// installation writes its own: what the user wrote stays.
TEST_F (OrvPropertiesTest, AnEmptyFileTheUserWritesMeanwhileStays)
{
    const auto folder = perUserPresets();
    const auto preset = folder.getChildFile ("Default.orvnimbra");
    {
        OrvProperties first;
    }
    // An empty preset plus the marker: the next start will put its own copy in place.
    ASSERT_TRUE (preset.deleteFile() && preset.create().wasOk());
    ASSERT_TRUE (folder.getChildFile (OrvPropertiesBase::unfinishedInstallMarker).create().wasOk());

    bool written = false;
    {
        // As the installation's own file for that preset goes to the disk.
        fsseams::ScopedBeforeFileSync meanwhile ([&] (const juce::File& beingFlushed)
                                                 {
                                                     // The hook runs for each file flushed to disk during
                                                     // the start. It acts only once, on the first flushed
                                                     // file that is not the preset itself and whose text
                                                     // names the Default preset. That file is the
                                                     // installation's own copy, before it is placed.
                                                     if (written || beingFlushed == preset
                                                         || ! beingFlushed.loadFileAsString().contains ("presetName=\"Default\""))
                                                         return;
                                                     written = true;
                                                     // The user writes into the empty preset while the
                                                     // copy is still on its way, so the install must not
                                                     // put its copy over this text.
                                                     std::ofstream (preset.getFullPathName().toStdString()) << "written by the user";
                                                 });
        OrvProperties next;
    }

    ASSERT_TRUE (written) << "the installation wrote no file of its own for the preset";
    EXPECT_EQ (preset.loadFileAsString(), "written by the user");
}

TEST_F (OrvPropertiesTest, FolderWithOneEmptySubFolderGetsNothing)
{
    // A presets folder holding one sub-folder, hidden or not, and no marker counts as in use.
    // Nothing is installed there, and the sub-folder stays its only entry.
    for (const juce::String subFolder : { "Mine", ".hidden" })
    {
        SCOPED_TRACE (subFolder);
        const auto folder = perUserPresets();
        // The folder is emptied for each value, so the second case does not see the first one's
        // sub-folder.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.getChildFile (subFolder).createDirectory());

        OrvProperties properties;

        EXPECT_FALSE (properties.willInstallBuiltInBanks());
        EXPECT_EQ (properties.getPresetsFolder(), withSeparator (folder));
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::findDirectories, "*"), 1);
    }
}

// Without the marker, a second start neither overwrites an edited preset nor brings back a deleted
// one.
TEST_F (OrvPropertiesTest, InstalledPresetsAreNeitherOverwrittenNorRestoredByANewInstance)
{
    const auto folder = perUserPresets();
    const auto edited = folder.getChildFile ("Default.orvnimbra");
    const auto removed = folder.getChildFile ("Factory ORV/Drums/Drum Room.orvnimbra");
    {
        OrvProperties first;
        ASSERT_TRUE (edited.existsAsFile());
        ASSERT_TRUE (removed.existsAsFile());
    }
    ASSERT_TRUE (edited.replaceWithText ("edited by the user"));
    ASSERT_TRUE (removed.deleteFile());

    OrvProperties second;

    EXPECT_FALSE (second.willInstallBuiltInBanks());
    EXPECT_EQ (edited.loadFileAsString(), "edited by the user");
    EXPECT_FALSE (removed.exists());
}

TEST_F (OrvPropertiesTest, FolderBesideThePluginModuleWins)
{
    const auto moduleFolder = testHome.getChildFile ("plugins");
    const auto special = testHome.getChildFile ("special");
    ASSERT_TRUE (special.createDirectory());
    {
        // The first instance saves a special presets directory that exists, so the next start has
        // two real folders to choose from.
        OrvProperties first (moduleFolder);
        first.setSetting ("specialPresetsDirectory", special.getFullPathName());
    }

    const auto modulePresets = moduleFolder.getChildFile (kProduct).getChildFile ("presets");
    // The folder below the one passed to the constructor, under the product's name, is chosen over
    // the saved special directory. It already holds a sub-folder, so nothing is installed there.
    ASSERT_TRUE (modulePresets.getChildFile ("Mine").createDirectory());

    OrvProperties properties (moduleFolder);

    EXPECT_EQ (properties.getPresetsFolder(), withSeparator (modulePresets));
    EXPECT_FALSE (properties.willInstallBuiltInBanks());
}

// Each case saves the setting with one instance and reads it with a new one. An absolute path that
// exists, or a "~/" path below the home, is used. A missing absolute path falls back to the
// per-user folder but stays saved as written. A relative or empty value falls back and is replaced
// by the placeholder that asks for an absolute path.
TEST_F (OrvPropertiesTest, SpecialPresetsDirectoryIsUsedOnlyWhenAbsoluteAndPresent)
{
    const auto special = testHome.getChildFile ("my presets");
    ASSERT_TRUE (special.createDirectory());

    const struct
    {
        const char* name;
        juce::String value;
        juce::String expectedFolder;
        juce::String expectedSettingAfterwards;
    } cases[] = {
        { "absolute and present", special.getFullPathName(), withSeparator (special), special.getFullPathName() },
        { "below the home folder", "~/my presets", withSeparator (special), "~/my presets" },
        { "absolute but missing", testHome.getChildFile ("missing").getFullPathName(), withSeparator (perUserPresets()),
          testHome.getChildFile ("missing").getFullPathName() },
        { "relative", "my presets", withSeparator (perUserPresets()), OrvPropertiesBase::presetsDirectoryNeedsAbsolutePath },
        { "empty", "", withSeparator (perUserPresets()), OrvPropertiesBase::presetsDirectoryNeedsAbsolutePath },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            OrvProperties first;
            first.setSetting ("specialPresetsDirectory", c.value);
        }
        OrvProperties properties;
        EXPECT_EQ (properties.getPresetsFolder(), c.expectedFolder);
        EXPECT_EQ (properties.getSetting ("specialPresetsDirectory", {}), c.expectedSettingAfterwards);
    }
}

TEST_F (OrvPropertiesTest, GetSettingOfAnAbsentKeyReturnsTheDefault)
{
    OrvProperties properties;
    EXPECT_EQ (properties.getSetting ("BrowserScale", "0.75"), "0.75");
    // An absent key gives the caller's default. For the scale key that default is defaultScale,
    // whose text is "0.6".
    EXPECT_EQ (properties.getSetting (properties.scaleKey, juce::String (OrvPropertiesBase::defaultScale)), "0.6");
}

TEST_F (OrvPropertiesTest, SetSettingIsSavedAtOnceAndReadByANewInstance)
{
    OrvProperties first;
    // A key the program names elsewhere is stored like any other.
    first.setSetting ("scale", "0.85");
    first.setSetting ("PreviousSampleSavePathKey", "/some/where");

    // Saved at once: a second instance, created while the first lives, reads the values.
    OrvProperties second;
    EXPECT_EQ (second.getSetting ("scale", "0.6"), "0.85");
    EXPECT_EQ (second.getSetting ("SCALE", "0.6"), "0.85"); // keys ignore case
    EXPECT_EQ (second.getSetting ("PreviousSampleSavePathKey", {}), "/some/where");
}

// Two instances of the plug-in in one host (or two hosts) share the settings file, each with its
// own copy of the values: what one saves keeps what the other saved meanwhile, and what it has not
// changed itself it reads again from the file.
TEST_F (OrvPropertiesTest, ASaveKeepsWhatAnotherInstanceSavedMeanwhile)
{
    // Both instances exist before either saves. After its own save, second reads "1.0" for scale:
    // a save takes in what the file holds for keys the saving instance has not changed.
    OrvProperties first, second;
    first.setSetting ("scale", "1.0");
    second.setSetting ("BrowserScale", "0.75");
    EXPECT_EQ (second.getSetting ("scale", "0.6"), "1.0");

    // A third instance made after both saves reads both keys.
    OrvProperties third;
    EXPECT_EQ (third.getSetting ("scale", "0.6"), "1.0");
    EXPECT_EQ (third.getSetting ("BrowserScale", {}), "0.75");

    // A value changed by one instance and not yet saved is its own, whatever the file says.
    first.setSettingDeferred ("scale", "0.8");
    // second saves 0.7 while first holds 0.8 unsaved. Refreshing keeps first's own 0.8. Its save
    // then writes 0.8 over 0.7 and keeps the BrowserScale that second saved earlier.
    second.setSetting ("scale", "0.7");
    first.refreshSettings();
    EXPECT_EQ (first.getSetting ("scale", "0.6"), "0.8");
    EXPECT_TRUE (first.saveSettingsIfNeeded().wasOk());
    EXPECT_EQ (OrvProperties().getSetting ("scale", "0.6"), "0.8");
    EXPECT_EQ (OrvProperties().getSetting ("BrowserScale", {}), "0.75");
}

// A value set in one instance that it held already goes over what another instance saved since.
TEST_F (OrvPropertiesTest, AValueSetAgainGoesOverWhatAnotherInstanceSavedMeanwhile)
{
    OrvProperties first, second;
    // first sets white, second sets dark, then first sets white again. Although first already held
    // white, the new set counts as its own change and is saved over second's dark. second keeps
    // dark because nothing makes it read the file again.
    ASSERT_TRUE (first.setSetting ("Colors", "white"));
    ASSERT_TRUE (second.setSetting ("Colors", "dark"));
    ASSERT_TRUE (first.setSetting ("Colors", "white"));
    EXPECT_EQ (OrvProperties().getSetting ("Colors", {}), "white");
    EXPECT_EQ (second.getSetting ("Colors", {}), "dark"); // till its editor opens again
}

// The value the settings file holds for the key, as a new instance would read it.
juce::String savedValue (const juce::File& file, const juce::String& key)
{
    // Parses the file afresh and returns the val of the first VALUE element with that name. The
    // result is an empty string when the file does not parse or the key is absent.
    if (const auto document = juce::parseXML (file))
        for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");
    return {};
}

// Two instances save at the same moments, from two threads of one host or from two hosts: neither
// puts the file it made from an earlier reading in place of the other's newer one. Each saves a key
// of its own over and over and finds its last value in the file after each save; how many times it
// did not is the answer.
TEST_F (OrvPropertiesTest, TwoInstancesSavingAtOnceKeepEachOthersSaves)
{
    // Each side saves 150 times.
    constexpr int saves = 150;
    const auto saveOwnKey = [] (const juce::String& key)
    {
        OrvProperties properties;
        int lost = 0;
        for (int i = 0; i < saves; ++i)
        {
            // A save that fails counts as all 150 lost.
            if (properties.setSetting (key, juce::String (i)).failed())
                return saves;
            // After each save, the file must hold this instance's last value. A mismatch means the
            // other side wrote its file over this save.
            if (savedValue (properties.getSettingsFile(), key) != juce::String (i))
                ++lost;
        }
        return lost;
    };
    // Made once, so that neither worker installs the banks.
    OrvProperties().setSetting ("scale", "0.6");

    const struct
    {
        const char* name;
        bool otherProcess;
    } cases[] = { { "two threads", false }, { "two processes", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int lostByOther = 0, lostByThis = 0;
        if (c.otherProcess)
        {
            const auto child = ::fork();
            ASSERT_GE (child, 0);
            // The child runs the same loop and reports its losses through its exit status, capped
            // at 100 so the count fits an exit code. _exit skips the exit handlers and static
            // destructors the child shares with the parent.
            if (child == 0)
                ::_exit (juce::jmin (saveOwnKey (juce::String ("other-") + c.name), 100));
            // The parent saves at the same time as the child.
            lostByThis = saveOwnKey (juce::String ("this-") + c.name);
            int status = 0;
            ASSERT_EQ (::waitpid (child, &status, 0), child);
            ASSERT_TRUE (WIFEXITED (status));
            lostByOther = WEXITSTATUS (status);
        }
        else
        {
            std::thread other ([&] { lostByOther = saveOwnKey (juce::String ("other-") + c.name); });
            lostByThis = saveOwnKey (juce::String ("this-") + c.name);
            other.join();
        }
        // Neither side may lose a save, and a fresh instance must read the last value, 149, for
        // both keys.
        EXPECT_EQ (lostByThis, 0);
        EXPECT_EQ (lostByOther, 0);
        OrvProperties reread;
        EXPECT_EQ (reread.getSetting (juce::String ("this-") + c.name, {}), juce::String (saves - 1));
        EXPECT_EQ (reread.getSetting (juce::String ("other-") + c.name, {}), juce::String (saves - 1));
    }
}

// A save waits for another instance's save a bounded while: past it, the file stays as it is, the
// user reads why, and the value is saved with the next save.
TEST_F (OrvPropertiesTest, ASaveThatFindsTheFileBusyPastTheBoundLeavesItAndIsMadeLater)
{
    OrvProperties properties;
    ASSERT_TRUE (properties.setSetting ("scale", "0.8"));
    const auto file = properties.getSettingsFile();
    const auto before = file.loadFileAsString();

    // What another instance's save holds, for longer than any save takes.
    const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);
    // An exclusive flock on the settings folder is held across the whole save and released only
    // after it returns.
    ASSERT_EQ (::flock (folder, LOCK_EX), 0);
    const auto saved = properties.setSetting ("scale", "0.9");
    ::close (folder);

    // The save must fail with the busy reason and leave the file's text unchanged. It must still
    // keep 0.9 in memory, so the next save writes it.
    EXPECT_TRUE (saved.failed());
    EXPECT_EQ (saved.getErrorMessage(), "another instance of the plug-in kept the file busy");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (properties.getSetting ("scale", {}), "0.9");
    EXPECT_TRUE (properties.saveSettingsIfNeeded().wasOk());
    EXPECT_EQ (OrvProperties().getSetting ("scale", {}), "0.9");
}

// The settings file is read as every file from outside: a damaged one, nested far beyond any
// settings (the framework's own reading ran the host out of stack at every start), gives no values,
// and a whole one gives its values, those kept as XML included, as the framework read them.
TEST_F (OrvPropertiesTest, TheSettingsFileIsReadWithTheBoundOfEveryOutsideDocument)
{
    const auto settings = settingsFolder().getChildFile ("ORV-Nimbra.xml");
    ASSERT_TRUE (settingsFolder().createDirectory());
    // Each deep shape, wrapped in one VALUE, makes the whole file unreadable. Even the well-formed
    // scale entry before it is not taken, so the default 0.6 comes back.
    for (const auto& shape : deepdocuments::shapes())
    {
        SCOPED_TRACE (shape.name);
        const auto deep = "<PROPERTIES><VALUE name=\"scale\" val=\"0.9\"/><VALUE name=\"deep\">"
                          + deepdocuments::document (shape) + "</VALUE></PROPERTIES>";
        ASSERT_TRUE (settings.replaceWithData (deep.data(), deep.size()));
        OrvProperties properties;
        EXPECT_EQ (properties.getSetting ("scale", "0.6"), "0.6");
    }

    // A whole file: keys match whatever their case, a VALUE holding elements returns them as XML
    // text, and a save after a change keeps them as elements rather than as escaped text.
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                           "  <VALUE name=\"scale\" val=\"0.9\"/>\n"
                                           "  <VALUE name=\"theme\"><colours a=\"1\"><c v=\"ff00ff\"/></colours></VALUE>\n"
                                           "</PROPERTIES>\n"));
    {
        OrvProperties properties;
        EXPECT_EQ (properties.getSetting ("SCALE", "0.6"), "0.9");
        EXPECT_EQ (properties.getSetting ("theme", {}), "<colours a=\"1\"><c v=\"ff00ff\"/></colours>");
        properties.setSetting ("scale", "0.7");
    }
    const auto saved = juce::parseXML (settings);
    ASSERT_NE (saved, nullptr);
    const auto* theme = saved->getChildByAttribute ("name", "theme");
    ASSERT_NE (theme, nullptr);
    ASSERT_NE (theme->getFirstChildElement(), nullptr);
    EXPECT_EQ (theme->getFirstChildElement()->getTagName(), "colours");
}

TEST_F (OrvPropertiesTest, BankEntriesStayInsideThePresetsFolder)
{
    OrvProperties properties;
    ASSERT_TRUE (properties.willInstallBuiltInBanks());
    const auto folder = perUserPresets();
    const auto absoluteTarget = testHome.getChildFile ("absolute.orvnimbra");

    // Paths that leave the folder by "..", an absolute path, a missing path and an empty path must
    // all be skipped. The one relative path inside the folder is written, whatever the entry's
    // tag, with its tag and attributes kept.
    const auto bank = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROGRAMS>"
                      "<orv path=\"../outside.orvnimbra\"/>"
                      "<orv path=\"Sub/../../also outside.orvnimbra\"/>"
                      "<orv path=\"" + absoluteTarget.getFullPathName() + "\"/>"
                      "<orv presetName=\"no path\"/>"
                      "<orv path=\"\"/>"
                      "<anything path=\"Sub/inside.orvnimbra\" presetName=\"inside\"/>"
                      "</PROGRAMS>";
    // The size passed is the UTF-8 byte count, because the absolute path may hold characters wider
    // than one byte.
    properties.installPresetsFromXmlBank (bank.toRawUTF8(), (int) bank.getNumBytesAsUTF8());

    EXPECT_FALSE (folder.getSiblingFile ("outside.orvnimbra").exists());
    EXPECT_FALSE (folder.getSiblingFile ("also outside.orvnimbra").exists());
    EXPECT_FALSE (absoluteTarget.exists());
    const auto inside = juce::parseXML (folder.getChildFile ("Sub/inside.orvnimbra"));
    ASSERT_NE (inside, nullptr);
    EXPECT_EQ (inside->getTagName(), "anything");
    EXPECT_EQ (inside->getStringAttribute ("presetName"), "inside");
}

TEST_F (OrvPropertiesTest, BankThatDoesNotParseOrHasAnotherRootInstallsNothing)
{
    OrvProperties properties;
    const auto folder = perUserPresets();
    // A document with another root, one that never closes, and text that is not XML each install
    // nothing; so does a null pointer with a non-zero size.
    const juce::String texts[] = {
        "<presets><orv path=\"a.orvnimbra\"/></presets>",
        "<programs><orv path=\"b.orvnimbra\"/>",
        "not xml at all",
    };
    for (const auto& text : texts)
        properties.installPresetsFromXmlBank (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    properties.installPresetsFromXmlBank (nullptr, 100);

    EXPECT_FALSE (folder.getChildFile ("a.orvnimbra").exists());
    EXPECT_FALSE (folder.getChildFile ("b.orvnimbra").exists());
}

TEST_F (OrvPropertiesTest, BankBuiltFromThePresetsFolderInstallsTheSameFiles)
{
    const auto folder = perUserPresets();
    OrvProperties properties;
    const auto installed = folder.findChildFiles (juce::File::findFiles, true, kPresetWildcard);
    ASSERT_EQ (installed.size(), 93);

    // A link back to the folder itself must not send the scan round in circles.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Loop"), true));
    ASSERT_TRUE (folder.getChildFile ("Broken.orvnimbra").replaceWithText ("not a preset at all"));
    const auto withMap = folder.getChildFile ("Mine/With Map.orvnimbra");
    ASSERT_TRUE (withMap.create());
    ASSERT_TRUE (withMap.replaceWithText ("<orv version=\"3\"><program/><MidiMap cc=\"1\"/></orv>"));

    properties.buildBankFromPresetsFolder();

    // The bank goes to the settings folder, outside the presets folder, so a later scan does not
    // take it in.
    const auto bankFile = properties.getBankFile();
    EXPECT_EQ (bankFile, settingsFolder().getChildFile ("ORV-Nimbra-bank.xml"));
    EXPECT_FALSE (bankFile.isAChildOf (folder));
    const auto bank = juce::parseXML (bankFile);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getTagName(), "programs");
    EXPECT_TRUE (bankFile.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Each entry's path must be unique and end in its presetName plus the extension. 94 paths are
    // the 93 installed plus "Mine/With Map": the broken file is left out, and the loop adds no
    // second copy of any path.
    std::set<juce::String> paths;
    for (auto* entry : bank->getChildIterator())
    {
        const auto path = entry->getStringAttribute ("path");
        EXPECT_TRUE (paths.insert (path).second) << path;
        EXPECT_EQ (entry->getStringAttribute ("presetName") + ".orvnimbra", path.fromLastOccurrenceOf ("/", false, false));
    }
    EXPECT_EQ (paths.size(), 94u);
    EXPECT_EQ (paths.count ("Broken.orvnimbra"), 0u);
    // The MIDI map is dropped from the entry while its program stays.
    for (auto* entry : bank->getChildIterator())
        if (entry->getStringAttribute ("path") == "Mine/With Map.orvnimbra")
        {
            EXPECT_EQ (entry->getChildByName ("MidiMap"), nullptr);
            EXPECT_NE (entry->getChildByName ("program"), nullptr);
        }

    // The built bank, installed into another empty home, gives the same files byte for byte.
    juce::MemoryBlock text;
    ASSERT_TRUE (bankFile.loadFileAsData (text));
    const auto firstHome = testHome;
    // Switches to a second empty home, so the rebuilt bank installs into a fresh per-user folder.
    useHome (firstHome.getSiblingFile (firstHome.getFileName() + "-second"));
    // The base class is built directly from the product name, the extension and the bank's bytes.
    OrvPropertiesBase rebuilt (kProduct, "orvnimbra", { static_cast<const char*> (text.getData()), (int) text.getSize() }, {});
    const auto secondFolder = perUserPresets();
    // Every file installed the first time must reappear at the same relative path with the same
    // bytes.
    for (const auto& file : installed)
    {
        const auto relative = file.getRelativePathFrom (folder);
        SCOPED_TRACE (relative);
        juce::MemoryBlock original, copy;
        ASSERT_TRUE (file.loadFileAsData (original));
        ASSERT_TRUE (secondFolder.getChildFile (relative).loadFileAsData (copy));
        EXPECT_TRUE (original == copy);
    }
}

namespace
{
// Sets XDG_CONFIG_HOME (null: unsets it) for a scope.
struct ScopedConfigHome
{
    // The old value is kept before anything changes, so the destructor can put it back or unset
    // the variable again.
    explicit ScopedConfigHome (const char* value)
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"); old != nullptr)
            previous = std::string (old);
        if (value != nullptr)
            setenv ("XDG_CONFIG_HOME", value, 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }
    ~ScopedConfigHome()
    {
        if (previous.has_value())
            setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
    }
    // Empty when the variable was unset; this tells unset apart from set to an empty string.
    std::optional<std::string> previous;
};
} // namespace

TEST_F (OrvPropertiesTest, SettingsAndPresetsFollowXdgConfigHomeWhenItIsAnAbsolutePath)
{
    // XDG_CONFIG_HOME counts only when it is an absolute path: unset, empty and relative values
    // all give ~/.config. The settings file and the presets both go below the chosen folder, and
    // the presets are installed there.
    const auto elsewhere = testHome.getChildFile ("elsewhere/config");
    const auto elsewherePath = elsewhere.getFullPathName().toStdString();
    const struct
    {
        const char* name;
        const char* value; // null: not set
        juce::File expectedFolder;
    } cases[] = {
        { "not set", nullptr, testHome.getChildFile (".config") },
        { "empty", "", testHome.getChildFile (".config") },
        { "relative", "elsewhere/config", testHome.getChildFile (".config") },
        { "absolute", elsewherePath.c_str(), elsewhere },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts without settings anywhere: a folder a case before made would be
        // found again.
        testHome.getChildFile (".config").deleteRecursively();
        elsewhere.deleteRecursively();
        const ScopedConfigHome configHome (c.value);
        OrvProperties properties;
        // Saving makes the settings file, so the test can check that it exists.
        properties.setSetting ("scale", "0.8");
        const auto folder = c.expectedFolder.getChildFile ("BilmAudioLine");
        EXPECT_EQ (properties.getSettingsFile(), folder.getChildFile ("ORV-Nimbra.xml"));
        EXPECT_TRUE (properties.getSettingsFile().existsAsFile());
        EXPECT_EQ (properties.getPresetsFolder(), withSeparator (folder.getChildFile ("ORV-Nimbra/presets")));
        EXPECT_TRUE (folder.getChildFile ("ORV-Nimbra/presets/Default.orvnimbra").existsAsFile());
    }
    // Nothing went below the working folder for the relative value.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("elsewhere/config").exists());
}

TEST_F (OrvPropertiesTest, WithXdgConfigHomeSetLaterTheSettingsUnderDotConfigStayInUse)
{
    // Years of presets under ~/.config, then XDG_CONFIG_HOME pointed elsewhere.
    const auto dotConfig = testHome.getChildFile (".config/BilmAudioLine");
    {
        // The first instance runs with XDG_CONFIG_HOME unset, so it makes the folder under
        // ~/.config.
        const ScopedConfigHome unset (nullptr);
        OrvProperties properties;
        properties.setSetting ("scale", "0.8");
    }
    const auto myPreset = dotConfig.getChildFile ("ORV-Nimbra/presets/Mine/Pad.orvnimbra");
    ASSERT_TRUE (myPreset.getParentDirectory().createDirectory());
    ASSERT_TRUE (myPreset.replaceWithText ("<orv/>"));

    const auto elsewhere = testHome.getChildFile ("elsewhere/config");
    // XDG_CONFIG_HOME now names a place where no settings folder exists yet. The existing
    // ~/.config folder stays in use for both settings and presets, and a save there makes nothing
    // below the new place.
    const ScopedConfigHome configHome (elsewhere.getFullPathName().toRawUTF8());
    {
        OrvProperties properties;
        EXPECT_EQ (properties.getSettingsFile(), dotConfig.getChildFile ("ORV-Nimbra.xml"));
        EXPECT_EQ (properties.getSetting ("scale", {}), "0.8");
        EXPECT_EQ (properties.getPresetsFolder(), withSeparator (dotConfig.getChildFile ("ORV-Nimbra/presets")));
        properties.setSetting ("scale", "0.7");
    }
    // Nothing moved or copied: the user's files are where they were, and nothing was made below
    // XDG_CONFIG_HOME.
    EXPECT_EQ (myPreset.loadFileAsString(), "<orv/>");
    EXPECT_FALSE (elsewhere.getChildFile ("BilmAudioLine").exists());

    // Once the folder below XDG_CONFIG_HOME exists (the user made it, or moved theirs there), it is
    // the one in use.
    ASSERT_TRUE (elsewhere.getChildFile ("BilmAudioLine").createDirectory());
    OrvProperties properties;
    EXPECT_EQ (properties.getSettingsFile(), elsewhere.getChildFile ("BilmAudioLine/ORV-Nimbra.xml"));
    EXPECT_EQ (properties.getPresetsFolder(), withSeparator (elsewhere.getChildFile ("BilmAudioLine/ORV-Nimbra/presets")));
    EXPECT_TRUE (myPreset.existsAsFile());
}

// First start on a disk that fills up during the installation (a file-size limit stands in for
// it): no preset is left empty or cut off, nothing of the writes stays behind, and the next start
// goes on with the installation although sub-folders are there by then, without touching what the
// first one wrote.
TEST_F (OrvPropertiesTest, AnInstallCutShortByAFullDiskLeavesNoCutFileAndTheNextStartFinishesIt)
{
    const auto folder = perUserPresets();
    // Text of every file below the folder, keyed by relative path, so two snapshots compare file
    // by file.
    const auto everyFile = [&folder]
    {
        std::map<juce::String, juce::String> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            files[entry.getFile().getRelativePathFrom (folder)] = entry.getFile().loadFileAsString();
        return files;
    };
    {
        // Below the larger presets, above the settings file and the smaller presets.
        ScopedFileSizeLimit limit (3000);
        // took tells whether the limit could be set at all; without it the test has nothing to
        // show.
        if (! limit.took())
            GTEST_SKIP() << "this system takes no file-size limit";
        OrvProperties first;
        // The limit is lifted while first still exists, so only its construction ran under it.
        limit.lift();
        EXPECT_TRUE (first.willInstallBuiltInBanks());
    }
    const auto afterFirst = everyFile();
    // A cut installation leaves its marker, so the next start knows to go on.
    EXPECT_TRUE (afterFirst.count (OrvPropertiesBase::unfinishedInstallMarker) > 0);
    ASSERT_FALSE (childFolderNames (folder).isEmpty()); // what made the old rule skip the next start
    int presets = 0;
    for (const auto& [name, text] : afterFirst)
    {
        if (name == OrvPropertiesBase::unfinishedInstallMarker)
            continue;
        SCOPED_TRACE (name);
        EXPECT_FALSE (name.fromLastOccurrenceOf ("/", false, false).startsWithChar ('.')); // no write's own file
        EXPECT_NE (orv::parseXmlBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()), nullptr); // whole
        presets += name.endsWith (".orvnimbra") ? 1 : 0;
    }
    // Fewer than 93 presets, so the limit really did cut the installation short.
    EXPECT_LT (presets, 93);

    // The second start finishes the installation: the marker is gone, the totals are full, and
    // every file the first start wrote is unchanged.
    OrvProperties second;
    EXPECT_TRUE (second.willInstallBuiltInBanks());
    const auto afterSecond = everyFile();
    EXPECT_EQ (afterSecond.count (OrvPropertiesBase::unfinishedInstallMarker), 0u);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, kPresetWildcard).size(), 93);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, kSettingWildcard), 7);
    for (const auto& [name, text] : afterFirst)
        if (name != OrvPropertiesBase::unfinishedInstallMarker)
            EXPECT_EQ (afterSecond.at (name), text) << name;

    // Once the installation is finished, a third start installs nothing.
    OrvProperties third;
    EXPECT_FALSE (third.willInstallBuiltInBanks());
}

// The settings file is never cut off or emptied: a save that does not fit leaves the file as it
// was and is made again with the next save.
TEST_F (OrvPropertiesTest, ASettingsSaveThatDoesNotFitLeavesTheFileAndIsMadeAgainLater)
{
    OrvProperties properties;
    ASSERT_TRUE (properties.setSetting ("scale", "0.8"));
    const auto file = properties.getSettingsFile();
    const auto before = file.loadFileAsString();
    const auto longValue = juce::String::repeatedString ("x", 4000);
    juce::Result saved = juce::Result::ok();
    {
        // A limit 100 bytes above the current file lets small saves through but not one carrying
        // 4000 more characters.
        ScopedFileSizeLimit limit ((rlim_t) before.getNumBytesAsUTF8() + 100);
        if (! limit.took())
            GTEST_SKIP() << "this system takes no file-size limit";
        saved = properties.setSetting ("PreviousSampleSavePathKey", longValue);
    }
    EXPECT_TRUE (saved.failed());
    EXPECT_EQ (saved.getErrorMessage(), "the file would be larger than the system allows");
    EXPECT_EQ (file.loadFileAsString(), before);
    // The settings file is the only file in its folder, so the failed save left no temporary file
    // behind.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (properties.getSetting ("PreviousSampleSavePathKey", {}), longValue); // kept for the next save

    // The next save that fits also writes the long value kept from the failed one.
    ASSERT_TRUE (properties.setSetting ("scale", "0.9"));
    OrvProperties reread;
    EXPECT_EQ (reread.getSetting ("PreviousSampleSavePathKey", {}), longValue);
    EXPECT_EQ (reread.getSetting ("scale", {}), "0.9");
}
