/*
 * Tests for the grain controls: the sequencer step slider, the routing button and the window knob.
 * Each test builds a control without a parent, sets its range and bounds, and drives it either by
 * direct calls or by mouse events made with mouseEventFor. Results are read from the control's
 * state or from pixels drawn by paintAlone and counted with countPixelsNear. The colours searched
 * for come from Themed, so the look-and-feel is attached before painting and detached at the end
 * of each test.
 */
#include "EditorTestSupport.h"

#include "editor/GrainTuneSlider.h"
#include "editor/OrvGrainWindowKnobComponent.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvGrainInputButton.h"

#include <gtest/gtest.h>

namespace
{
// Lets a slider be built without an editor: reset and random requests are only counted.
struct CountingCallback : IGrainTuneCallback
{
    void resetAllNotes() override { ++resets; }
    void randomAllNotes() override { ++randoms; }
    int resets = 0, randoms = 0;
};

// Fixed, distinct colours. The pixel checks below search for accent1 (0xff4488ff) and accent2
// (0xff00ffff), so changing them here means changing those checks too.
struct Themed
{
    Themed()
    {
        lookAndFeel.setColour (OrvColourIds::backgroundColourId, juce::Colour (0xff222222));
        lookAndFeel.setColour (OrvColourIds::panelColourId, juce::Colour (0xff202020));
        lookAndFeel.setColour (OrvColourIds::textColourId, juce::Colour (0xffcccccc));
        lookAndFeel.setColour (OrvColourIds::accent1ColourId, juce::Colour (0xff4488ff));
        lookAndFeel.setColour (OrvColourIds::accent2ColourId, juce::Colour (0xff00ffff));
    }
    juce::LookAndFeel_V4 lookAndFeel;
};
} // namespace

TEST (GrainTuneSlider, FlashesWhenItsStepPlaysAudiblyAndClearsTheFlag)
{
    // In these cases, a mix of zero silences inputs 0 and 1 but not input 2, and any non-zero mix
    // lets input 0 flash.
    const struct
    {
        float mix;
        int input;
        bool flashes;
    } cases[] = {
        { 0.5f, 0, true },
        { 0.0f, 2, true },   // grains before the reverb are heard whatever the mix
        { 0.0f, 0, false },
        { 0.0f, 1, false },
    };
    for (const auto& c : cases)
    {
        GrainParameters grain;
        CountingCallback callback;
        // This slider watches stepTriggered[3]; the check on step 2 below shows that no
        // neighbouring flag is touched.
        GrainTuneSlider step (grain, callback, 3);
        grain.grainReverbMix = c.mix;
        grain.grainInput = c.input;
        grain.levelSum = 0.5f;
        grain.syncSampleRate = 44100.0f;
        grain.syncPhaseIncrement = 1.0f / 44100.0f; // a grain a second: the full flash
        grain.stepTriggered[3] = (std::uint8_t) 1;

        step.pollTrigger();
        // A flash consumes the trigger by clearing the flag, while a silent step leaves it set.
        // pollTrigger also applies one decay tick, so the flash reads 1 minus flashDecayPerTick.
        EXPECT_EQ (grain.stepTriggered[3].load(), c.flashes ? 0 : 1) << c.mix << " " << c.input;
        if (c.flashes)
            EXPECT_FLOAT_EQ (step.getFlash(), 1.0f - GrainTuneSlider::flashDecayPerTick);
        else
            EXPECT_EQ (step.getFlash(), 0.0f);
        EXPECT_EQ (grain.stepTriggered[2].load(), 0);
    }

    // Fast synced grains flash at half strength, and a flash dies away tick by tick.
    GrainParameters grain;
    CountingCallback callback;
    GrainTuneSlider step (grain, callback, 0);
    grain.grainReverbMix = 1.0f;
    grain.levelSum = 1.0f;
    grain.syncSampleRate = 44100.0f;
    // One period is 44100 / 100 = 441 samples, or 10 ms at 44.1 kHz, which halves the flash
    // strength.
    grain.syncPhaseIncrement = 100.0f / 44100.0f; // 10 ms apart
    grain.stepTriggered[0] = (std::uint8_t) 1;
    step.pollTrigger();
    EXPECT_FLOAT_EQ (step.getFlash(), 0.5f - GrainTuneSlider::flashDecayPerTick);
    // With the first tick this makes eleven in all. The flash must reach exactly zero, which needs
    // a decay of at least 0.5 / 11 per tick and a flash that stops at zero.
    for (int i = 0; i < 10; ++i)
        step.pollTrigger();
    EXPECT_EQ (step.getFlash(), 0.0f);
}

