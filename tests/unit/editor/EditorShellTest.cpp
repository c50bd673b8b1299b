#include "EditorTestSupport.h"

#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"

#include <gtest/gtest.h>

TEST (EditorShell, OpensAtTheStoredScaleWithinTheSizeLimits)
{
    const struct
    {
        const char* stored; // empty: no setting
        int width, height;
    } cases[] = {
        { "", 788, 600 },
        { "1.0", 1314, 1000 },
        { "0.05", 131, 100 },   // below the scale range
        { "10", 2000, 1522 },   // the window's limits, at the design's aspect ratio
        { "abc", 788, 600 },    // not a number: as if missing
        { "inf", 788, 600 },
    };
    for (const auto& c : cases)
    {
        EditorFixture fixture (c.stored);
        auto& editor = fixture.open();
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored;
        EXPECT_EQ (fixture.editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 1314, 1000));
        EXPECT_FLOAT_EQ (editor.getContent().getTransform().mat00, (float) c.width * OrvComponent::widthToScale) << c.stored;
    }
}

TEST (EditorShell, KeepsTheScaleOfTheLastSizeForTheNextOpening)
{
    EditorFixture fixture;
    fixture.open();
    EXPECT_FLOAT_EQ ((float) fixture.storedScale().getDoubleValue(), 788.0f * OrvComponent::widthToScale);

    // Reopening at the stored scale gives the same window, again and again.
    for (int i = 0; i < 3; ++i)
    {
        fixture.close();
        auto& again = fixture.open();
        EXPECT_EQ (again.getBounds(), juce::Rectangle<int> (0, 0, 788, 600));
    }

    fixture.editor->setSize (1000, 761);
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat00, 1000.0f / 1314.0f);
    EXPECT_FLOAT_EQ (fixture.editor->getContent().getTransform().mat11, 1000.0f / 1314.0f);
    fixture.close();

    // Closing writes the settings file, so a new processor (the host restarted) reopens alike.
    fixture.processor = std::make_unique<OrvCore>();
    auto& reopened = fixture.open();
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 761);
}

TEST (EditorShell, HostResizesKeepTheAspectRatioAndLimits)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_FLOAT_EQ ((float) constrainer->getFixedAspectRatio(), 1.314f);

    const struct
    {
        int askWidth, askHeight;
        int width, height;
    } cases[] = {
        { 1000, 500, 1000, 761 },
        { 2500, 900, 2000, 1522 },
        { 50, 50, 131, 100 },
    };
    for (const auto& c : cases)
    {
        auto bounds = juce::Rectangle<int> (c.askWidth, c.askHeight);
        constrainer->checkBounds (bounds, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_NEAR (bounds.getWidth(), c.width, 1) << c.askWidth << " x " << c.askHeight;
        EXPECT_NEAR (bounds.getHeight(), c.height, 1) << c.askWidth << " x " << c.askHeight;
    }
}

TEST (EditorShell, DrawsTheTitleInTheTitleFaceAndTheDefaultPalette)
{
    EditorFixture fixture ("1.0");
    auto& editor = fixture.open();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    writePng (image, "editor-shell-1.0.png");

    EXPECT_GT (countColours (image), 8);
    const juce::Colour text ((juce::uint32) orv::defaultColourTheme[1]);
    EXPECT_GT (countPixelsNear (image, { 830, 40, 484, 117 }, text.withAlpha (1.0f), 40), 500);
    // The bar along the top stays dark between the toolbar and the output meter; only the fine
    // grain laid over the whole window moves its pixels, by a few levels.
    EXPECT_EQ (countPixelsNear (image, { 620, 0, 470, 40 }, juce::Colour (0xff121212), 12), 470 * 40);
}

TEST (EditorShell, ManyEditorsOpenAndCloseInAnyOrder)
{
    auto titleFaceName = []
    {
        const auto face = getOrvFont (40.0f, juce::Font::bold, "title").getTypefacePtr();
        return face != nullptr ? face->getName() : juce::String();
    };

    EditorFixture first, second;
    first.open();
    EXPECT_TRUE (titleFaceName().containsIgnoreCase ("Jersey"));
    second.open();
    second.close(); // the newer one goes first

    EXPECT_TRUE (titleFaceName().containsIgnoreCase ("Jersey"));
    const auto image = first.editor->createComponentSnapshot (first.editor->getLocalBounds());
    EXPECT_GT (countColours (image), 4);

    for (int i = 0; i < 20; ++i)
    {
        second.open();
        second.close();
    }
    first.close();
    EXPECT_FALSE (titleFaceName().containsIgnoreCase ("Jersey")); // the framework's default is back
}

TEST (EditorShell, AWindowOffTheAspectRatioShowsTheWholeDesignCentredOnTheBackground)
{
    // Sizes a host may give without asking for our constraints, and two at the aspect ratio.
    const struct
    {
        int width, height;
        float scale; // the largest at which the whole design fits
    } cases[] = {
        { 1250, 760, 0.76f },  { 900, 1000, 900.0f / 1314.0f }, { 2000, 600, 0.6f }, { 300, 1500, 300.0f / 1314.0f },
        { 1314, 1000, 1.0f }, { 1000, 761, 1000.0f / 1314.0f },
    };
    EditorFixture fixture ("1.0");
    auto& editor = fixture.open();
    const auto background = editor.getOrvLookAndFeel().findColour (OrvColourIds::backgroundColourId);
    for (const auto& c : cases)
    {
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);
        editor.setSize (c.width, c.height);
        const auto transform = editor.getContent().getTransform();
        EXPECT_NEAR (transform.mat00, c.scale, 1.0e-6f) << where;
        EXPECT_FLOAT_EQ (transform.mat11, transform.mat00) << where;

        // The whole design, centred: every control of the layout inside the window, and the
        // margins on either side of the design equal.
        const auto window = editor.getLocalBounds().toFloat().expanded (0.5f);
        for (const auto& row : OrvSubComponent::layout())
            EXPECT_TRUE (window.contains (row.bounds().toFloat().transformedBy (transform))) << row.role << " at " << where;
        const auto design = juce::Rectangle<float> (1314.0f, 1000.0f).transformedBy (transform);
        EXPECT_NEAR (design.getX(), (float) c.width - design.getRight(), 1.0f) << where;
        EXPECT_NEAR (design.getY(), (float) c.height - design.getBottom(), 1.0f) << where;
        EXPECT_TRUE (design.getWidth() >= (float) c.width - 1.0f || design.getHeight() >= (float) c.height - 1.0f) << where;

        // What a later opening starts from is what shows now.
        EXPECT_NEAR ((float) fixture.storedScale().getDoubleValue(), c.scale, 1.0e-6f) << where;

        // Beside the design, the background colour: no band of anything else.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto shown = design.getSmallestIntegerContainer();
        juce::RectangleList<int> bands (editor.getLocalBounds());
        bands.subtract (shown);
        // The corner grip stays in the window's corner, whatever lies under it.
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                bands.subtract (child->getBounds());
        for (const auto& band : bands)
            EXPECT_EQ (countPixelsNear (image, band, background, 2), band.getWidth() * band.getHeight()) << band.toString() << " at " << where;
        if (c.width == 1250 || c.width == 900)
            writePng (image, "editor-shell-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
    }
}
