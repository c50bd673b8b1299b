/*
 * Paints a vertical fader by hand: a slot, a cap whose height follows the value, and an accent
 * strip on the cap with a cached glow. getCapBounds is the one place the cap position is computed,
 * and both paint and getCapShadowBounds go through it. resized fixes the range to 0..1, which the
 * position arithmetic relies on. colourChanged rebuilds the glow so that it follows the accent
 * colour.
 */
#include "uikit/widgets/ImageSlider.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/StackShadow.h"

namespace
{
const juce::Colour kSlotShadow { 0x88000000 };
const juce::Colour kSlotRim { 0xff232323 };
const juce::Colour kSlotFloor { 0xff010101 };
const juce::Colour kCapLight { 0xff666666 };
const juce::Colour kCapDark { 0xff444444 };
const juce::Colour kCapFaceEdge { 0xff222222 };
const juce::Colour kCapFaceMiddle { 0xff343333 };
} // namespace

ImageSlider::ImageSlider()
{
    setBufferedToImage (true);
}

ImageSlider::~ImageSlider() = default;

void ImageSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = 0.5f * w;

    juce::Path slot;
    // The slot runs from y 34 to 32 px above the bottom; the rim and a 1 px inset floor are filled
    // over its shadow.
    slot.addRectangle (cx - 3.0f, 34.0f, 6.0f, h - 66.0f);
    StackShadow (kSlotShadow, 0, 0, 12).drawForPath (g, slot);
    g.setColour (kSlotRim);
    g.fillRoundedRectangle (cx - 3.0f, 34.0f, 6.0f, h - 66.0f, 2.0f);
    g.setColour (kSlotFloor);
    g.fillRoundedRectangle (cx - 2.0f, 35.0f, 4.0f, h - 68.0f, 2.0f);

    // This is the same offset getCapBounds uses. With a height of 300, value 1 gives 0 and value 0
    // gives 232, so the cap's top moves from y 24 down to y 256.
    const auto m = (h - 68.0f) * (1.0f - (float) getValue());
    const auto cap = getCapBounds (getValue());
    const auto left = cap.getX();
    const auto right = 0.8333333f * w;
    const auto capWidth = cap.getWidth();

    juce::Path capPath;
    capPath.addRectangle (cap);
    StackShadow (kSlotShadow, capShadowOffset, capShadowOffset, capShadowRadius).drawForPath (g, capPath);

    g.setGradientFill (juce::ColourGradient (kCapLight, left, m, kCapDark, right, 30.0f + m, true));
    g.fillRoundedRectangle (cap, 6.0f);

    juce::ColourGradient face (kCapFaceEdge, left, m, kCapFaceEdge, right, 30.0f + m, false);
    face.addColour (0.5, kCapFaceMiddle);
    g.setGradientFill (face);
    g.fillRoundedRectangle (left + 1.0f, 25.0f + m, capWidth - 2.0f, 28.0f, 4.0f);

    juce::Path indicator;
    // The strip lies across the cap's face and is 5 px high; its glow is rendered after the fill,
    // so the cached mask is drawn over it.
    indicator.addRectangle (left + 1.0f, m + 36.5f, capWidth - 2.0f, 5.0f);
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), 0.0f, 0.0f,
                                             findColour (OrvColourIds::accent2ColourId), h, 0.0f, false));
    g.fillPath (indicator);
    indicatorShadow.render (g, indicator);
}

juce::Rectangle<float> ImageSlider::getCapBounds (double value) const noexcept
{
    const auto w = (float) getWidth();
    const auto m = ((float) getHeight() - 68.0f) * (1.0f - (float) value);
    return { 0.16666667f * w, 24.0f + m, 0.6666666f * w, 30.0f };
}

juce::Rectangle<float> ImageSlider::getCapShadowBounds (double value) const noexcept
{
    const auto cap = getCapBounds (value);
    // The shadow's reach is the cap moved by the offset and grown by the radius. For a cap at (x,
    // y, cw, 30), the union spans x - 4 to x + cw + 12 and y - 4 to y + 42.
    return cap.getUnion (cap.translated ((float) capShadowOffset, (float) capShadowOffset).expanded ((float) capShadowRadius));
}

void ImageSlider::resized()
{
    // No framework layout: the fader has no text box and draws its own track.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::LinearVertical);
    setRange (0.0, 1.0, 0.001);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (dragSensitivity);
    setWantsKeyboardFocus (false);
}

void ImageSlider::colourChanged()
{
    indicatorShadow = makeAccentGlow (*this);
    juce::Slider::colourChanged();
}
