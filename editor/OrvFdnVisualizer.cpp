/*
 * Draws the reverb network's impulse response, computed on a private FdnReverbCore at the preview
 * rate. setSetting and setAmount only mark the response stale and repaint. paint calls
 * updateResponse, which reruns the core only when the response is stale and then bumps
 * responseRuns. paint redraws its cached physical-pixel image only when that run count, the size,
 * the pixel scale or the four theme colours differ from what the image was drawn from.
 */
#include "editor/OrvFdnVisualizer.h"

#include "uikit/OrvColourIds.h"

namespace
{
// Only the kValueCount values are compared, so two settings that differ in nothing else count as
// equal and cause no rerun.
bool sameValues (const CustomReverbSetting& a, const CustomReverbSetting& b)
{
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        if (a.value (i) != b.value (i))
            return false;
    return true;
}
} // namespace

OrvFdnVisualizer::OrvFdnVisualizer()
    : setting (previewCore.getCustomSetting())
{
    setOpaque (true);
}

void OrvFdnVisualizer::setSetting (const CustomReverbSetting& newSetting)
{
    // The setting is sanitised before the comparison, so a raw setting that sanitises to the
    // current values causes neither a rerun nor a repaint.
    const auto checked = newSetting.sanitised();
    if (sameValues (checked, setting))
        return;
    setting = checked;
    responseValid = false;
    repaint();
}

void OrvFdnVisualizer::setAmount (float newAmount)
{
    // This is an exact float comparison, so any change at all reruns the network on the next
    // paint.
    if (newAmount == amount)
        return;
    amount = newAmount;
    responseValid = false;
    repaint();
}

bool OrvFdnVisualizer::updateResponse()
{
    if (responseValid)
        return false;
    // The core is rebuilt, prepared at the preview rate and cleared, so no tail of an earlier run
    // leaks into this one.
    previewCore.setCustomSetting (setting);
    previewCore.requestRebuild();
    previewCore.prepare (previewSampleRate);
    previewCore.clear();

    // The impulse itself is not drawn; only what the network answers after it.
    float l = 1.0f, r = 1.0f;
    // The output for the impulse sample is discarded; the stored samples are the ones that follow
    // on silent input.
    previewCore.processSample (l, r, amount, 0.0f);
    for (int i = 0; i < sampleCount; ++i)
    {
        l = r = 0.0f;
        previewCore.processSample (l, r, amount, 0.0f);
        left[(size_t) i] = l;
        right[(size_t) i] = r;
    }
    responseValid = true;
    // paint compares this counter with pictureResponse to tell a new response from the one its
    // image already holds.
    ++responseRuns;
    return true;
}

void OrvFdnVisualizer::paint (juce::Graphics& g)
{
    // The scale is floored at 1 so the image is never smaller than the component's logical size.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The colours are kept as ARGB values so a theme change shows up as a plain array inequality.
    const std::array<juce::uint32, 4> colours { findColour (OrvColourIds::backgroundColourId).getARGB(),
                                                findColour (OrvColourIds::panelColourId).getARGB(),
                                                findColour (OrvColourIds::accent1ColourId).getARGB(),
                                                findColour (OrvColourIds::accent2ColourId).getARGB() };
    updateResponse();

    const auto pw = juce::roundToInt ((float) getWidth() * scale);
    const auto ph = juce::roundToInt ((float) getHeight() * scale);
    if (pw <= 0 || ph <= 0)
        return;
    if (! picture.isValid() || picture.getWidth() != pw || picture.getHeight() != ph || pictureScale != scale
        || pictureResponse != responseRuns || pictureColours != colours)
    {
        // For example, a 200 x 100 component at scale 2 gets a 400 x 200 image, drawn in logical
        // units through the scale transform and shown shrunk by one half.
        picture = juce::Image (juce::Image::RGB, pw, ph, false);
        juce::Graphics pg (picture);
        pg.addTransform (juce::AffineTransform::scale (scale));
        drawResponse (pg, *this, (float) getWidth(), (float) getHeight(), left.data(), right.data(), sampleCount);
        pictureScale = scale;
        pictureResponse = responseRuns;
        pictureColours = colours;
        ++pictureDraws;
    }
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}

void OrvFdnVisualizer::drawResponse (juce::Graphics& g, const juce::Component& colourSource, float w, float h,
                                     const float* left, const float* right, int count)
{
    g.fillAll (colourSource.findColour (OrvColourIds::backgroundColourId));
    g.setColour (colourSource.findColour (OrvColourIds::panelColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // Each sample is a one-pixel-wide bar from the centre line; gathered per channel so the whole
    // response fills in two calls.
    const auto c = h * 0.5f;
    juce::RectangleList<float> leftBars, rightBars;
    // With h = 100, c is 50: a value of 0.5 gives end 25, a bar from y 25 of height 25 above the
    // centre; -0.5 gives end 75, a bar from y 50 downward.
    const auto bar = [c] (float x, float value)
    {
        const auto end = c - value * c;
        return juce::Rectangle<float> (x - 0.5f, juce::jmin (c, end), 1.0f, std::abs (end - c));
    };
    for (int i = 0; i < count; ++i)
    {
        const auto l = left[i], r = right[i];
        // A sample is skipped only when both channels are below the threshold, so the two channels
        // always get bars at the same x.
        if (std::abs (l) < drawThreshold && std::abs (r) < drawThreshold)
            continue;
        // The factor is 1/1500, so with w = 300, sample 750 lands at x = 150.
        const auto x = w * ((float) i * 0.00066666666f);
        leftBars.addWithoutMerging (bar (x, l));
        rightBars.addWithoutMerging (bar (x, r));
    }
    // At 0xcc alpha, left and right bars that overlap both stay partly visible.
    g.setColour (colourSource.findColour (OrvColourIds::accent1ColourId).withAlpha ((juce::uint8) 0xcc));
    g.fillRectList (leftBars);
    g.setColour (colourSource.findColour (OrvColourIds::accent2ColourId).withAlpha ((juce::uint8) 0xcc));
    g.fillRectList (rightBars);

    juce::Font font (juce::FontOptions().withHeight (14.0f));
    font.setPointHeight (16.0f);
    g.setFont (font);
    g.setColour (juce::Colour (0x44ffffff));
    // The jmax calls keep the inset text box from going negative on a component smaller than 16
    // pixels.
    g.drawFittedText ("125 ms", juce::Rectangle<float> (8.0f, 8.0f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 16.0f)).toNearestInt(),
                      juce::Justification::topRight, 2, 0.0f);
}
