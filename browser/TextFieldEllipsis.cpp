#include "browser/TextFieldEllipsis.h"

namespace orv
{
const juce::String& textEllipsis()
{
    static const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    return ellipsis;
}

juce::Rectangle<int> findTextEllipsisArea (const juce::TextEditor& field, const juce::Font& font)
{
    const auto length = field.getTotalNumChars();
    const auto shown = field.getBorder().subtractedFrom (field.getLocalBounds());
    if (length == 0 || shown.isEmpty())
        return {};
    const auto letter = [&field] (int index) { return field.getTextBounds ({ index, index + 1 }).getBounds(); };
    const auto isShown = [&] (int index)
    {
        const auto box = letter (index);
        return shown.getX() <= box.getX() && shown.getY() <= box.getY() && box.getRight() <= shown.getRight()
               && box.getBottom() <= shown.getBottom();
    };
    const auto all = field.getTextBounds ({ 0, length }).getBounds();
    if ((all.getRight() <= shown.getRight() && all.getBottom() <= shown.getBottom()) || ! isShown (0))
        return {};

    // Shown from the first letter up to some last one: the first that is not lies past the right
    // edge or below the last line.
    int whole = 0, cut = length - 1;
    while (cut - whole > 1)
    {
        const auto middle = (whole + cut) / 2;
        (isShown (middle) ? whole : cut) = middle;
    }

    // Back along that line to a letter after which the ellipsis fits; not after a blank.
    const auto ellipsisWidth = juce::GlyphArrangement::getStringWidthInt (font, textEllipsis());
    const auto line = letter (whole);
    const auto text = field.getText();
    while (whole > 0 && letter (whole - 1).getY() == line.getY()
           && (letter (whole).getRight() + ellipsisWidth > shown.getRight() || juce::CharacterFunctions::isWhitespace (text[whole])))
        --whole;
    const auto x = letter (whole).getRight();
    if (x + ellipsisWidth > shown.getRight())
        return {};
    return { x, line.getY(), shown.getRight() - x, line.getHeight() };
}
} // namespace orv
