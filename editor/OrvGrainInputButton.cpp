/*
 * Shows one of three drawings for a slider whose value is 0 to 2, and each click steps to the next
 * value. The constructor loads the drawings as child components that let clicks pass through to
 * the slider. valueChanged makes only the drawing for the current value visible, and resized
 * scales each drawing's page to the bounds. colourChanged swaps the colour last written into the
 * drawings for the theme's text colour, then remembers that colour.
 */
#include "editor/OrvGrainInputButton.h"

#include "uikit/OrvColourIds.h"

#include <OrvUiData.h>

OrvGrainInputButton::OrvGrainInputButton()
{
    // The drawings are the whole face; the slider's own text box would sit on top of them.
    removeAllChildren();

    const std::pair<const char*, int> pictures[] = {
        { OrvUiData::routing01_svg, OrvUiData::routing01_svgSize },
        { OrvUiData::routing02_svg, OrvUiData::routing02_svgSize },
        { OrvUiData::routing03_svg, OrvUiData::routing03_svgSize },
    };
    // A drawing whose data fails to load stays null, and every later loop skips it.
    for (size_t i = 0; i < routingImages.size(); ++i)
    {
        routingImages[i] = juce::Drawable::createFromImageData (pictures[i].first, (size_t) pictures[i].second);
        if (routingImages[i] != nullptr)
        {
            addAndMakeVisible (*routingImages[i]);
            routingImages[i]->setAlpha (0.9f);
            // Clicks are the slider's, wherever they land on the drawing.
            routingImages[i]->setInterceptsMouseClicks (false, false);
        }
    }
    // Black is the colour the drawings start with, so it is what the first colourChanged looks
    // for.
    replacedColour = juce::Colour (0xff000000);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 100, 100);
    // valueChanged is called directly so the drawing for the starting value shows before any value
    // change arrives.
    valueChanged();
}

OrvGrainInputButton::~OrvGrainInputButton() = default;

int OrvGrainInputButton::getShownRouting() const
{
    for (int i = 0; i < numRoutings; ++i)
        if (routingImages[(size_t) i] != nullptr && routingImages[(size_t) i]->isVisible())
            return i;
    // The result is -1 when no drawing is visible, for example when none loaded.
    return -1;
}

void OrvGrainInputButton::mouseDown (const juce::MouseEvent& e)
{
    // The value wraps from 2 back to 0; the notification goes out asynchronously, before the base
    // handling runs.
    setValue ((double) (((int) getValue() + 1) % numRoutings), juce::sendNotificationAsync);
    juce::Slider::mouseDown (e);
}

void OrvGrainInputButton::valueChanged()
{
    const auto routing = (int) getValue();
    // Any value other than 1 or 2, including out-of-range ones, shows drawing 0.
    const auto shown = routing == 1 || routing == 2 ? routing : 0;
    for (int i = 0; i < numRoutings; ++i)
        if (routingImages[(size_t) i] != nullptr)
            routingImages[(size_t) i]->setVisible (i == shown);
}

void OrvGrainInputButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // A translucent dark rim is drawn first; the face inset by one more pixel is the background
    // moved 20% toward the text colour.
    g.setColour (juce::Colour (0x66121212));
    g.fillRoundedRectangle (1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f), 2.0f);
    g.setColour (findColour (OrvColourIds::backgroundColourId).interpolatedWith (findColour (OrvColourIds::textColourId), 0.2f));
    g.fillRoundedRectangle (2.0f, 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f), 2.0f);
}

void OrvGrainInputButton::resized()
{
    // A zero width would give zero scale factors, so layout is skipped until the button has a
    // size.
    if (getWidth() == 0)
        return;
    const auto area = getLocalBounds().toFloat();
    for (auto& image : routingImages)
        if (image != nullptr)
            // The drawing's own 120 x 100 page, not the bounds of its strokes, is what fills the
            // button, so lettering near the page's edge is not pushed out of view.
            image->setTransform (juce::AffineTransform::scale (area.getWidth() / pageWidth, area.getHeight() / pageHeight));
    colourChanged();
}

void OrvGrainInputButton::colourChanged()
{
    const auto text = findColour (OrvColourIds::textColourId);
    for (auto& image : routingImages)
        if (image != nullptr)
            image->replaceColour (replacedColour, text);
    // The text colour is remembered because after the first swap no black is left in the drawings
    // for a later theme change to find.
    replacedColour = text;
}
