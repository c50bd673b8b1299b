#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The browser's field for the selected preset's name, over the left panel beside the save,
    duplicate and delete icons. Its text keeps to the part of the field left of the icons, and a
    name too long for that part is shown from its start and ends in an ellipsis while nobody edits
    it, as the list ends it in its cell; while it is edited it scrolls inside that part.
*/
class PresetNameField : public juce::TextEditor
{
public:
    // under: the colour the field lies on (its own background is clear).
    explicit PresetNameField (juce::Colour under);

    /** Shows the name from its start. */
    void showName (const juce::String& name);

    /** Where the text ends, in the field's coordinates; the rest of the field shows no letter. */
    void setTextRight (int x);

    /** Where the ellipsis stands, in the field's coordinates; empty while the name fits or the
        field is edited. */
    juce::Rectangle<int> getEllipsisArea() const;

    /** Finds the ellipsis again, after a change of the font or the text's room. */
    void updateEllipsis();

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    juce::Colour under;
    juce::Rectangle<int> ellipsisArea;
    // How far past the text's right edge the cover over the letters may reach: in a window scaled
    // by a fraction that edge may fall inside a pixel that holds part of a letter.
    static constexpr int kCoverReach = 2;
};
