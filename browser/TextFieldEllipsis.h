#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
/** The character that stands for the text a field cannot show, as the framework's own ellipsis. */
const juce::String& textEllipsis();

/** Where a field that cannot show all its text ends it with an ellipsis, in the field's own
    coordinates: from the end of the last whole letter that leaves room for one, on the last line
    the field shows, to the right edge of its text area. Empty when the text fits, or when its
    start is scrolled out of view (as while the user edits its end). */
juce::Rectangle<int> findTextEllipsisArea (const juce::TextEditor& field, const juce::Font& font);
} // namespace orv
