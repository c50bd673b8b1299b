#pragma once

#include "EditorTestSupport.h"

#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"
#include "uikit/OrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The theme's colours, as the content's theme code writes them into the look-and-feel.
struct Palette
{
    const char* name;
    const orv::ColourTheme* theme;

    juce::Colour background() const { return juce::Colour ((juce::uint32) (*theme)[0]); }
    juce::Colour text() const { return juce::Colour ((juce::uint32) (*theme)[1]); }
    juce::Colour accent1() const { return juce::Colour ((juce::uint32) (*theme)[2]); }
    juce::Colour accent2() const { return juce::Colour ((juce::uint32) (*theme)[3]); }
    juce::Colour panel() const
    {
        return background().getBrightness() > 0.5f ? juce::Colour (0xff282828).interpolatedWith (text(), 0.3f)
                                                   : juce::Colour (0xff202020).interpolatedWith (background().withSaturation (0.2f), 0.1f);
    }
};

inline const Palette defaultPalette { "DEFAULT", &orv::defaultColourTheme };
inline const Palette whitePalette { "WHITE", &orv::whiteColourTheme };

// An editor look-and-feel with a palette written into it, and installed as the default one so
// that every font resolves to the embedded faces while it lives.
struct ThemedLookAndFeel : OrvLookAndFeel
{
    explicit ThemedLookAndFeel (const Palette& palette)
    {
        setColour (OrvColourIds::backgroundColourId, palette.background());
        setColour (OrvColourIds::panelColourId, palette.panel());
        setColour (OrvColourIds::textColourId, palette.text());
        setColour (OrvColourIds::accent1ColourId, palette.accent1());
        setColour (OrvColourIds::accent2ColourId, palette.accent2());
        previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (this);
        // Faces resolved under another look-and-feel stay in the framework's cache otherwise.
        juce::Typeface::clearTypefaceCache();
    }

    ~ThemedLookAndFeel() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
            juce::LookAndFeel::setDefaultLookAndFeel (previousDefault == this ? nullptr : previousDefault);
        juce::Typeface::clearTypefaceCache();
    }

    juce::LookAndFeel* previousDefault = nullptr;
};

// A component painted alone at a scale, its children included, on a transparent image.
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// The first component of the given type below `parent`, depth first; nullptr when there is none.
template <typename Wanted>
Wanted* descendantOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*> (child))
            return wanted;
        if (auto* deeper = descendantOf<Wanted> (*child))
            return deeper;
    }
    return nullptr;
}

// A mouse event at the component's centre from the main mouse source.
inline juce::MouseEvent mouseAt (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 1, false);
}

// Pixels of the region whose alpha is above the threshold: what a transparent snapshot shows.
inline int countOpaquePixels (const juce::Image& image, juce::Rectangle<int> region, int alphaAbove = 8)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alphaAbove)
                ++count;
    return count;
}

// Pixels where two images of one size differ by more than the tolerance in some channel.
inline juce::RectangleList<int> differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 16)
{
    juce::RectangleList<int> result;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                result.addWithoutMerging ({ x, y, 1, 1 });
        }
    return result;
}
