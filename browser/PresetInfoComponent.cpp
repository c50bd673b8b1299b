#include "browser/PresetInfoComponent.h"

#include "browser/OrvPresetBrowserComponent.h"
#include "browser/OrvPresetListBox.h"
#include "browser/TextFieldEllipsis.h"

#include <cmath>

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

    // After the window's save: lit still while an edit is left unsaved (a save that failed).
    saveButton.onClick = [this]
    {
        if (saveButton.getToggleState())
            saveButton.setAlpha (anyEdited() ? 1.0f : kIdleSaveAlpha);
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
    showFieldStarts();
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
    showFieldStarts();
}

void PresetInfoComponent::showFieldStarts()
{
    // A new text keeps the caret where the old one had it, at its end for a field of one line,
    // which scrolls a long text to its last words; a preset's fields are read from their start.
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        if (! editor->hasKeyboardFocus (true))
            editor->setCaretPosition (0);
    updateEllipses();
}

void PresetInfoComponent::updateEllipses()
{
    int i = 0;
    for (const auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        const auto area = findEllipsisArea (*editor);
        auto& old = ellipsisAreas[(size_t) i++];
        if (area != old)
        {
            // With the few pixels past the field's edge that the cover may reach.
            for (const auto& changed : { area, old })
                if (! changed.isEmpty())
                    repaint (changed.withRight (editor->getRight() + kCoverReach));
        }
        old = area;
    }
}

juce::Rectangle<int> PresetInfoComponent::findEllipsisArea (const juce::TextEditor& field) const
{
    const auto area = orv::findTextEllipsisArea (field, panelFont);
    return area.isEmpty() ? area : area + field.getPosition();
}

juce::Rectangle<int> PresetInfoComponent::getEllipsisArea (const juce::TextEditor& field) const
{
    int i = 0;
    for (const auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        if (editor == &field)
            return ellipsisAreas[(size_t) i];
        ++i;
    }
    return {};
}

void PresetInfoComponent::paintOverChildren (juce::Graphics& g)
{
    // The field's letters past the ellipsis are covered with what lies beneath them: the
    // browser's panel under the field's own translucent background.
    const auto under = juce::Colour (OrvPresetBrowserComponent::panelColour).overlaidWith (juce::Colour (editorBackground));
    int i = 0;
    for (const auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        const auto area = ellipsisAreas[(size_t) i++];
        if (area.isEmpty() || editor->hasKeyboardFocus (true))
            continue;
        // In a window scaled by a fraction the field's edge may fall inside a pixel, which then
        // holds part of a letter: the cover reaches one pixel past the edge, and the panel is put
        // back in the pixel after that.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto pixel = std::abs (scale - std::round (scale)) < 1.0e-3f || scale <= 0.0f ? 0.0f : 1.0f / scale;
        const auto edge = (float) editor->getRight();
        const auto cover = area.toFloat();
        g.setColour (under);
        g.fillRect (cover.withRight (edge + juce::jmin (pixel, (float) kCoverReach / 2.0f)));
        if (pixel > 0.0f)
        {
            g.setColour (juce::Colour (OrvPresetBrowserComponent::panelColour));
            g.fillRect (cover.withLeft (edge + pixel).withRight (edge + juce::jmin (2.0f * pixel, (float) kCoverReach)));
        }
        g.setColour (editor->findColour (juce::TextEditor::textColourId));
        g.setFont (panelFont);
        g.drawText (orv::textEllipsis(), area, juce::Justification::centredLeft, false);
    }
}

void PresetInfoComponent::textEditorFocusLost (juce::TextEditor&)
{
    // The caret stays where the edit left it (the window may only have lost the focus for a
    // while); a field that shows its start again gets its ellipsis back.
    updateEllipses();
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
    layOutFields();
    updateEllipses();
}

void PresetInfoComponent::layOutFields()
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