// Step 5 draws its bar only while the sequence length is above 5, so lengths 6 and 16 show it
// while 5 and 1 do not.
TEST (GrainTuneSlider, DrawsItsBarOnlyInsideTheSequence)
{
    Themed themed;
    GrainParameters grain;
    CountingCallback callback;
    GrainTuneSlider step (grain, callback, 5);
    step.setLookAndFeel (&themed.lookAndFeel);
    step.setRange (-24.0, 24.0, 1.0);
    step.setValue (12.0);
    // With a height of 206 the centre is at y 103. A value of +12 on a half-range of 24 fills half
    // the upper half, up to about y 51.5.
    step.setBounds (0, 0, 34, 206);

    const struct
    {
        int length;
        bool bar;
    } cases[] = { { 16, true }, { 6, true }, { 5, false }, { 1, false } };
    for (const auto& c : cases)
    {
        grain.sequenceLength = c.length;
        const auto image = paintAlone (step);
        // +12 of 24: the bar runs from the centre (103) up to a quarter of the height.
        const auto accentPixels = countPixelsNear (image, { 2, 50, 30, 50 }, juce::Colour (0xff4488ff), 80)
                                  + countPixelsNear (image, { 2, 50, 30, 50 }, juce::Colour (0xff00ffff), 80);
        if (c.bar)
        {
            EXPECT_GT (accentPixels, 500) << c.length;
            // Nothing from y 110 to 200 is accent1, so a positive value draws only above the
            // centre.
            EXPECT_EQ (countPixelsNear (image, { 2, 110, 30, 90 }, juce::Colour (0xff4488ff), 40), 0) << c.length;
        }
        else
            EXPECT_EQ (accentPixels, 0) << c.length;
    }
    step.setLookAndFeel (nullptr);
}

TEST (GrainTuneSlider, FineDragsWithCtrlWholeSemitonesOtherwise)
{
    GrainParameters grain;
    CountingCallback callback;
    GrainTuneSlider step (grain, callback, 0);
    step.setRange (-24.0, 24.0, 0.01);
    step.setBounds (0, 0, 34, 206);
    // The full range maps to the slider's height, so 206 pixels cover 48 semitones.
    EXPECT_EQ (step.getMouseDragSensitivity(), 206);

    // Each drag starts from 0 at the middle column, x 17. The value is read before mouseUp, so it
    // is what the drag itself set.
    const auto dragBy = [&step] (float dy, juce::ModifierKeys mods)
    {
        step.setValue (0.0);
        step.mouseDown (mouseEventFor (step, { 17.0f, 100.0f }, { 17.0f, 100.0f }, mods));
        step.mouseDrag (mouseEventFor (step, { 17.0f, 100.0f }, { 17.0f, 100.0f + dy }, mods));
        const auto value = step.getValue();
        step.mouseUp (mouseEventFor (step, { 17.0f, 100.0f }, { 17.0f, 100.0f + dy }, mods));
        return value;
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    // 206 px for 48 semitones: 30 px up is 6.99 semitones.
    const auto fine = dragBy (-30.0f, ctrl);
    // 48 × 30 / 206 = 6.990; the tolerance allows for snapping to the 0.01 interval.
    EXPECT_NEAR (fine, 48.0 * 30.0 / 206.0, 0.006);
    EXPECT_NE (fine, std::round (fine));
    // Without ctrl the same drag rounds to a whole 7.
    EXPECT_EQ (dragBy (-30.0f, left), 7.0);
    // Dragging 50 px down gives 48 × 50 / 206 = 11.65, which rounds to -12.
    EXPECT_EQ (dragBy (50.0f, left), -12.0);
}

TEST (OrvGrainInputButton, ShowsTheDrawingOfItsRoutingAndStepsOnAClick)
{
    Themed themed;
    OrvGrainInputButton button;
    button.setLookAndFeel (&themed.lookAndFeel);
    // Three routings, 0 to 2, with whole steps only.
    button.setRange (0.0, 2.0, 1.0);
    button.setBounds (0, 0, 155, 130);

    for (const auto& [value, shown] : { std::pair { 0.0, 0 }, std::pair { 1.0, 1 }, std::pair { 2.0, 2 } })
    {
        button.setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (button.getShownRouting(), shown) << value;
    }

    // A click steps 0 -> 1 -> 2 -> 0.
    button.setValue (0.0, juce::sendNotificationSync);
    for (const auto expected : { 1, 2, 0, 1 })
    {
        // Press and release at the same point inside the 155 × 130 bounds. Messages are pumped
        // before checking, so asynchronous updates are in place. The value wraps from 2 back to 0.
        const auto click = mouseEventFor (button, { 70.0f, 60.0f }, { 70.0f, 60.0f });
        button.mouseDown (click);
        button.mouseUp (click);
        pumpMessages (20);
        EXPECT_EQ ((int) button.getValue(), expected);
        EXPECT_EQ (button.getShownRouting(), expected);
    }

    // The drawing's black parts take the text colour; its grey stays.
    button.setValue (2.0, juce::sendNotificationSync);
    themed.lookAndFeel.setColour (OrvColourIds::textColourId, juce::Colour (0xffff2020));
    // The colour is set both on the look-and-feel and on the button's own Label text colour.
    button.setColour (juce::Label::textColourId, juce::Colour (0xffff2020)); // as the content tells its children
    EXPECT_EQ (button.getReplacedColour(), juce::Colour (0xffff2020));
    // A white background makes the checks clear: more than 300 red pixels, more than 50 pixels of
    // grey 0x838383, and none left near black.
    juce::Image image (juce::Image::RGB, 155, 130, false);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        button.paintEntireComponent (g, true);
    }
    EXPECT_GT (countPixelsNear (image, button.getLocalBounds(), juce::Colour (0xffff2020), 40), 300);
    EXPECT_GT (countPixelsNear (image, button.getLocalBounds(), juce::Colour (0xff838383), 12), 50);
    EXPECT_EQ (countPixelsNear (image, button.getLocalBounds(), juce::Colour (0xff000000), 8), 0);
    button.setLookAndFeel (nullptr);
}

