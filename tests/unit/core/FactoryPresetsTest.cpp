#include "core/OrvCore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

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
