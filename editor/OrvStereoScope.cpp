#include "editor/OrvStereoScope.h"

#include "uikit/OrvColourIds.h"

#include <cmath>

OrvStereoScope::OrvStereoScope (const std::vector<WaveformFeed::Frame>& f, const int& w, RelaxedAtomic<float>& z)
    : frames (f), writeIndex (w), zoom (z)
{
}

void OrvStereoScope::resized()
{
    const auto w = getWidth(), h = getHeight();
    image = w > 0 && h > 0 ? juce::Image (juce::Image::ARGB, w, h, true) : juce::Image();
    dotGradient = juce::ColourGradient (findColour (OrvColourIds::accent2ColourId), (float) w * 0.5f, (float) h * 0.5f,
                                        findColour (OrvColourIds::accent1ColourId), (float) w, (float) h, true);
}

void OrvStereoScope::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto w = image.getWidth(), h = image.getHeight();
    image.multiplyAllAlphas (fadePerPaint);

    {
        // Blending leaves colours that are neither accent; masking with the accents keeps the trail
        // in the theme's hues, and the faintest dots go at once instead of lingering for ever.
        const auto mask = findColour (OrvColourIds::accent1ColourId).getARGB() | findColour (OrvColourIds::accent2ColourId).getARGB();
        const auto minimumAlpha = (juce::uint32) (clearBelowAlpha * 255.0f);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto argb = pixels.getPixelColour (x, y).getARGB() & mask;
                if ((argb >> 24) < minimumAlpha)
                    argb = 0;
                pixels.setPixelColour (x, y, juce::Colour (argb));
            }
    }

    {
        juce::Graphics plot (image);
        plot.setGradientFill (dotGradient);
        const auto ringSize = (int) frames.size();
        const auto m = (float) w * 0.5f;
        const auto s = zoom.load() * m;
        for (int i = 0; i < w && ringSize > 0; ++i)
        {
            auto k = writeIndex - i;
            if (k < 0)
                k += ringSize;
            float left = 0.0f, right = 0.0f;
            if (k >= 0 && k < ringSize)
            {
                left = frames[(size_t) k].outLeft;
                right = frames[(size_t) k].outRight;
            }
            // Dots sit on a 3 px grid, so a still signal piles onto one dot instead of smearing.
            const auto xi = std::floor ((left * s + m) * 0.333f + 0.5f);
            const auto yi = std::floor ((m - right * s) * 0.333f + 0.5f);
            plot.fillEllipse (3.0f * xi - 1.0f, 3.0f * yi - 1.0f, 3.0f, 3.0f);
        }
    }

    g.drawImageAt (image, 0, 0);
}
