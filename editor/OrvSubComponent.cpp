#include "editor/OrvSubComponent.h"

#include "core/OrvConstants.h"
#include "core/OrvCore.h"
#include "editor/OrvColourIds.h"
#include "editor/OrvFonts.h"

OrvSubComponent::OrvSubComponent (OrvCore& p, OrvLookAndFeel& lf)
    : processor (p), lookAndFeel (lf)
{
    setName ("OrvSubComponent");
    setLookAndFeel (&lookAndFeel);
    applyTheme (orv::defaultColourTheme);
}

OrvSubComponent::~OrvSubComponent()
{
    setLookAndFeel (nullptr);
}

void OrvSubComponent::applyTheme (const juce::Array<int>& theme)
{
    if (theme.size() < 4)
        return;
    const auto colour = [&theme] (int i) { return juce::Colour ((juce::uint32) theme[i]); };
    const auto background = colour (0);
    const auto text = colour (1);
    lookAndFeel.setColour (OrvColourIds::backgroundColourId, background);
    lookAndFeel.setColour (OrvColourIds::panelColourId, background.interpolatedWith (juce::Colour (0xff121212), 0.5f));
    lookAndFeel.setColour (OrvColourIds::textColourId, text);
    lookAndFeel.setColour (OrvColourIds::accent1ColourId, colour (2));
    lookAndFeel.setColour (OrvColourIds::accent2ColourId, colour (3));
    repaint();
}

void OrvSubComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto background = findColour (OrvColourIds::backgroundColourId);
    const auto text = findColour (OrvColourIds::textColourId);

    g.fillAll (background);
    g.setColour (background.interpolatedWith (juce::Colour (0xff121212), 0.2f));
    g.fillRect (0, 0, w, 157);
    g.setColour (juce::Colour (0xff121212));
    g.fillRect (0, 0, w, 42);
    g.setColour (juce::Colour (0x44676767));
    g.fillRect (0, 157, w, 1);

    g.setColour (text.withAlpha ((juce::uint8) 0xcc));
    g.setFont (getOrvFont (100.0f, juce::Font::bold, "title"));
    g.drawFittedText ("ORV-NIMBRA", juce::Rectangle<int> (830, 40, w - 830, 117), juce::Justification::centred, 2, 0.0f);
}
