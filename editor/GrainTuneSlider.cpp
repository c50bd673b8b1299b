/*
 * A vertical slider for one sequencer step's tuning: it draws a bar from the centre to the value
 * with the value as rotated text, and dims to bare background for steps beyond the sequence
 * length. pollTrigger is meant to be called repeatedly; each call consumes a pending trigger flag
 * from the shared GrainParameters atomics, adds a randomised flash, and decays flash by
 * flashDecayPerTick, so the flash fades at the rate of those calls. Right-click opens a menu whose
 * choices go to the callback; Ctrl while dragging switches to fineStep.
 */
#include "editor/GrainTuneSlider.h"

#include "uikit/OrvColourIds.h"
#include "uikit/widgets/StackShadow.h"

#include <cstdlib>

namespace
{
int nonZeroRand()
{
    const auto r = std::rand();
    // flashSeed only ever changes by multiplication, so a zero seed would stay zero; a zero draw
    // is replaced by a fixed non-zero value.
    return r != 0 ? r : 12;
}
} // namespace

GrainTuneSlider::GrainTuneSlider (GrainParameters& p, IGrainTuneCallback& c, int step)
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox),
      randomSeed (nonZeroRand()), grainParams (p), callback (c), stepIndex (step), flashSeed (nonZeroRand())
{
    setOpaque (true);
    // A click does not move the value to the pointer; only dragging changes it.
    setSliderSnapsToMousePosition (false);
    // Ctrl means hundredths here, not the framework's switch to velocity dragging.
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

GrainTuneSlider::~GrainTuneSlider() = default;

void GrainTuneSlider::pollTrigger()
{
    auto& flag = grainParams.stepTriggered[(size_t) stepIndex];
    // The flag waits while the grains cannot be heard, so the step lights when they can.
    if (flag.load() != 0 && (grainParams.grainReverbMix.load() > 0.0f || grainParams.grainInput.load() == 2))
    {
        flag = (std::uint8_t) 0;
        flashSeed = (int) ((juce::uint32) flashSeed * 16807u);
        // The masked seed scaled by 4.656613e-11 lands in [0, 1), so each trigger adds between 0.9
        // and 1.9 to what is left of the flash.
        flash += 0.9f + (float) (flashSeed & 0x7fffffff) * 4.656613e-11f;
        // Scaled by the summed grain level and capped at 1: with levelSum 0.05 and flash 1.4, v =
        // min(1, 0.7) = 0.7.
        const auto v = std::min (1.0f, grainParams.levelSum.load() * 10.0f * flash);
        // Synced grains faster than one per 50 ms would keep the step white: half the flash.
        const auto perGrainSeconds = 1.0f / (grainParams.syncSampleRate.load() * grainParams.syncPhaseIncrement.load());
        // At 48000 Hz and an increment of 0.0005, one grain lasts 1 / 24 ≈ 0.042 s, under 0.05, so
        // flash is 0.35 instead of 0.7.
        flash = perGrainSeconds > 0.05f ? v : 0.5f * v;
    }

    if (flash > 0.0f)
    {
        // Repaints only while the flash is fading, and stops once it reaches 0.
        flash = std::max (0.0f, flash - flashDecayPerTick);
        repaint();
    }
}

void GrainTuneSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto panel = findColour (OrvColourIds::panelColourId);
    g.fillAll (findColour (OrvColourIds::backgroundColourId));
    g.setColour (panel);
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (panel.interpolatedWith (juce::Colour (0xffcccccc), 0.45f * juce::jlimit (0.0f, 1.0f, flash)));
    g.fillRect (0.0f, 0.0f, w, h);

    // Steps at or past sequenceLength show only the panel fill, with no bar or text.
    if (stepIndex >= grainParams.sequenceLength.load())
        return;

    const auto range = getRange();
    const auto p = (float) ((getValue() - range.getStart()) / range.getLength());
    // Maps p = 1 to y = 2 and p = 0 to y = h - 2; with h = 100 and p = 0.75, yv = 26, so the bar
    // runs from 26 down to the centre at 50.
    const auto yv = (h - 4.0f) * (1.0f - p) + 2.0f;
    const auto top = std::min (yv, 0.5f * h);
    const auto height = std::max (yv, 0.5f * h) - top;
    g.setGradientFill (juce::ColourGradient (findColour (OrvColourIds::accent1ColourId), yv, 0.0f,
                                             findColour (OrvColourIds::accent2ColourId), 0.5f * h, 0.0f, false));
    g.fillRoundedRectangle (2.0f, top, w - 4.0f, height, 2.0f);
    juce::Path bar;
    bar.addRectangle (2.0f, top, w - 4.0f, height);
    const auto glow = findColour (OrvColourIds::accent2ColourId);
    StackShadow (glow.interpolatedWith (glow, 0.5f).withAlpha ((juce::uint8) 0xb2), 0, 0, 6).drawForPath (g, bar);

    g.setFont (juce::Font (juce::FontOptions (14.0f)).withHeight (16.0f));
    g.setColour (juce::Colour (0xb2aaaaaa));
    const auto text = getTextFromValue (getValue());
    // Values above the centre get a "+", the exact centre shows "0", and values below show as
    // formatted.
    if (p > 0.5f)
        drawVerticalText (g, "+" + text, -4.0f, juce::Justification::centredLeft);
    else if (p == 0.5f)
        drawVerticalText (g, "0", 0.0f, juce::Justification::centred);
    else
        drawVerticalText (g, text, 6.0f, juce::Justification::centredRight);
}

void GrainTuneSlider::drawVerticalText (juce::Graphics& g, const juce::String& text, float shift, juce::Justification justification)
{
    const auto w = getWidth(), h = getHeight();
    juce::Graphics::ScopedSaveState state (g);
    // Rotates a quarter turn about the bottom-left corner so the text reads bottom to top; the box
    // is h wide and w high in the rotated space.
    g.setOrigin (0, h);
    g.addTransform (juce::AffineTransform::rotation (-1.57079f));
    // shift moves the text along its reading direction.
    g.addTransform (juce::AffineTransform::translation (-shift, 0.0f));
    g.drawFittedText (text, 0, 0, h, w, justification, 0, 0.0f);
}

void GrainTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    // Right-click opens the menu instead of passing the press to the slider, so it never starts a
    // drag.
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Reset all notes");
        menu.addItem (2, "Random all notes");
        const auto at = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                            [safe = juce::Component::SafePointer<GrainTuneSlider> (this)] (int result)
                            {
                                if (safe == nullptr)
                                    return;
                                if (result == 1)
                                    safe->callback.resetAllNotes();
                                else if (result == 2)
                                    safe->callback.randomAllNotes();
                            });
        return;
    }
    juce::Slider::mouseDown (e);
}

void GrainTuneSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The step is chosen before the slider moves, so the first event of a fine drag is fine too.
    setRange (minTune, maxTune, e.mods.isCtrlDown() ? fineStep : 1.0);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void GrainTuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel always moves in whole steps, whatever a previous fine drag left.
    setRange (minTune, maxTune, 1.0);
    juce::Slider::mouseWheelMove (e, wheel);
}

void GrainTuneSlider::resized()
{
    juce::Slider::resized();
    // A drag over the slider's full height sweeps the whole range; the max keeps the sensitivity
    // at least 1 when the height is 0.
    setMouseDragSensitivity (std::max (1, getHeight()));
}
