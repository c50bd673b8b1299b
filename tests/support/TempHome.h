#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Points HOME at a fresh folder for one test (the processor keeps its settings and presets below
// it) and puts the previous HOME back afterwards.
class ScopedTempHome
{
public:
    ScopedTempHome()
    {
        const char* home = std::getenv ("HOME");
        previous = home != nullptr ? juce::String::fromUTF8 (home) : juce::String();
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
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }
    juce::File presetsFolder() const { return folder.getChildFile (".config/BilmAudioLine/ORV-Nimbra/presets"); }

private:
    juce::String previous;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};
