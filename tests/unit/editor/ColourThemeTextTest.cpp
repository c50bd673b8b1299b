/*
 * Checks the text form of a colour theme. coloursFromText reads ';'-separated hexadecimal tokens
 * into four colours and falls back to the default theme when the token count is wrong.
 * setColoursFromText overwrites a theme in place. coloursToText writes lowercase, unpadded hex,
 * each colour followed by ';', and its output must read back unchanged.
 */
#include "editor/OrvColourThemeText.h"

#include <gtest/gtest.h>

namespace
{
// Each ARGB value is cast to int, so colours with the top bit set are stored as negative ints, as
// ColourTheme holds them.
orv::ColourTheme theme (std::initializer_list<juce::uint32> argb)
{
    orv::ColourTheme t;
    for (auto c : argb)
        t.add ((int) c);
    return t;
}
} // namespace

TEST (ColourThemeText, ReadsTheTokenRules)
{
    const auto defaults = theme ({ 0xff222222, 0xbbcccccc, 0xff4488ff, 0xff00ffff });
    // An empty text, a single token or five tokens give the defaults, and three tokens get
    // 0xbbcccccc as the fourth. Empty tokens, blank tokens and line ends between tokens are
    // skipped.
    const struct
    {
        const char* text;
        orv::ColourTheme expected;
    } cases[] = {
        { "ff222222;bbcccccc;ff4488ff;ff00ffff;", defaults },
        { "", defaults },
        { "ff000000;ffffffff;ff0000ff;", theme ({ 0xff000000, 0xffffffff, 0xff0000ff, 0xbbcccccc }) },
        { "0xFF4488FF;ff4488ff;FF 44 88 FF;1ff4488ff", theme ({ 0xff4488ff, 0xff4488ff, 0xff4488ff, 0xff4488ff }) },
        { "zz;1;2;3", theme ({ 0, 1, 2, 3 }) },
        { "1;2;3;4;5", defaults },
        { "ff787878", defaults },
        { "ff112233;/a;b/;ff445566;ff778899", theme ({ 0xff112233, 0xab, 0xff445566, 0xff778899 }) },
        { ";;ff112233;  ;ff445566;\r\n;ff778899;;ffaabbcc", theme ({ 0xff112233, 0xff445566, 0xff778899, 0xffaabbcc }) },
        { "FF222222\r;BBCCCCCC\r;FF4488FF\r;FF00FFFF\r;", defaults },
    };
    for (const auto& c : cases)
        EXPECT_EQ (orv::coloursFromText (c.text), c.expected) << c.text;

    // The reader replaces whatever was there.
    auto colours = theme ({ 1, 2 });
    // The two existing entries are dropped, not kept in front of the four read.
    orv::setColoursFromText (colours, "1;2;3;4");
    EXPECT_EQ (colours, theme ({ 1, 2, 3, 4 }));
}

TEST (ColourThemeText, WritesTheStoredFormAndReadsItBack)
{
    EXPECT_EQ (orv::coloursToText (orv::defaultColourTheme), "ff222222;bbcccccc;ff4488ff;ff00ffff;");
    EXPECT_EQ (orv::coloursToText (orv::grayColourTheme), "ff787878;ff111111;ffff0000;ffffaa00;");
    // Zero is written as "0" and 0xab as "ab", without leading zeros.
    EXPECT_EQ (orv::coloursToText (theme ({ 0, 0xab, 0x0000ff00, 0xffffffff })), "0;ab;ff00;ffffffff;");

    for (const auto* palette : { &orv::defaultColourTheme, &orv::grayColourTheme, &orv::blueColourTheme,
                                 &orv::brownColourTheme, &orv::whiteColourTheme })
        EXPECT_EQ (orv::coloursFromText (orv::coloursToText (*palette)), *palette);
    // Values with the top bit set, low alpha or the largest positive int must survive the int
    // round trip.
    const auto odd = theme ({ 0, 0x80000001, 0x00abcdef, 0x7fffffff });
    EXPECT_EQ (orv::coloursFromText (orv::coloursToText (odd)), odd);
}
