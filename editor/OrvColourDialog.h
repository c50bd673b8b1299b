#pragma once

#include "core/OrvConstants.h"
#include "core/OrvPropertiesBase.h"
#include "editor/IColourChanged.h"
#include "editor/OrvColourThemeText.h"
#include "browser/OrvDialogComponent.h"
#include "browser/OrvSaveDialog.h"
#include "editor/OrvSaveTarget.h"
#include "uikit/widgets/OrvTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The panel in which the user sets the theme: the four colours as text, five palettes, and theme
    files. Every change goes to the content at once; the theme is stored under "Colors" only when
    the panel is closed with X, so trying colours out does not touch the user's settings.
*/
class OrvColourDialog : public juce::Component,
                        public juce::TextEditor::Listener
{
public:
    OrvColourDialog (OrvPropertiesBase& properties, juce::Component& parent, IColourChanged& colourListener);
    ~OrvColourDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;

    void setColoursFromText (const juce::String& text);
    void showColoursInEditor();

    // Puts the dialog in front of the content's other children (the content lays it out).
    void showOnParent();
    // What X does: takes the dialog off the content and stores the theme.
    void close();

    // The file actions, and the functions their dialogs complete with (an empty file: cancelled).
    // How a save went goes to finish (the save dialog's), or without one a failure over this panel.
    void save();
    void load();
    void saveChosen (const juce::File& chosen, OrvSaveDialog::Finish finish = {});
    void loadChosen (const juce::File& chosen);

    // Where both file dialogs start: the documents folder, or home where there is none.
    static juce::File startFolder();

    static constexpr int designWidth = 500;
    static constexpr int designHeight = 400;

    const juce::String colourSettingKey { orv::colourThemeSettingKey };
    std::unique_ptr<OrvTextButton> closeButton, defaultButton, grayButton, blueButton, brownButton, whiteButton, saveButton,
        loadButton;
    juce::TextEditor colourEditor, labelEditor;
    const juce::StringArray labels { "Background", "Text", "Glow1", "Glow2" };
    orv::ColourTheme colours;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The SAVE dialog, and the last message about a save that failed.
    std::unique_ptr<OrvSaveDialog> saveDialog;
    std::unique_ptr<OrvDialogComponent> message;

    // Asked before SAVE replaces a file; tests answer it directly.
    orv::ReplaceQuestion askBeforeReplacing;

private:
    void applyPalette (const orv::ColourTheme& palette);

    OrvPropertiesBase& properties;
    juce::Component& parent;
    IColourChanged& colourListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvColourDialog)
};
