#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The four embedded faces and the rule that maps a font onto them:
        typeface name "title"    -> Jersey 10
        typeface name "regular"  -> Poppins Regular
        typeface name "medium"   -> Poppins Medium
        anything else            -> Poppins SemiBold when the style holds the word "Bold",
                                    else Poppins Medium
    Names compare exactly (case and blanks count). Each face is parsed once and shared by every
    editor of the process while any of them holds an OrvTypefaces.
*/
struct OrvTypefaces
{
    OrvTypefaces();

    juce::Typeface::Ptr title, regular, medium, semiBold;

    juce::Typeface::Ptr forFont (const juce::Font& font) const;

    // True when "Bold" stands in the style as a word of its own ("Bold Italic" yes, "Bolder" no).
    static bool styleIsBold (const juce::String& style);
};

// The font own widgets draw with: the typeface name picks the face as above, bit 0 of the style
// flags asks for bold.
juce::Font getOrvFont (float pointHeight, int styleFlags, const juce::String& typefaceName);
