#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Tests of code that uses timers, the message thread or the processor run with JUCE initialised,
// this thread acting as the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
