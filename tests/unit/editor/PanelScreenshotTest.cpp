/*
 * Renders the colour dialog and the delay-time network editor once per palette, writes each render
 * to a PNG, and checks pixel regions of the snapshots. Each pass builds a fresh PanelFixture,
 * gives the component the content's look and feel, sets its bounds, shows it on the parent and
 * pumps messages before taking the snapshot. The look and feel is cleared again before the pass
 * ends.
 */
#include "PanelTestSupport.h"

#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"

#include <gtest/gtest.h>

namespace
{
// Each test loops over both entries, so every check runs once per palette.
const Palette* const palettes[] = { &defaultPalette, &whitePalette };

juce::String lowerName (const Palette& p)
{
    return juce::String (p.name).toLowerCase();
}

// A factory setting file from the presets folder, preferring one with a name people know.
juce::File factorySetting (const juce::File& presets)
{
    // Searches recursively, and the search also covers subfolders.
    auto files = presets.findChildFiles (juce::File::findFiles, true, orv::customSettingFileWildcard);
    for (const auto& f : files)
        if (f.getFileNameWithoutExtension() == "Vintage Lush")
            return f;
    // Returns an empty File when nothing matches, which the caller tests with existsAsFile.
    return files.isEmpty() ? juce::File() : files.getFirst();
}
} // namespace

TEST (PanelScreenshots, ColourDialogOverTheContent)
{
    for (const auto* palette : palettes)
    {
        SCOPED_TRACE (palette->name);
        PanelFixture f (*palette);
        // The palette's theme is stored as the "Colors" setting before the dialog is built from
        // those properties.
        f.processor->getProperties().setSetting ("Colors", orv::coloursToText (*palette->theme));
        OrvColourDialog dialog (f.processor->getProperties(), f.content, f.content);
        dialog.setLookAndFeel (&f.content.lookAndFeel);
        // The checks below use these bounds: the first strip, x 410 to 440, lies inside the
        // dialog, and the second region, 0..400 by 0..290, lies left of and above it.
        dialog.setBounds (407, 300, 500, 400);
        dialog.showOnParent();
        // Lets layout and repaint finish so the snapshot shows the drawn dialog.
        pumpMessages (30);

        const auto image = snapshot (f.content);
        writePng (image, "colour-dialog-" + lowerName (*palette) + "-1.0.png");
        // The dialog's own fill around its controls, the content's background outside it.
        EXPECT_GT (countPixelsNear (image, { 410, 340, 30, 300 }, juce::Colour (0xff121212), 2), 30 * 300 * 9 / 10);
        // The threshold is 90% of the region, here 400 * 290 * 9 / 10 = 104400 pixels.
        EXPECT_GT (countPixelsNear (image, { 0, 0, 400, 290 }, palette->background(), 2), 400 * 290 * 9 / 10);
        // The colour editor's grey field.
        EXPECT_GT (countPixelsNear (image, { 407 + 180, 300 + 52 + 150, 100, 140 }, juce::Colour (0xff898989), 2), 100 * 140 * 8 / 10);
        // Clears the look and feel before the fixture that owns it is destroyed.
        dialog.setLookAndFeel (nullptr);
    }
}

TEST (PanelScreenshots, NetworkEditorWithAFactorySettingInAAndAnEditInB)
{
    for (const auto* palette : palettes)
    {
        SCOPED_TRACE (palette->name);
        PanelFixture f (*palette);
        const auto factory = factorySetting (juce::File (f.processor->getPresetsFolder()));
        DelayTimeEditor editor (*f.processor, f.content, f.content);
        editor.setLookAndFeel (&f.content.lookAndFeel);
        editor.setBounds (0, 44, 1314, 956);
        if (factory.existsAsFile())
        {
            editor.loadChosen (factory);
            editor.apply();
        }
        editor.showOnParent();
        pumpMessages (30);
        const auto slotA = snapshot (f.content);
        writePng (slotA, "network-editor-" + lowerName (*palette) + "-slot-a-1.0.png");

        juce::Component& slotB = *editor.slotBButton;
        // A simulated click switches the editor to slot B.
        slotB.mouseDown (mouseAt (slotB));
        slotB.mouseUp (mouseAt (slotB));
        for (int i = 0; i < 8; ++i)
        {
            // Inputs fall from 0.9 at i = 0 to -0.85 at i = 7, and outputs rise from -0.8 to 0.6.
            // Synchronous notification applies each change at once.
            editor.inputSliders[(size_t) i]->setValue (0.9 - 0.25 * i, juce::sendNotificationSync);
            editor.output2Sliders[(size_t) i]->setValue (-0.8 + 0.2 * i, juce::sendNotificationSync);
        }
        for (int i = 0; i < 24; ++i)
            editor.delaySliders[(size_t) i]->setValue (60.0 + 150.0 * ((i * 7) % 24), juce::sendNotificationSync);
        editor.nameEditor.setText ("Edited", false);
        pumpMessages (30);
        const auto slotBImage = snapshot (f.content);
        writePng (slotBImage, "network-editor-" + lowerName (*palette) + "-slot-b-1.0.png");

        // The edit shows on the sliders and in the impulse view; the right-hand controls stay put.
        int changedSliders = 0, changedView = 0, changedButtons = 0;
        // Sampled every second pixel; a 2000-pixel change is a small share of the roughly 341 ×
        // 355 samples.
        for (int y = 44 + 18; y < 44 + 700; y += 2)
            for (int x = 20; x < 730; x += 2)
                changedSliders += slotA.getPixelAt (x, y) != slotBImage.getPixelAt (x, y) ? 1 : 0;
        for (int y = 44 + 716; y < 44 + 950; y += 2)
            for (int x = 8; x < 1306; x += 2)
                changedView += slotA.getPixelAt (x, y) != slotBImage.getPixelAt (x, y) ? 1 : 0;
        // Scans every pixel here, because the button area must come out identical.
        for (int y = 44 + 60; y < 44 + 110; ++y)
            for (int x = 1110; x < 1310; ++x)
                changedButtons += slotA.getPixelAt (x, y) != slotBImage.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (changedSliders, 2000);
        EXPECT_GT (changedView, 500);
        EXPECT_EQ (changedButtons, 0); // APPLY
        // The panel's background fills the gap between the groups.
        EXPECT_GT (countPixelsNear (slotBImage, { 880, 44 + 400, 200, 30 }, palette->background(), 2), 200 * 30 * 9 / 10);
        editor.setLookAndFeel (nullptr);
    }
}
