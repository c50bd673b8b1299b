#pragma once

#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"
#include "uikit/OrvLookAndFeel.h"

// The editor's look-and-feel in the default palette, installed as the process default for the
// benchmark's life (fonts resolve through the default look-and-feel).
struct DefaultThemeLookAndFeel : OrvLookAndFeel
{
    DefaultThemeLookAndFeel()
    {
        const auto& theme = orv::defaultColourTheme;
        setColour (OrvColourIds::backgroundColourId, juce::Colour ((juce::uint32) theme[0]));
        setColour (OrvColourIds::panelColourId, juce::Colour (0xff202020));
        setColour (OrvColourIds::textColourId, juce::Colour ((juce::uint32) theme[1]));
        setColour (OrvColourIds::accent1ColourId, juce::Colour ((juce::uint32) theme[2]));
        setColour (OrvColourIds::accent2ColourId, juce::Colour ((juce::uint32) theme[3]));
        juce::LookAndFeel::setDefaultLookAndFeel (this);
        juce::Typeface::clearTypefaceCache();
    }

    ~DefaultThemeLookAndFeel() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};
