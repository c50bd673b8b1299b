#pragma once

#include "core/OrvConstants.h"

#include <juce_core/juce_core.h>

/*  The theme in its stored text form: the user setting "Colors" and the content of a theme file.

        ff222222;bbcccccc;ff4488ff;ff00ffff;

    Each colour as lower-case hexadecimal without leading zeros, each followed by ";". The reader
    is forgiving because people type into it: ";" splits tokens unless it stands between two "/",
    blank tokens are dropped, a token keeps only its hexadecimal digits (the last eight count), and
    three tokens get the default text colour 0xbbcccccc as the fourth. Anything but three or four
    tokens gives the DEFAULT palette, so a broken setting never leaves the editor without colours.
*/
namespace orv
{
// The key under which the user settings keep the theme.
inline const juce::String colourThemeSettingKey { "Colors" };

// Replaces the colours by the theme the text yields.
void setColoursFromText (ColourTheme& colours, const juce::String& text);

ColourTheme coloursFromText (const juce::String& text);

juce::String coloursToText (const ColourTheme& colours);
} // namespace orv
