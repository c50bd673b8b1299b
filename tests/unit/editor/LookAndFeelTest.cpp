/*
 * Checks the editor's look-and-feel classes against fixed expectations. The embedded typefaces
 * must load with the expected family and style names, and font name and style must map to one of
 * four shared faces. Label, popup-menu, colour and slider-text-box defaults must match set values.
 * Most tests build OrvLookAndFeel or OrvBrowserLookAndFeel directly. The getOrvFont test opens an
 * editor, because getOrvFont relies on the default look-and-feel. Faces are compared by address,
 * since juce::SharedResourcePointer hands every caller the same OrvTypefaces object.
 */
#include "EditorTestSupport.h"

#include "uikit/OrvColourIds.h"
#include "uikit/OrvFonts.h"
#include "uikit/OrvLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Lets a case table name an expected face without holding a typeface pointer; faceOf turns it into
// one.
enum class Face
{
    title,
    regular,
    medium,
    semiBold
};

// Returns the member of the given OrvTypefaces that matches the Face; any value outside the four
// enumerators falls through to nullptr.
juce::Typeface::Ptr faceOf (const OrvTypefaces& faces, Face face)
{
    switch (face)
    {
        case Face::title: return faces.title;
        case Face::regular: return faces.regular;
        case Face::medium: return faces.medium;
        case Face::semiBold: return faces.semiBold;
    }
    return nullptr;
}
} // namespace

TEST (OrvFonts, EmbeddedFacesCarryTheirNames)
{
    // Built directly rather than through the shared pointer, so the embedded font data is decoded
    // here on its own.
    OrvTypefaces faces;
    ASSERT_NE (faces.title, nullptr);
    EXPECT_EQ (faces.title->getName(), "Jersey 10");
    // Each body face is paired with the weight word that must appear somewhere in its name or
    // style.
    const struct
    {
        juce::Typeface::Ptr face;
        const char* style;
    } poppins[] = { { faces.regular, "Regular" }, { faces.medium, "Medium" }, { faces.semiBold, "SemiBold" } };
    for (const auto& p : poppins)
    {
        ASSERT_NE (p.face, nullptr);
        EXPECT_TRUE (p.face->getName().startsWith ("Poppins")) << p.face->getName();
        // Name and style are joined before searching, so the check passes whether a face carries
        // its weight in the family name or in the style field.
        EXPECT_TRUE ((p.face->getName() + " " + p.face->getStyle()).contains (p.style)) << p.face->getName() << " / " << p.face->getStyle();
    }
}

TEST (OrvFonts, TypefaceNameAndStylePickTheFace)
{
    OrvLookAndFeel lookAndFeel;
    // The shared instance is the one the look-and-feel hands out, so equal addresses below prove
    // the resolved face is that exact object.
    juce::SharedResourcePointer<OrvTypefaces> faces;
    const struct
    {
        const char* name;
        const char* style;
        Face face;
    } cases[] = {
        { "title", "Regular", Face::title },
        { "title", "Bold", Face::title },
        { "Title", "Regular", Face::medium },     // case counts
        { "regular", "Regular", Face::regular },
        { "medium", "Bold", Face::medium },
        { "medium ", "Regular", Face::medium },   // a trailing blank is no keyword
        { "medium ", "Bold", Face::semiBold },
        { "arial", "Bold", Face::semiBold },
        { "default", "Regular", Face::medium },
        { "anything", "Bold Italic", Face::semiBold },
        { "anything", "Italic Bold", Face::semiBold },
        { "anything", "Bolder", Face::medium },   // not the word itself
        { "anything", "SemiBold", Face::medium },
        { "anything", "bold", Face::medium },
    };
    // The rows trace two rules. The exact, case-sensitive names "title", "regular" and "medium"
    // pick their face whatever the style. Any other name picks semiBold only when the style holds
    // the whole word "Bold", and medium otherwise. So "Title" with "Regular" falls to medium, and
    // "medium " with a trailing blank is just another name: "Bold" gives semiBold.
    for (const auto& c : cases)
    {
        const juce::Font font (juce::FontOptions (c.name, c.style, 14.0f));
        const auto resolved = lookAndFeel.getTypefaceForFont (font);
        const auto expected = faceOf (*faces, c.face);
        // Stops the test at the first row that resolves to no face at all.
        ASSERT_NE (resolved, nullptr);
        // Faces are parsed once per process: the same objects whoever asks.
        EXPECT_EQ (resolved.get(), expected.get()) << "'" << c.name << "' / " << c.style;
    }
}

