#include "eqeditor/FilterTypeSlider.h"

#include "eqeditor/FilterTypeIcon.h"

#include <cmath>

FilterTypeSlider::FilterTypeSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox)
{
    setRange (0.0, (double) numTypes - 1.0, 1.0);
}

int FilterTypeSlider::cellAt (int x) const noexcept
{
    if (getWidth() <= 0)
        return 0;
    return juce::jlimit (0, numTypes - 1, (int) std::floor ((double) x * numTypes / getWidth()));
}

void FilterTypeSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    hoverX = e.x;
    repaint();
}

void FilterTypeSlider::mouseExit (const juce::MouseEvent& e)
{
    hoverX = -1;
    juce::Slider::mouseExit (e);
}

void FilterTypeSlider::mouseDown (const juce::MouseEvent& e)
{
    // The click's own position: right after the strip appears no move has been seen yet. The
    // framework's drag handling is left out, since the strip hides on the click and a drag that
    // followed would change the chosen type behind the user's back.
    setValue (cellAt (e.x), juce::dontSendNotification);
    setVisible (false);
    if (onTypeChosen)
        onTypeChosen();
}

void FilterTypeSlider::paint (juce::Graphics& g)
{
    if (numTypes < 1)
        return;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float cw = w / (float) numTypes;
    const int hovered = hoverX < 0 ? -1 : (int) std::floor ((float) hoverX / cw);
    const auto base = findColour (juce::PopupMenu::backgroundColourId);
    const auto cellFill = base.brighter (0.1f).withAlpha ((juce::uint8) 0xcc);
    const auto hoverFill = findColour (juce::PopupMenu::highlightedBackgroundColourId)
                               .interpolatedWith (findColour (juce::PopupMenu::textColourId), 0.2f);
    const auto iconColour = findColour (juce::PopupMenu::textColourId);
    const float m = std::min (w, h);

    for (int i = 0; i < numTypes; ++i)
    {
        g.setColour (i == hovered ? hoverFill : cellFill);
        g.fillRect (juce::Rectangle<float> ((float) i * cw, 0.0f, std::max (0.0f, cw), std::max (0.0f, h)));
        drawFilterTypeIcon (g, i,
                            { (float) i * cw + 4.0f + 0.1f * m, 4.0f + 0.1f * m, std::max (0.0f, cw - 8.0f - 0.2f * m),
                              std::max (0.0f, h - 8.0f - 0.2f * m) },
                            iconColour);
    }
}
