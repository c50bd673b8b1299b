/*
 * Turns theme text into colours and back: the reader splits on ";", drops blank tokens, keeps each
 * token's hexadecimal digits and accepts three or four colours, else the default theme.
 */
#include "editor/OrvColourThemeText.h"

namespace orv
{
namespace
{
int hexValueOf (const juce::String& token)
{
    juce::uint32 value = 0;
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        // Other characters are skipped, so "0x" costs nothing; the shift pushes out all but the
        // last eight digits.
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return (int) value;
}
} // namespace

void setColoursFromText (ColourTheme& colours, const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ";", "/");
    // Counting down keeps the indices not yet checked valid while tokens are removed.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove (i);

    // Three colours make a theme too; the second accent is then filled in.
    if (tokens.size() == 3)
        tokens.add ("0xBBCCCCCC");

    if (tokens.size() != 4)
    {
        colours = defaultColourTheme;
        return;
    }

    // The old colours go only once four tokens are sure.
    colours.clearQuick();
    for (const auto& token : tokens)
        colours.add (hexValueOf (token));
}

ColourTheme coloursFromText (const juce::String& text)
{
    ColourTheme colours;
    setColoursFromText (colours, text);
    return colours;
}

juce::String coloursToText (const ColourTheme& colours)
{
    juce::String text;
    for (const auto colour : colours)
        text << juce::String::toHexString ((int) colour) << ";";
    return text;
}
} // namespace orv
