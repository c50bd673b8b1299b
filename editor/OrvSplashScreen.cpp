/*
 * Loads the embedded splash picture once. Each showOn lays it over the owner's whole area. A click
 * removes it from the owner but keeps the object, so the next showing reuses it.
 */
#include "editor/OrvSplashScreen.h"

#include <OrvUiData.h>

OrvSplashScreen::OrvSplashScreen (juce::Component& o)
    : owner (o)
{
    picture = juce::Drawable::createFromImageData (OrvUiData::splash_svg, (size_t) OrvUiData::splash_svgSize);
    if (picture != nullptr)
    {
        // The picture is scaled to fit a 1314 by 1000 box shifted 130 px right, centred within it.
        picture->setBounds (0, 0, 1314, 1000);
        picture->setTransformToFit ({ 130.0f, 0.0f, 1314.0f, 1000.0f }, juce::RectanglePlacement::centred);
        // Clicks fall through the picture to this component, so mouseDown sees every click on it.
        picture->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*picture);
    }
}

OrvSplashScreen::~OrvSplashScreen() = default;

void OrvSplashScreen::showOn()
{
    setBounds (owner.getLocalBounds());
    owner.addAndMakeVisible (*this);
    toFront (false);
}

void OrvSplashScreen::mouseDown (const juce::MouseEvent&)
{
    // The check makes a second click, arriving after removal, do nothing.
    if (owner.getIndexOfChildComponent (this) >= 0)
        owner.removeChildComponent (this);
}
