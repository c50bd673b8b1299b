#include "uikit/OrvLookAndFeel.h"

#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"

OrvLookAndFeelBase::OrvLookAndFeelBase()
{
    setupColours();
}

void OrvLookAndFeelBase::setupColours()
{
    // Outlines and list backgrounds are transparent: lists and headers sit on our own panels.
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff262323));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00aaaaaa));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ff1212));
    setColour (juce::ListBox::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff465e6d));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd5dada));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff454545));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff434343));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff242424));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff121212));
}

juce::Font OrvLookAndFeelBase::plainFont (float pointHeight)
{
    juce::Font font (juce::FontOptions().withHeight (14.0f));
    font.setPointHeight (pointHeight);
    return font;
}

namespace
{
// JUCE's caret starts its blink timer the first time it is placed and keeps it for as long as its
// field lives, focused or not: every text field of an editor, shown, hidden or never clicked, woke
// the process 2.6 times a second. This one blinks only while its field has the keyboard focus; a
// field places its caret again whenever it gains or loses the focus, which starts or stops it.
class FocusedCaret final : public juce::CaretComponent
{
public:
    explicit FocusedCaret (juce::Component* keyFocusOwner)
        : juce::CaretComponent (keyFocusOwner), focusOwner (keyFocusOwner)
    {
    }

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override
    {
        setBounds (characterArea.withWidth (2));
        setVisible (shouldShow());

        if (focusOwner == nullptr || focusOwner->hasKeyboardFocus (false))
            blink.startTimer (blinkIntervalMs); // restarted, so a caret that moves is seen at once
        else
            blink.stopTimer();
    }

private:
    bool shouldShow() const
    {
        return focusOwner == nullptr
               || (focusOwner->hasKeyboardFocus (false) && ! focusOwner->isCurrentlyBlockedByAnotherModalComponent());
    }

    static constexpr int blinkIntervalMs = 380;
    juce::Component* const focusOwner;
    juce::TimedCallback blink { [this] { setVisible (shouldShow() && ! isVisible()); } };
};
} // namespace

juce::CaretComponent* OrvLookAndFeelBase::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new FocusedCaret (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, caretColour());
    return caret;
}

void OrvLookAndFeelBase::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font OrvLookAndFeelBase::getPopupMenuFont()
{
    return plainFont (15.0f);
}

void OrvLookAndFeelBase::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

juce::Typeface::Ptr OrvLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return faces->forFont (font);
}

juce::Font OrvLookAndFeel::getPopupMenuFont()
{
    return plainFont (21.0f);
}

void OrvLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = popupMenuItemHeight;
}

juce::Font OrvLookAndFeel::getLabelFont (juce::Label& label)
{
    // Value labels of sliders and the content's own labels are the small size.
    const auto* parent = label.getParentComponent();
    const bool small = parent != nullptr
                       && (dynamic_cast<const juce::Slider*> (parent) != nullptr
                           || parent->getName() == "OrvSubComponent");
    return plainFont (small ? 15.0f : 17.0f);
}

namespace
{
// A value is edited as a whole: the double-click that opens a value text would otherwise leave
// only the word under the pointer selected ("00" of "85.00%"), and typing would change a part.
struct SelectWholeValueOnDoubleClick final : juce::MouseListener
{
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (e.eventComponent))
            editor->selectAll();
    }
};

// A value text whose edit stays open while the window is without the keyboard: a DAW that embeds
// the editor takes the focus to its own window between the click and the keys it then passes on,
// and the edit must still be there to take them. Return, Escape or a click elsewhere in the
// editor end it as before.
class ValueLabel final : public juce::Label
{
protected:
    void textEditorFocusLost (juce::TextEditor& editor) override
    {
        if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
            return;

        juce::Label::textEditorFocusLost (editor);
    }
};
} // namespace

juce::Label* OrvLookAndFeel::createSliderTextBox()
{
    auto* label = new ValueLabel();
    label->setColour (juce::Label::textColourId,
                      findColour (OrvColourIds::textColourId).withAlpha ((juce::uint8) 0x66));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    const auto font = plainFont (17.0f);
    label->setFont (font);
    label->setJustificationType (juce::Justification::centred);
    label->onEditorShow = [label, font]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->setIndents (4, 0);
            editor->setBorder (juce::BorderSize<int> (0));
            editor->setFont (font);
            // Told after the editor's own handling, which selected a word.
            static SelectWholeValueOnDoubleClick selectWholeValue;
            editor->addMouseListener (&selectWholeValue, false);
        }
    };
    return label;
}

void OrvBrowserLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                   const juce::String& columnName, int, int width, int height, bool, bool,
                                                   int columnFlags)
{
    g.fillAll (header.findColour (juce::TableHeaderComponent::backgroundColourId));
    auto area = juce::Rectangle<int> (20, 0, std::max (0, width - 40), height);
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0)
    {
        juce::Path triangle;
        triangle.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        const auto strip = area.removeFromRight (std::min (area.getWidth(), height / 2)).reduced (2).toFloat();
        g.fillPath (triangle, triangle.getTransformToScaleToFit (strip, true, juce::Justification::centred));
    }

    g.setFont (getOrvFont (0.46f * (float) height, 0, orv::defaultTypefaceName));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1, 0.0f);
}

juce::Font OrvBrowserLookAndFeel::getPopupMenuFont()
{
    auto font = plainFont (15.0f);
    font.setBold (true);
    return font;
}
