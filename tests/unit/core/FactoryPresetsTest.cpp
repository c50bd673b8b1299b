#include "ProcessorTestHelpers.h"
#include "core/OrvCore.h"
#include "support/DecayTime.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A fresh installation: the banks land in the presets folder and the processor starts on "Default".
TEST (FactoryPresets, FirstRunInstallsTheBanksAndLoadsDefault)
{
    ScopedTempHome home;
    OrvCore core;

    const auto folder = home.presetsFolder();
    EXPECT_TRUE (folder.getChildFile ("Default.orvnimbra").existsAsFile());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.orvnimbra").size(), 93);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.orvnimbraparam").size(), 7);
    EXPECT_EQ (core.getCurrentPresetName(), "Default");
    EXPECT_EQ (core.getCurrentPresetPath(), folder.getChildFile ("Default.orvnimbra").getFullPathName());
}

TEST (FactoryPresets, AUserEditOfAnInstalledPresetSurvivesANewInstance)
{
    ScopedTempHome home;
    {
        OrvCore first;
    }
    const auto preset = home.presetsFolder().getChildFile ("Factory ORV/Drums/Drum Room.orvnimbra");
    ASSERT_TRUE (preset.existsAsFile());
    ASSERT_TRUE (preset.replaceWithText ("<orv version=\"3\"><program size=\"0.125\"/></orv>"));

    OrvCore second;
    EXPECT_EQ (preset.loadFileAsString(), "<orv version=\"3\"><program size=\"0.125\"/></orv>");
}

// Every factory preset loads and sounds: a finite, non-silent render of a short burst.
TEST (FactoryPresets, EveryPresetLoadsAndRendersFiniteSound)
{
    ScopedTempHome home;
    OrvCore core;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    core.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    core.prepareToPlay (sampleRate, blockSize);

    const auto presets = home.presetsFolder().findChildFiles (juce::File::findFiles, true, "*.orvnimbra");
    ASSERT_EQ (presets.size(), 93);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getFileName().toStdString());
        ASSERT_EQ (core.loadPresetFile (preset), orv::PresetLoadResult::loaded);
        core.reset();

        juce::Random random (1);
        double energy = 0.0;
        bool finite = true;
        for (int block = 0; block < 40; ++block) // under half a second: a burst, then its tail
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, block < 8 ? (random.nextFloat() - 0.5f) * 0.5f : 0.0f);
            core.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = buffer.getSample (c, i);
                    finite = finite && std::isfinite (s);
                    energy += (double) s * s;
                }
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 1e-3);
    }
}

namespace
{
// Whether a factory preset promises a space that rings out: its name or description names a room,
// booth, chamber, plate, hall or cathedral, it is not a pad, sequence or effect, and nothing asks
// for more (a name with Long, Huge or Endless in it, a description that says endless).
bool promisesADecayingSpace (const juce::File& preset, const juce::File& presetsFolder)
{
    const auto document = juce::parseXML (preset);
    if (document == nullptr)
        return false;

    const auto words = [] (const juce::String& text)
    {
        juce::StringArray result;
        result.addTokens (text.toLowerCase(), " ,.;:-!?\"'()", "");
        result.removeEmptyStrings();
        return result;
    };
    const auto nameWords = words (preset.getFileNameWithoutExtension());
    const auto descriptionWords = words (document->getStringAttribute ("description"));

    const auto folders = juce::StringArray::fromTokens (preset.getParentDirectory().getRelativePathFrom (presetsFolder), "/", "");
    for (const char* free : { "FX", "Pads & Synths", "Sequences" })
        if (folders.contains (free))
            return false;

    for (const char* more : { "long", "huge", "endless" })
        if (nameWords.contains (more))
            return false;
    if (descriptionWords.contains ("endless"))
        return false;

    for (const char* space : { "room", "booth", "chamber", "plate", "hall", "cathedral" })
        if (nameWords.contains (space) || descriptionWords.contains (space))
            return true;
    return false;
}
} // namespace

// A preset named after a space sounds like one: after a burst of noise its tail, wet only, falls
// by 60 dB within 30 s rather than droning on.
TEST (FactoryPresets, NamedSpacesRingOutWithinThirtySeconds)
{
    using namespace orv::test;
    DeterministicSeeds seeds;
    ScopedTempHome home;
    OrvCore core;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int burstBlocks = 47; // half a second
    constexpr int tailBlocks = 329; // 3.5 s: the slope of a 30 s decay shows well within that
    core.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    core.prepareToPlay (sampleRate, blockSize);

    const auto folder = home.presetsFolder();
    auto presets = folder.findChildFiles (juce::File::findFiles, true, "*.orvnimbra");
    presets.sort();

    int spaces = 0;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (const auto& preset : presets)
    {
        if (! promisesADecayingSpace (preset, folder))
            continue;
        ++spaces;
        SCOPED_TRACE (preset.getRelativePathFrom (folder).toStdString());
        ASSERT_EQ (core.loadPresetFile (preset), orv::PresetLoadResult::loaded);
        core.reset();
        setParameter (core, "wetSolo", 1.0f);

        juce::Random random (1);
        for (int block = 0; block < burstBlocks; ++block)
            processNoiseBlock (core, buffer, random, 0.25f);

        std::vector<float> tail[2];
        for (int block = 0; block < tailBlocks; ++block)
        {
            processSilentBlock (core, buffer);
            for (int c = 0; c < 2; ++c)
                tail[c].insert (tail[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }

        // Past the onset: pre-delay and the network's build-up are over by then.
        const double decay = std::max (decaySeconds (tail[0], sampleRate, 0.3), decaySeconds (tail[1], sampleRate, 0.3));
        EXPECT_LT (decay, 30.0) << "falls by 60 dB in " << decay << " s";
    }
    // The bank's folders and names are as the rule reads them.
    EXPECT_GT (spaces, 0);
}
