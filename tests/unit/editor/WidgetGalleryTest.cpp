/*
 * Builds two blocks of every widget, one block per palette, each showing the widgets three times
 * in columns set to low, middle and high values. It stacks the blocks in one gallery, snapshots it
 * at scales 1 and 1.5 and writes each picture to a PNG file. Each picture is then checked for its
 * size, a minimum number of colours, each block's background coverage, and the accent arcs on the
 * full knob compared with the empty one. While a block lives, its look-and-feel is installed as
 * the default one, so fonts resolve to the embedded faces.
 */
#include "WidgetTestSupport.h"

#include "uikit/OrvFonts.h"
#include "uikit/widgets/ImageSlider.h"
#include "uikit/widgets/OrvButton.h"
#include "uikit/widgets/OrvIconButtonComponent.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvMeterComponent.h"
#include "uikit/widgets/OrvSimpleComboBox.h"
#include "uikit/widgets/OrvTextButton.h"
#include "uikit/widgets/SimpleSlider.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A cog: black parts take the button's colours.
const char* const cogIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path fill="#000000" d="M10 1h4l.6 3 2.2 1 2.6-1.7 2.8 2.8-1.7 2.6 1 2.2 3 .6v4l-3 .6-1 2.2 1.7 2.6-2.8 2.8-2.6-1.7-2.2 1-.6 3h-4l-.6-3-2.2-1-2.6 1.7-2.8-2.8 1.7-2.6-1-2.2-3-.6v-4l3-.6 1-2.2L3.9 6.1l2.8-2.8 2.6 1.7 2.2-1z M12 8a4 4 0 1 0 0 8 4 4 0 1 0 0-8z"/></svg>)";

// Three columns of 300 give the gallery's width of 900, and two blocks of 520 give its height of
// 1040; the size checks below use these numbers.
constexpr int kColumnWidth = 300;
constexpr int kPaletteHeight = 520;

// One palette's block: every widget three times, one column per value.
struct PaletteBlock : juce::Component
{
    // The palette is held by reference, so it must outlive the block; both palettes used here are
    // globals. Constructing the look-and-feel from the palette also makes it the default
    // look-and-feel.
    explicit PaletteBlock (const Palette& p) : palette (p), lookAndFeel (p)
    {
        setLookAndFeel (&lookAndFeel);
        for (int column = 0; column < 3; ++column)
            addColumn (column);
        setSize (3 * kColumnWidth, kPaletteHeight);
    }

    // The widgets are destroyed first, so no child still draws with this look-and-feel when it is
    // detached and the member is destroyed after this body.
    ~PaletteBlock() override
    {
        widgets.clear();
        setLookAndFeel (nullptr);
    }

    // The background fills the whole block, and a label such as "DEFAULT 1" goes at y 480, below
    // each column's widgets.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (OrvColourIds::backgroundColourId));
        for (int column = 0; column < 3; ++column)
            drawKnobLabel (g, juce::String (palette.name) + " " + juce::String (column + 1),
                           { column * kColumnWidth + 110, 480, 180, 23 }, *this);
    }

    // Takes ownership, adds the widget as a visible child and returns a typed reference for
    // setting it up; the reference stays valid because moving the unique_ptr leaves the widget in
    // place.
    template <typename Widget>
    Widget& add (std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds)
    {
        auto& ref = *widget;
        addAndMakeVisible (ref);
        ref.setBounds (bounds);
        widgets.push_back (std::move (widget));
        return ref;
    }

    void addColumn (int column)
    {
        const auto x = column * kColumnWidth;
        // Column 0 shows 0, column 1 shows 0.5 and column 2 shows 1; every toggle below is on in
        // column 1 only.
        const double values[] = { 0.0, 0.5, 1.0 };
        const auto v = values[column];

        auto& plain = add (std::make_unique<OrvButton> ("PRESET", false), { x + 10, 10, 110, 30 });
        plain.setToggleState (column == 1, juce::dontSendNotification);

        auto& icon = add (std::make_unique<OrvIconButtonComponent> (cogIcon, palette.accent2(), palette.text(), false), { x + 130, 8, 33, 33 });
        icon.setToggleState (column == 1, juce::dontSendNotification);
        // Only the icon in column 2 receives a mouse enter at its centre.
        if (column == 2)
            icon.mouseEnter (mouseAt (icon));

        auto& text = add (std::make_unique<OrvTextButton> ("BYPASS", false), { x + 172, 8, 118, 34 });
        text.setToggleState (column == 1, juce::dontSendNotification);

        auto& knob = add (std::make_unique<OrvKnobComponent> ("SIZE"), { x + 5, 56, 115, 130 });
        knob.setRange (0.0, 1.0);
        knob.setValue (v, juce::dontSendNotification);

        auto& centred = add (std::make_unique<OrvKnobComponent> ("COLOR"), { x + 122, 82, 82, 104 });
        centred.centred = true;
        centred.setRange (0.0, 1.0);
        // The centred knob shows 0.1, 0.5 and 0.9 across the three columns.
        centred.setValue (0.1 + 0.4 * (double) column, juce::dontSendNotification);

        auto& delay = add (std::make_unique<SimpleSlider>(), { x + 214, 56, 34, 160 });
        delay.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        delay.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        delay.setRange (3.0, 4000.0, 1.0);
        // A skew below 1 gives more of the 3 to 4000 range's travel to the small values; the
        // columns show 120, 1000 and 3600.
        delay.setSkewFactor (0.6);
        const double delays[] = { 120.0, 1000.0, 3600.0 };
        delay.setValue (delays[column], juce::dontSendNotification);

        auto& gain = add (std::make_unique<SimpleSlider>(), { x + 256, 56, 34, 160 });
        gain.centred = true;
        gain.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        gain.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        gain.setRange (-1.0, 1.0, 0.0001);
        // The centred gain shows -0.6, 0 and 0.6.
        gain.setValue (-0.6 + 0.6 * (double) column, juce::dontSendNotification);

        auto& fader = add (std::make_unique<ImageSlider>(), { x + 5, 196, 82, 278 });
        fader.setValue (v, juce::dontSendNotification);

        auto& box = add (std::make_unique<OrvSimpleComboBox>(), { x + 110, 230, 140, 34 });
        box.addItem ("Normal", 1);
        box.addItem ("Random", 2);
        // Column 0 asks for id 0, which matches no item, so only columns 1 and 2 show "Normal" and
        // "Random".
        box.setSelectedId (column, juce::dontSendNotification);

        auto& meter = add (std::make_unique<OrvMeterComponent>(), { x + 100, 290, 190, 24 });
        // Column 2 drives the meter past 1, to 1.2.
        const float levels[] = { 0.0f, 0.5f, 1.2f };
        meter.level = levels[column];

        auto& slim = add (std::make_unique<OrvTextButton> ("SLIM", false), { x + 110, 330, 100, 20 });
        slim.setToggleState (column == 1, juce::dontSendNotification);
    }

    const Palette& palette;
    ThemedLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> widgets;
};
} // namespace

