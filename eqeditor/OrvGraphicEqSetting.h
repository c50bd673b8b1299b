#pragma once

#include "eq/EqSetting.h"
#include "eq/MultiSelectionHandler.h"
#include "eqeditor/CustomItemComboBox.h"
#include "eqeditor/EqButton.h"
#include "eqeditor/FilterTypeSlider.h"
#include "eqeditor/IParamChangedCallback.h"
#include "eqeditor/OrvEqComboBoxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The small floating panel of the graphic EQ that edits the selected band: type, slope, frequency,
    gain and Q as typed numbers, and buttons for enabled, cut-bypass, gain inversion and delete. The
    curve view owns it, binds it to a band, places it and shows it; the panel tells the view after
    each edit. Showing a band never writes to it: only the user's own choices do. */
class OrvGraphicEqSetting : public juce::Component,
                            public juce::TextEditor::Listener
{
public:
    class CustomLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CustomLookAndFeel();

        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        juce::Font getPopupMenuFont() override;
        int getPopupMenuBorderSize() override { return 0; }
        int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override { return 0; }

        float popupFontHeight = 17.0f;
    };

    OrvGraphicEqSetting (IParamChangedCallback& owner, float sizeUnit);
    ~OrvGraphicEqSetting() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void refreshFromBand();
    void updateControlVisibility();

    // Writes a pending text entry into the bound band, if one of the value entries has the focus.
    void commitPendingEntry();

    // The three value entries with the values they commit, for tests and the owner.
    juce::TextEditor& getFrequencyEditor() noexcept { return frequencyEditor; }
    juce::TextEditor& getGainEditor() noexcept { return gainEditor; }
    juce::TextEditor& getQEditor() noexcept { return qEditor; }
    OrvEqComboBoxComponent& getSlopeComboBox() noexcept { return slopeComboBox; }
    juce::TextEditor& getGainUnitLabel() noexcept { return gainUnitLabel; }

    bool showsCutBypassButton = false;
    CustomLookAndFeel customLookAndFeel;

private:
    void setUnitTexts();
    void commitEntries();
    void deleteBand();
    void typeChosen (int newType, bool fromStrip);

    IParamChangedCallback& paramChangedCallback;
    juce::TextEditor frequencyEditor, gainEditor, qEditor;
    OrvEqComboBoxComponent slopeComboBox;

public:
    std::unique_ptr<EqButton> enabledButton, deleteButton, cutBypassButton, invertButton;
    std::unique_ptr<FilterTypeSlider> filterTypeSlider;

private:
    juce::TextEditor frequencyUnitLabel, gainUnitLabel, qUnitLabel;

public:
    juce::Colour backgroundColour { 0x88323232 };

    // The bound band (null for none) with its index, set by the owner before refreshFromBand. The
    // handler, when set, lets an edit here move the other selected bands too.
    EqSetting* band = nullptr;
    int bandIndex = -1;
    MultiSelectionHandler* multiSelection = nullptr;

    const float sizeUnit;
    std::unique_ptr<CustomItemComboBox> filterTypeComboBox;

private:
    bool committing = false;
    juce::StringArray shownTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvGraphicEqSetting)
};
