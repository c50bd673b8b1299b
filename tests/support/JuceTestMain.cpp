#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// Tests of code that uses timers, the message thread or the processor run with JUCE initialised,
// this thread acting as the message thread.
//
// ctest runs each test as a process of its own, several at once. A processor installs the factory
// banks below HOME when it is first built, so every process gets a HOME of its own: no process
// ever reads a preset another one is still writing.
int main (int argc, char** argv)
{
    const char* home = std::getenv ("HOME");
    const auto base = home != nullptr && juce::File::isAbsolutePath (home)
                          ? juce::File (home)
                          : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto processHome = base.getChildFile ("process-" + juce::String ((int) getpid()));
    processHome.deleteRecursively();
    processHome.createDirectory();
    setenv ("HOME", processHome.getFullPathName().toRawUTF8(), 1);
    // Settings follow XDG_CONFIG_HOME when it is set: the tests' own settings stay below HOME,
    // and the user's never see a test's.
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    processHome.deleteRecursively();
    return result;
}
