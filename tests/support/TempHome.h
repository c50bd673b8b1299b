#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Points HOME at a fresh folder for one test (the processor keeps its settings and presets below
// it) and puts the previous HOME back afterwards. XDG_CONFIG_HOME is unset meanwhile, as for every
// test: settings would follow it out of the fresh home.
class ScopedTempHome
{
public:
    ScopedTempHome()
    {
        const char* home = std::getenv ("HOME");
        previous = home != nullptr ? juce::String::fromUTF8 (home) : juce::String();
        if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr)
            previousConfigHome = juce::String::fromUTF8 (configHome);
        hadConfigHome = std::getenv ("XDG_CONFIG_HOME") != nullptr;
        unsetenv ("XDG_CONFIG_HOME");
        const auto base = juce::File::isAbsolutePath (previous) ? juce::File (previous)
                                                                : juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto name = test != nullptr ? juce::String (test->test_suite_name()) + "." + test->name() : juce::String ("home");
        folder = base.getChildFile ("homes").getNonexistentChildFile (juce::File::createLegalFileName (name), "", false);
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        if (hadConfigHome)
            setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }
    juce::File presetsFolder() const { return folder.getChildFile (".config/BilmAudioLine/ORV-Nimbra/presets"); }

private:
    juce::String previous;
    juce::String previousConfigHome;
    bool hadConfigHome = false;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};