TEST (WidgetGallery, DrawsEveryWidgetAtThreeValuesInBothPalettes)
{
    juce::Component gallery;
    // The second look-and-feel records the first as its previous default. Destruction runs in
    // reverse order, so the light block restores the dark one's default before the dark block
    // restores the one before it.
    PaletteBlock dark (defaultPalette);
    PaletteBlock light (whitePalette);
    gallery.addAndMakeVisible (dark);
    gallery.addAndMakeVisible (light);
    light.setTopLeftPosition (0, kPaletteHeight);
    gallery.setSize (3 * kColumnWidth, 2 * kPaletteHeight);
    // The pictures are only worth looking at in the embedded faces.
    const auto face = getOrvFont (13.0f, 0, orv::defaultTypefaceName).getTypefacePtr();
    ASSERT_NE (face, nullptr);
    EXPECT_TRUE (face->getName().startsWith ("Poppins")) << face->getName();

    const struct
    {
        float scale;
        const char* file;
    } shots[] = { { 1.0f, "widgets.png" }, { 1.5f, "widgets-1.5.png" } };
    for (const auto& shot : shots)
    {
        const auto scale = shot.scale;
        const auto image = snapshot (gallery, scale);
        writePng (image, shot.file);
        // At scale 1.5 the picture is 1350 by 1560.
        ASSERT_EQ (image.getWidth(), juce::roundToInt (900 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (1040 * scale));
        EXPECT_GE (countColours (image), 64);

        // Each block shows its palette's background, and the knobs at 0.5 and 1 their arcs.
        for (const auto* palette : { &defaultPalette, &whitePalette })
        {
            const auto top = palette == &defaultPalette ? 0 : kPaletteHeight;
            // The light block starts at 520, which is 780 at scale 1.5.
            const auto block = juce::Rectangle<int> (0, top, 900, kPaletteHeight).toFloat() * scale;
            // Each block covers 900 by 520, that is 468000 pixels at scale 1; more than 100000 of
            // them must match the background within 2.
            EXPECT_GT (countPixelsNear (image, block.toNearestInt(), palette->background(), 2), (int) (100000 * scale * scale)) << palette->name;
            const auto knobOff = juce::Rectangle<int> (5, top + 56, 115, 110).toFloat() * scale;
            // The full knob is column 2's, at 2 × 300 + 5 = 605. Only the top 110 of the knob's
            // 130 pixels are compared, and they must hold at least 100 × scale² more accent pixels
            // than the empty knob.
            const auto knobFull = juce::Rectangle<int> (605, top + 56, 115, 110).toFloat() * scale;
            EXPECT_GT (countPixelsNear (image, knobFull.toNearestInt(), palette->accent2(), 40),
                       countPixelsNear (image, knobOff.toNearestInt(), palette->accent2(), 40) + (int) (100 * scale * scale))
                << palette->name << " " << scale;
        }
    }
}
