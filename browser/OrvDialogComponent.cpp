/*
 * Puts a question over its owner's whole area. The constructor makes one button per answer, adds
 * itself to the owner and takes the focus. Resized centres the panel and splits its width into one
 * column per button along the bottom. An answer, or Escape, takes the dialog off the owner before
 * onResult is called with the index.
 */
#include "browser/OrvDialogComponent.h"

#include "core/OrvConstants.h"
#include "uikit/OrvFonts.h"

// Buttons are 2.4 times the text height; for example, text 20 high gives buttons 48 high.
OrvDialogComponent::OrvDialogComponent (juce::Component& ownerComponent, const juce::String& question, int width, int height,
                                        const juce::StringArray& answers, float height_)
    : owner (ownerComponent), message (question), panelWidth (width), panelHeight (height), textHeight (height_),
      buttonHeight ((int) (height_ * 2.4f))
{
    for (const auto& answer : answers)
    {
        auto* button = buttons.add (new OrvButton (answer, true));
        button->fontHeight = textHeight;
        button->addListener (this);
        addAndMakeVisible (button);
    }
    setWantsKeyboardFocus (true);
    setBounds (owner.getLocalBounds());
    owner.addAndMakeVisible (this);
    toFront (false);
    // Focus is grabbed only when the dialog is on screen; otherwise it stays where it was.
    if (isShowing())
        grabKeyboardFocus();
}

OrvDialogComponent::~OrvDialogComponent()
{
    // Each button forgets this listener before the array deletes the buttons after this body.
    for (auto* button : buttons)
        button->removeListener (this);
}

void OrvDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (veilColour));
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (panelBounds.toFloat(), 1.0f);

    g.setColour (juce::Colour (messageColour));
    g.setFont (getOrvFont (textHeight, 0, orv::defaultTypefaceName));
    // Inset 40 on every side. Clamping to 80 keeps the size from going negative: a panel 60 wide
    // gives a text area 0 wide.
    const juce::Rectangle<int> textArea (panelBounds.getX() + 40, panelBounds.getY() + 40,
                                         std::max (panelBounds.getWidth(), 80) - 80, std::max (panelBounds.getHeight(), 80) - 80);
    g.drawFittedText (message, textArea, juce::Justification::centredTop, 4, 0.0f);
}

void OrvDialogComponent::resized()
{
    // Example: an owner of 800 x 600 with a 400 x 200 panel puts the panel at (200, 200).
    panelBounds = { (getWidth() - panelWidth) / 2, (getHeight() - panelHeight) / 2, panelWidth, panelHeight };
    if (buttons.isEmpty())
        return;
    // Example: 400 wide over 3 buttons gives columns of 133. Each button is 132 wide, leaving a
    // 1-pixel gap, and the leftover pixel stays at the right.
    const int column = (int) ((float) panelWidth / (float) buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (panelBounds.getX() + i * column, panelBounds.getBottom() - buttonHeight, column - 1, buttonHeight);
}

void OrvDialogComponent::buttonClicked (juce::Button* button)
{
    // Only a button that has just turned on answers.
    if (! button->getToggleState())
        return;

    // Gives -1 if the button is not one of this dialog's.
    const int index = buttons.indexOf (dynamic_cast<OrvButton*> (button));
    // Taken off first: the answer may show another dialog or reload what lies beneath.
    owner.removeChildComponent (this);
    if (onResult != nullptr)
        onResult (index);
}

bool OrvDialogComponent::keyPressed (const juce::KeyPress& key)
{
    // Keys stop here while the question is up; Escape answers with the first button.
    if (key == juce::KeyPress::escapeKey && ! buttons.isEmpty())
    {
        // Same order as an answer: removed first, then told.
        owner.removeChildComponent (this);
        if (onResult != nullptr)
            onResult (0);
    }
    // Every key is consumed, not just Escape.
    return true;
}