TEST (OrvFonts, GetOrvFontGivesTheRequestedHeightAndStyle)
{
    EditorFixture fixture;
    fixture.open(); // our look-and-feel is the default while an editor is open

    // The name "default" with no style flags must resolve to a body face at exactly the requested
    // height.
    const auto plain = getOrvFont (13.0f, 0, "default");
    EXPECT_FLOAT_EQ (plain.getHeightInPoints(), 13.0f);
    EXPECT_FALSE (plain.isBold());
    EXPECT_TRUE (plain.getTypefacePtr()->getName().startsWith ("Poppins"));

    const auto bold = getOrvFont (19.0f, juce::Font::bold, "default");
    EXPECT_TRUE (bold.isBold());
    // The bold request must switch to a different typeface object, not just set the bold flag on
    // the regular one.
    EXPECT_NE (bold.getTypefacePtr().get(), plain.getTypefacePtr().get());

    const auto title = getOrvFont (100.0f, juce::Font::bold, "title");
    EXPECT_EQ (title.getTypefacePtr()->getName(), "Jersey 10");
    const auto titleWidth = juce::GlyphArrangement::getStringWidth (title, "ORV-NIMBRA");
    // "arial" with the bold flag resolves to the semiBold body face, so the width gap below shows
    // the title face is really used for layout, not only reported by name.
    const auto poppinsWidth = juce::GlyphArrangement::getStringWidth (getOrvFont (100.0f, juce::Font::bold, "arial"), "ORV-NIMBRA");
    EXPECT_GT (titleWidth, 0.0f);
    EXPECT_GT (std::abs (titleWidth - poppinsWidth), 10.0f);
}

TEST (OrvLookAndFeel, LabelFontDependsOnWhereTheLabelSits)
{
    OrvLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::Component content, other;
    // Only the name matters here: content is a plain Component, yet the name "OrvSubComponent"
    // earns it the smaller label font.
    content.setName ("OrvSubComponent");
    other.setName ("SomethingElse");

    const struct
    {
        juce::Component* parent;
        float pointHeight;
    } cases[] = { { &slider, 15.0f }, { &content, 15.0f }, { &other, 17.0f }, { nullptr, 17.0f } };
    // The heights are 15 pt under a Slider or under a component named "OrvSubComponent", and 17 pt
    // under any other parent or none.
    for (const auto& c : cases)
    {
        juce::Label label;
        // addChildComponent attaches the label without making it visible; the null row checks a
        // label with no parent.
        if (c.parent != nullptr)
            c.parent->addChildComponent (label);
        EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeightInPoints(), c.pointHeight)
            << (c.parent != nullptr ? c.parent->getName() : juce::String ("no parent"));
        // Detaching before the label leaves scope keeps each row's parent free of labels from
        // earlier rows.
        if (c.parent != nullptr)
            c.parent->removeChildComponent (&label);
    }
}

TEST (OrvLookAndFeel, MenusAndColours)
{
    OrvLookAndFeel editor;
    OrvBrowserLookAndFeel browser;

    int width = 0, height = 0;
    for (bool separator : { false, true })
    {
        // width and height are out-parameters. The editor reports a height of 36 whether or not
        // the item is a separator.
        editor.getIdealPopupMenuItemSize ("Item", separator, -1, width, height);
        EXPECT_EQ (height, 36) << separator;
    }
    // The browser look-and-feel must give a separator a height other than 36, so the two classes
    // size menus differently.
    browser.getIdealPopupMenuItemSize ("Item", true, -1, width, height);
    EXPECT_NE (height, 36);
    EXPECT_FLOAT_EQ (editor.getPopupMenuFont().getHeightInPoints(), 21.0f);
    EXPECT_FLOAT_EQ (browser.getPopupMenuFont().getHeightInPoints(), 15.0f);

    juce::Component asking;
    // The asking component is a bare Component, so these colours come from the look-and-feel's own
    // defaults.
    EXPECT_EQ (editor.getTextColour (asking), juce::Colour (0xccbbbbbb));
    EXPECT_EQ (editor.getBackgroundColour (asking), juce::Colour (0x00121212));
    EXPECT_EQ (browser.getTextColour (asking), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (browser.getBackgroundColour (asking), juce::Colour (0xff424141));

    // findColour on the look-and-feel reads the table it fills at construction.
    EXPECT_EQ (editor.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff454545));
    EXPECT_EQ (editor.findColour (juce::ListBox::backgroundColourId), juce::Colour (0x00ff1212));
    EXPECT_EQ (editor.findColour (juce::ScrollBar::trackColourId), juce::Colour (0xff121212));
    // Theme ids nobody wrote yet read as opaque black.
    EXPECT_EQ (editor.findColour (OrvColourIds::accent2ColourId), juce::Colour (0xff000000));
}

TEST (OrvLookAndFeel, ValueLabelTakesTheThemeTextAtLowAlpha)
{
    OrvLookAndFeel lookAndFeel;
    // createSliderTextBox returns an owning raw pointer; the unique_ptr deletes the label when the
    // test ends.
    std::unique_ptr<juce::Label> before (lookAndFeel.createSliderTextBox());
    EXPECT_EQ (before->findColour (juce::Label::textColourId), juce::Colour (0x66000000));

    // Only the RGB part of the theme text colour is taken; the alpha byte is always 0x66. For
    // example, 0xff123456 becomes 0x66123456.
    lookAndFeel.setColour (OrvColourIds::textColourId, juce::Colour (0xff123456));
    std::unique_ptr<juce::Label> after (lookAndFeel.createSliderTextBox());
    EXPECT_EQ (after->findColour (juce::Label::textColourId), juce::Colour (0x66123456));
    EXPECT_EQ (before->findColour (juce::Label::textColourId), juce::Colour (0x66000000)); // read once, when made
    EXPECT_EQ (after->getJustificationType(), juce::Justification::centred);
    // The value box uses the same 17 pt height as a label with no special parent.
    EXPECT_FLOAT_EQ (after->getFont().getHeightInPoints(), 17.0f);
}