// The knob draws the window its value selects, walked as a voice walks it: every fourth sample of
// 2.56 x d samples over 0.64 x d pixels.
TEST (OrvGrainWindowKnobComponent, DrawsTheWindowItsValueSelects)
{
    Themed themed;
    OrvGrainWindowKnobComponent knob;
    knob.setLookAndFeel (&themed.lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 82, 104);
    // The knob is 82 px wide, so side = 52.48 and the square's corner is at (14.76, 25.76). The
    // square is centred on the bounds' centre, (41, 52).
    const float d = 82.0f, side = 0.64f * d, left = 41.0f - 0.32f * d, top = 52.0f - 0.32f * d;

    const struct
    {
        double value;
        int window;
    } cases[] = { { 0.0, 0 }, { 5.0 / 12.0, 5 }, { 0.5, 6 }, { 11.0 / 12.0, 11 }, { 1.0, 12 } };
    for (const auto& c : cases)
    {
        knob.setValue (c.value);
        const auto trace = knob.windowTrace();
        EXPECT_EQ (knob.getSelectedWindow(), c.window) << c.value;

        // The same walk on a bank of our own gives the same heights.
        GrainWindowBank bank;
        // The window length is (int) (2.56 × 82) = 209 samples. The loop below takes every fourth
        // gain over 53 columns, i = 0..52.
        bank.selectWindow ((float) c.value, (std::int32_t) (2.56f * d));
        juce::Path expected;
        expected.startNewSubPath (left, top + side);
        for (int i = 0; (float) i < side; ++i)
        {
            const auto y = bank.nextGain();
            bank.nextGain();
            bank.nextGain();
            bank.nextGain();
            expected.lineTo (left + (float) i, top + side - side * y);
        }
        expected.lineTo (left + side, top + side);
        // The paths must be equal exactly, not just close.
        EXPECT_TRUE (trace == expected) << c.value;
        // The window reaches full gain inside the square and starts and ends at its floor.
        EXPECT_NEAR (trace.getBounds().getY(), top, 1.0f) << c.value;
        EXPECT_FLOAT_EQ (trace.getBounds().getBottom(), top + side) << c.value;
    }

    // The Hann window is symmetric: its peak is in the middle column.
    knob.setValue (1.0);
    const auto image = paintAlone (knob);
    // Value 1 selects window 12. The region x 38..46, y 22..28 sits around the centre column at
    // the trace's top.
    EXPECT_GT (countPixelsNear (image, { 38, (int) top - 3, 8, 6 }, juce::Colour (0xff00ffff), 90)
                   + countPixelsNear (image, { 38, (int) top - 3, 8, 6 }, juce::Colour (0xff4488ff), 90),
               4);
    // Detaches the theme before the test ends.
    knob.setLookAndFeel (nullptr);
}
