/*
 * Checks the shared constants: the note-name list runs over 17 octaves with MIDI numbering, every
 * colour theme has four entries, and the file patterns agree with their extensions.
 */
#include "core/OrvConstants.h"

#include <gtest/gtest.h>

TEST (OrvConstants, NoteNamesRunFromCMinus5ToB11WithMidiNumbering)
{
    const auto& names = orv::noteNames();
    ASSERT_EQ (names.size(), 204);
    // The octave is the index divided by 12, minus 5. Index 69 gives 5 − 5 = 0, so "A0". Index 203
    // gives 16 − 5 = 11, so "B11", the last of 17 × 12 = 204 names.
    const std::pair<int, const char*> cases[] = { { 0, "C-5" },  { 1, "C#-5" }, { 11, "B-5" }, { 12, "C-4" },
                                                  { 59, "B-1" }, { 60, "C0" },  { 69, "A0" },  { 127, "G5" },
                                                  { 128, "G#5" }, { 203, "B11" } };
    for (auto [index, name] : cases)
        EXPECT_EQ (names[index], name) << index;
}

TEST (OrvConstants, ThemesAndFileNames)
{
    const int expected[] = { (int) 0xff222222, (int) 0xbbcccccc, (int) 0xff4488ff, (int) 0xff00ffff };
    ASSERT_EQ (orv::defaultColourTheme.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (orv::defaultColourTheme[i], expected[i]);
    for (const auto* theme : { &orv::grayColourTheme, &orv::blueColourTheme, &orv::brownColourTheme, &orv::whiteColourTheme })
        EXPECT_EQ (theme->size(), 4);

    EXPECT_EQ (orv::customSettingFileWildcard, "*." + orv::customSettingFileExtension);
    EXPECT_EQ (orv::presetFileExtension, "orvnimbra");
}
