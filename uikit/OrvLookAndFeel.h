#pragma once

#include "uikit/IOrvLookAndFeel.h"
#include "uikit/OrvFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feel all of the user interface shares: flat buttons and text editors, the fixed
// colours of lists, table headers, menus and scroll bars.
class OrvLookAndFeelBase : public juce::LookAndFeel_V4,
                           public IOrvLookAndFeel
{
public:
    OrvLookAndFeelBase();

    // Writes the fixed colours of the table below; safe to run again.
    void setupColours();

    juce::Colour getTextColour (juce::Component&) override { return juce::Colour (0xffaaaaaa); }
    juce::Colour getBackgroundColour (juce::Component&) override { return juce::Colour (0xff424141); }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

protected:
    // The font menus and labels start from: height 14, no style, the default typeface name, then
    // the given point height. It resolves to Poppins Medium through the editor's faces.
    static juce::Font plainFont (float pointHeight);

    virtual juce::Colour caretColour() const { return juce::Colour (0xffaaaaaa); }
};

// The editor window's look-and-feel: the embedded faces for every font, larger menus, the value
// labels of sliders. It also carries the theme in the own colour ids.
class OrvLookAndFeel : public OrvLookAndFeelBase
{
public:
    OrvLookAndFeel() = default;

    juce::Colour getTextColour (juce::Component&) override { return juce::Colour (0xccbbbbbb); }
    juce::Colour getBackgroundColour (juce::Component&) override { return juce::Colour (0x00121212); }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // A centred value label in the theme's text colour at alpha 0x66; the caller owns it.
    juce::Label* createSliderTextBox();
    juce::Label* createSliderTextBox (juce::Slider&) override { return createSliderTextBox(); }

    static constexpr int popupMenuItemHeight = 36;

protected:
    juce::Colour caretColour() const override { return juce::Colours::white.withAlpha ((juce::uint8) 0xb2); }

private:
    juce::SharedResourcePointer<OrvTypefaces> faces;
};

// The preset browser's look-and-feel; its table header and menu font come with the browser.
class OrvBrowserLookAndFeel : public OrvLookAndFeelBase
{
public:
    OrvBrowserLookAndFeel() = default;

    // Header cells in the header's colours, with a triangle at the right of the sorted column.
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
    juce::Font getPopupMenuFont() override;
};
