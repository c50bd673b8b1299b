#include "browser/PresetInfoComponent.h"

#include "browser/OrvPresetListBox.h"

namespace
{
struct Grid
{
    int caption, row, gap, columns, editor;
};

Grid gridFor (int width, float scale)
{
    Grid grid {};
    grid.caption = (int) (130.0f * scale);
    grid.row = (int) (32.0f * scale);
    grid.gap = (int) (2.0f * scale);
    grid.columns = width >= PresetInfoComponent::kTwoColumnsFromWidth ? 2 : 1;
    grid.editor = (int) ((float) width / (float) grid.columns - (float) grid.caption);
    return grid;
}
} // namespace

PresetInfoComponent::PresetInfoComponent (OrvPresetListBox& list, const juce::Font& font, float initialScale,
                                          juce::Button& save, juce::Component& browserWindow)
    : presetList (list), panelFont (font), scale (initialScale), saveButton (save), window (browserWindow)
{
    authorCaption.setText ("Author:", juce::dontSendNotification);
    soundbankCaption.setText ("Soundbank:", juce::dontSendNotification);
    tagsCaption.setText ("Tags:", juce::dontSendNotification);
    descriptionCaption.setText ("Description:", juce::dontSendNotification);
    for (auto* caption : { &authorCaption, &soundbankCaption, &tagsCaption, &descriptionCaption })
    {
        caption->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (caption);
    }

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor })
        editor->setBorder (juce::BorderSize<int> (0));
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (editorBackground));
        editor->setJustification (juce::Justification::topLeft);
        editor->addListener (this);
        addAndMakeVisible (editor);
    }
    applyFont();

    saveButton.onClick = [this]
    {
        if (saveButton.getToggleState())
            saveButton.setAlpha (kIdleSaveAlpha);
    };
}

PresetInfoComponent::~PresetInfoComponent()
{
    saveButton.onClick = nullptr;
}

void PresetInfoComponent::applyFont()
{
    for (auto* caption : { &authorCaption, &soundbankCaption, &tagsCaption, &descriptionCaption })
        caption->setFont (panelFont);
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setFont (panelFont);
        editor->applyFontToAllText (panelFont);
    }
}

void PresetInfoComponent::setPanelScale (float newScale)
{
    scale = newScale;
    panelFont.setPointHeight (19.0f * scale);
    applyFont();
    resized();
}

void PresetInfoComponent::clearFields()
{
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->setText ({}, juce::dontSendNotification);
    authorEdited = soundbankEdited = tagsEdited = descriptionEdited = false;
}

void PresetInfoComponent::refresh()
{
    saveButton.setAlpha (kIdleSaveAlpha);
    authorEdited = soundbankEdited = tagsEdited = descriptionEdited = false;

    const auto row = presetList.getSelectedEntry();
    authorEditor.setText (row.author, juce::dontSendNotification);
    soundbankEditor.setText (row.soundbankKey, juce::dontSendNotification);
    tagsEditor.setText (row.tags.joinIntoString (" "), juce::dontSendNotification);
    descriptionEditor.setText (row.description, juce::dontSendNotification);
}

void PresetInfoComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // Edits with no preset file behind them would have nowhere to go.
    const auto path = presetList.getSelectedEntry().path;
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return;

    if (&editor == &authorEditor)
        authorEdited = true;
    else if (&editor == &soundbankEditor)
        soundbankEdited = true;
    else if (&editor == &tagsEditor)
        tagsEdited = true;
    else if (&editor == &descriptionEditor)
        descriptionEdited = true;
    saveButton.setAlpha (1.0f);
}

int PresetInfoComponent::descriptionBottomFor (int width, float scale)
{
    const auto grid = gridFor (width, scale);
    const int rows = grid.columns == 2 ? 2 : 4;
    return (rows - 1) * (grid.row + grid.gap) + grid.row;
}

void PresetInfoComponent::resized()
{
    const auto grid = gridFor (getWidth(), scale);
    const int d = grid.caption, e = grid.row, g = grid.gap, w = grid.editor;
    if (grid.columns == 2)
    {
        const int secondX = d + w + (int) (4.0f * scale);
        soundbankCaption.setBounds (0, 0, d, e);
        soundbankEditor.setBounds (d, 0, w, e);
        authorCaption.setBounds (secondX, 0, d, e);
        authorEditor.setBounds (secondX + d, 0, w, e);
        tagsCaption.setBounds (0, e + g, d, e);
        tagsEditor.setBounds (d, e + g, w, e);
        descriptionCaption.setBounds (secondX, e + g, d, e);
        descriptionEditor.setBounds (secondX + d, e + g, w, e);
        return;
    }

    int y = 0;
    for (auto [caption, editor] : { std::pair<juce::Label*, juce::TextEditor*> { &soundbankCaption, &soundbankEditor },
                                    { &tagsCaption, &tagsEditor },
                                    { &authorCaption, &authorEditor },
                                    { &descriptionCaption, &descriptionEditor } })
    {
        caption->setBounds (0, y, d, e);
        editor->setBounds (d, y, w, e);
        y += e + g;
    }
}
