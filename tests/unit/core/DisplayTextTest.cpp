/*
 * Tests DisplayText, a string one thread sets while another reads: a reader must only ever get a
 * whole value that was set, and a text too long to keep is shortened without splitting a
 * multi-byte UTF-8 character.
 */
#include "engine/DisplayText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (DisplayText, ReadersSeeWholeTextsWhileAWriterReplacesThem)
{
    DisplayText text;
    const juce::String a ("1/4 dotted"), b ("333.3 ms");
    text.set (a);

    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; i < 200000 && ! stop; ++i)
            text.set (i % 2 ? a : b);
    });

    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto seen = text.get();
        torn += (seen != a && seen != b) ? 1 : 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ (torn, 0);
}

TEST (DisplayText, CutsLongTextsAtACharacterBoundary)
{
    DisplayText text;
    juce::String longText;
    for (int i = 0; i < 40; ++i)
        longText << juce::String::fromUTF8 ("\xc3\xa9"); // two bytes each
    text.set (longText);
    const auto seen = text.get();
    EXPECT_TRUE (longText.startsWith (seen));
    // Forty two-byte characters make 80 bytes, and the kept prefix is 62 bytes, which is 31 whole
    // characters.
    EXPECT_EQ (seen.getNumBytesAsUTF8(), 62u);
}
