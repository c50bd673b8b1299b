// A host that sizes the plug-in's window as it likes, without asking the plug-in what it accepts:
// the whole design shows, centred, on the editor's background colour.
#include "HostFixture.h"
#include "HostedWindowSupport.h"

#include "support/MessagePump.h"
#include "support/ScaleSetting.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// The windows that embed the plug-in below the host's top level, outermost first: each covers its
// parent exactly (smaller windows below the plug-in's, such as a keyboard proxy, are its own business).
std::vector<::Window> embeddingChain (::Window topLevel)
{
    std::vector<::Window> chain;
    auto* d = x11test::display();
    auto window = topLevel;
    for (;;)
    {
        XWindowAttributes own {};
        XGetWindowAttributes (d, window, &own);
        ::Window root {}, parent {}, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return chain;
        ::Window same = 0;
        for (unsigned int i = 0; i < count && same == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.width == own.width && attributes.height == own.height)
                same = children[i];
        }
        if (children != nullptr)
            XFree (children);
        if (same == 0)
            return chain;
        chain.push_back (same);
        window = same;
    }
}

// Pixels of the region that stray from its commonest colour, and those that are black.
struct BandLook
{
    int other = 0;
    int black = 0;
    juce::Point<int> firstBlack { -1, -1 };
};

BandLook lookAtBand (const juce::Image& image, juce::Rectangle<int> region)
{
    BandLook look;
    region = region.getIntersection (image.getBounds());
    if (region.isEmpty())
        return look;
    std::map<juce::uint32, int> counts;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    const auto common = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            look.other += std::abs (p.getRed() - common.getRed()) > 3 || std::abs (p.getGreen() - common.getGreen()) > 3
                                  || std::abs (p.getBlue() - common.getBlue()) > 3
                              ? 1
                              : 0;
            if (p.getRed() < 6 && p.getGreen() < 6 && p.getBlue() < 6)
            {
                if (look.black++ == 0)
                    look.firstBlack = { x, y };
            }
        }
    return look;
}

} // namespace

TEST (HostedEditorVst3, AWindowSizedOffTheAspectRatioShowsTheWholeDesign)
{
    ScopedTempHome home;
    {
        auto first = loadPlugin (PluginKind::vst3);
        ASSERT_NE (first.instance, nullptr) << first.error;
    }
    storeScale (home.get(), "1.0");
    auto loaded = loadPlugin (PluginKind::vst3);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    x11test::keepForgivingErrorHandler();
    std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    const juce::Rectangle<int> title (830, 40, 484, 117);
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       const auto image = x11test::grab (*editor);
                                       return editor->getWidth() == 1314 && image.isValid() && lightPixels (image, title) > 100;
                                   },
                                   30000, pump));

    // The host's window stays as it was and only the window it embeds the plug-in in takes the
    // sizes: the plug-in is told of them as by a host that resizes the embedded window without
    // asking what the plug-in accepts (JUCE's own hosting asks, and would keep the aspect ratio).
    juce::Component* embedding = nullptr;
    for (auto* child : editor->getChildren())
        if (child->getBounds() == editor->getLocalBounds())
            embedding = child;
    ASSERT_NE (embedding, nullptr);
    const auto chain = embeddingChain (x11test::windowOf (*editor));
    ASSERT_GE (chain.size(), 1u);
    const struct
    {
        int width, height;
    } sizes[] = { { 1250, 760 }, { 900, 1000 } };
    for (const auto& size : sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        embedding->setBounds (0, 0, size.width, size.height);
        // The embedding component moves its X windows when it is ready to; a host moves them at
        // once, so do they here.
        for (auto window : chain)
            XResizeWindow (x11test::display(), window, (unsigned) size.width, (unsigned) size.height);
        XSync (x11test::display(), 0);

        const auto scale = juce::jmin ((float) size.width / 1314.0f, (float) size.height / 1000.0f);
        const auto design = juce::Rectangle<float> (1314.0f * scale, 1000.0f * scale)
                                .withCentre ({ (float) size.width * 0.5f, (float) size.height * 0.5f });
        const auto toWindow = [&] (juce::Rectangle<int> r)
        {
            return r.toFloat().transformedBy (juce::AffineTransform::scale (scale).translated (design.getX(), design.getY())).toNearestInt();
        };
        // The design's edge pixels may be shared with the margins: the margins are read a pixel in.
        juce::RectangleList<int> margins (juce::Rectangle<int> (size.width, size.height));
        margins.subtract (design.getSmallestIntegerContainer().expanded (1));
        // The corner grip stays in the window's corner.
        margins.subtract ({ size.width - 18, size.height - 18, 18, 18 });

        juce::Image image;
        const bool shown = x11test::waitFor ([&]
                                             {
                                                 image = x11test::grab (*editor, { 0, 0, size.width, size.height });
                                                 if (! image.isValid() || lightPixels (image, toWindow (title)) < 50)
                                                     return false;
                                                 for (const auto& m : margins)
                                                     if (const auto band = lookAtBand (image, m); band.other > 0 || band.black > 0)
                                                         return false;
                                                 return true;
                                             },
                                             20000, pump);
        writeScreenshot (image, "host-vst3-resized-" + where + ".png");
        juce::String seen;
        for (const auto& m : margins)
            seen << m.toString() << ": " << lookAtBand (image, m).other << " other, " << lookAtBand (image, m).black << " black from " << lookAtBand (image, m).firstBlack.toString() << "; ";
        ASSERT_TRUE (shown) << where << ", title " << lightPixels (image, toWindow (title)) << ", margins " << seen;

        // The whole design is there: the title at the top right and the graphic EQ's bottom row,
        // drawn rather than cut off or black.
        const auto eqBottom = toWindow ({ 20, 940, 1274, 40 });
        EXPECT_TRUE (juce::Rectangle<int> (size.width, size.height).contains (eqBottom)) << where;
        EXPECT_EQ (lookAtBand (image, eqBottom).black, 0) << where;
        EXPECT_GT (lookAtBand (image, eqBottom).other, eqBottom.getWidth()) << where;
    }

    editor.reset();
    pump (50);
    loaded.instance.reset();
    // The next opening starts at the scale the last size showed.
    EXPECT_NEAR (storedScale (home.get()).getDoubleValue(), 900.0 / 1314.0, 1.0e-4);
}
