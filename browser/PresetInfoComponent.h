#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class OrvPresetListBox;

/*  The metadata of the last selected preset: sound bank, tags, author and description. The panel
    only notes which fields the user edited and lights the save button; the browser's save action
    writes them into the files.
*/
class PresetInfoComponent : public juce::Component,
                            public juce::TextEditor::Listener
{
public:
    PresetInfoComponent (OrvPresetListBox& presetList, const juce::Font& font, float scale, juce::Button& saveButton,
                         juce::Component& window);
    ~PresetInfoComponent() override;

    /** Shows the last selected row and clears the edited flags. */
    void refresh();

    void setPanelScale (float newScale);
    void clearFields();
    bool anyEdited() const noexcept { return authorEdited || soundbankEdited || tagsEdited || descriptionEdited; }

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    /** Where a field that cannot show all its text ends it with an ellipsis while it is not being
        edited, in the panel's coordinates: from the end of the last whole letter that leaves room
        for it, on the last line the field shows. Empty when the text fits. */
    juce::Rectangle<int> getEllipsisArea (const juce::TextEditor& field) const;

    // Where the description editor ends for a panel width: the window sizes the panel by it.
    static int descriptionBottomFor (int width, float scale);
    static constexpr int kTwoColumnsFromWidth = 351;

    OrvPresetListBox& presetList;
    juce::Label authorCaption, soundbankCaption, tagsCaption, descriptionCaption;
    juce::TextEditor authorEditor, soundbankEditor, tagsEditor, descriptionEditor;
    juce::Font panelFont;
    float scale;
    juce::Button& saveButton;
    juce::Component& window;
    bool authorEdited = false, soundbankEdited = false, tagsEdited = false, descriptionEdited = false;

    static constexpr float kIdleSaveAlpha = 0.5f;
    static constexpr juce::uint32 editorBackground = 0x66121212;

private:
    void applyFont();
    void layOutFields();
    void showFieldStarts();
    void updateEllipses();
    juce::Rectangle<int> findEllipsisArea (const juce::TextEditor& field) const;

    std::array<juce::Rectangle<int>, 4> ellipsisAreas;
    // How far past a field's edge the cover over its letters may reach, in the panel's pixels.
    static constexpr int kCoverReach = 4;
};
