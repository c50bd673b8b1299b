#pragma once

#include "uikit/widgets/OrvButton.h"

#include <memory>

// A button that shows an SVG icon: whatever the icon draws in opaque black takes the off, on or
// hover colour, the rest keeps its own colours. Nothing is painted behind the icon.
class OrvIconButtonComponent : public OrvButton
{
public:
    OrvIconButtonComponent (const juce::String& svgText, juce::Colour onColour, juce::Colour offColour, bool isMomentary);
    ~OrvIconButtonComponent() override;

    // Re-tints the icon from one colour: off takes it, on a darker and hover a lighter shade.
    void setIconColours (juce::Colour colour);
    // Re-tints only the on icon.
    void setOnColour (juce::Colour colour);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

    juce::Drawable* getOffIcon() const noexcept { return offIcon.get(); }
    juce::Drawable* getOnIcon() const noexcept { return onIcon.get(); }
    juce::Drawable* getHoverIcon() const noexcept { return hoverIcon.get(); }
    juce::Colour getHoverColour() const noexcept { return hoverColour; }

private:
    void updateIcons();

    // Text that yields no drawable leaves all three empty: the button then shows nothing.
    std::unique_ptr<juce::Drawable> offIcon, hoverIcon, onIcon;
    juce::Colour offColour, hoverColour, onColour;
    bool mouseOver = false;
};
