/*
 * Arrow button that is on only while pressed. Both mouse handlers set the state with a
 * notification and repaint. Paint draws a triangle inset 5 pixels, its colour shifted by
 * contrasting while the state is on.
 */
#include "browser/OrvArrowButtonComponent.h"

OrvArrowButtonComponent::OrvArrowButtonComponent (IOrvLookAndFeel& lf, bool left)
    : juce::Button ("no name"), lookAndFeel (lf), pointsLeft (left)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
}

void OrvArrowButtonComponent::mouseDown (const juce::MouseEvent&)
{
    // Neither handler calls Button's own, so the state changes only here and not through a click.
    setToggleState (true, juce::sendNotification);
    repaint();
}

void OrvArrowButtonComponent::mouseUp (const juce::MouseEvent&)
{
    setToggleState (false, juce::sendNotification);
    repaint();
}

void OrvArrowButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (lookAndFeel.getTextColour (*this).contrasting (getToggleState() ? 0.3f : 0.0f));

    juce::Path triangle;
    // Example for 20 x 20, pointing left: the tip is at (5, 10) and the base runs from (15, 5) to
    // (15, 15).
    if (pointsLeft)
        triangle.addTriangle (5.0f, h / 2.0f, w - 5.0f, 5.0f, w - 5.0f, h - 5.0f);
    else
        triangle.addTriangle (w - 5.0f, h / 2.0f, 5.0f, 5.0f, 5.0f, h - 5.0f);
    g.fillPath (triangle);
}
