/*
 * Loads the embedded font data as typefaces and picks one for a font by its typeface name and
 * style; getOrvFont builds fonts whose name and style feed that choice.
 */
#include "uikit/OrvFonts.h"

#include <OrvUiData.h>

namespace
{
juce::Typeface::Ptr makeFace (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

OrvTypefaces::OrvTypefaces()
    : title (makeFace (OrvUiData::Jersey10_400Regular_ttf, OrvUiData::Jersey10_400Regular_ttfSize)),
      regular (makeFace (OrvUiData::Poppins_400Regular_ttf, OrvUiData::Poppins_400Regular_ttfSize)),
      medium (makeFace (OrvUiData::Poppins_500Medium_ttf, OrvUiData::Poppins_500Medium_ttfSize)),
      semiBold (makeFace (OrvUiData::Poppins_600SemiBold_ttf, OrvUiData::Poppins_600SemiBold_ttfSize))
{
}

bool OrvTypefaces::styleIsBold (const juce::String& style)
{
    const juce::String word ("Bold");
    // Each search restarts one past the last hit, so every occurrence is tried: in "ExtraBold" the
    // letter before it fails the word test, while in "Semi-Bold" the hyphen passes it.
    for (int at = style.indexOf (word); at >= 0; at = style.indexOf (at + 1, word))
    {
        const auto end = at + word.length();
        const bool startsWord = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (style[at - 1]);
        const bool endsWord = end >= style.length() || ! juce::CharacterFunctions::isLetterOrDigit (style[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

juce::Typeface::Ptr OrvTypefaces::forFont (const juce::Font& font) const
{
    const auto name = font.getTypefaceName();
    if (name == "title")
        return title;
    if (name == "regular")
        return regular;
    if (name == "medium")
        return medium;
    return styleIsBold (font.getTypefaceStyle()) ? semiBold : medium;
}

juce::Font getOrvFont (float pointHeight, int styleFlags, const juce::String& typefaceName)
{
    const bool bold = (styleFlags & juce::Font::bold) != 0;
    // The style string "Bold" or "Regular" is what forFont's styleIsBold later reads; the point
    // height and the full flag set are then applied to the font itself.
    juce::Font font (juce::FontOptions (typefaceName, bold ? "Bold" : "Regular", pointHeight));
    font.setPointHeight (pointHeight);
    font.setStyleFlags (styleFlags);
    return font;
}
