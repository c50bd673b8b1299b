#include "HostFixture.h"

#include "support/MessagePump.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

namespace
{
void pump (int ms)
{
    x11test::keepForgivingErrorHandler();
    pumpMessages (ms);
    x11test::keepForgivingErrorHandler();
}

struct Pixels
{
    int distinctColours = 0;
    int nearText = 0;
};

// How many distinct colours the window shows, and how many pixels of a region come close to the
// default palette's text colour (the title is drawn in it).
Pixels look (const juce::Image& image, juce::Rectangle<int> titleRegion)
{
    Pixels result;
    if (! image.isValid())
        return result;
    juce::Array<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (seen.size() < 64)
                seen.addIfNotAlreadyThere (image.getPixelAt (x, y).getARGB());
    result.distinctColours = seen.size();

    const auto region = titleRegion.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() > 140 && std::abs (p.getRed() - p.getBlue()) < 30 && std::abs (p.getRed() - p.getGreen()) < 30)
                ++result.nearText;
        }
    return result;
}

juce::Rectangle<int> titleRegionAt (float scale)
{
    return juce::Rectangle<float> (830.0f, 40.0f, 484.0f, 117.0f).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
}

void writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (ORV_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// The plug-in's editor in a top-level window of its own, as a host shows it.
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& instance)
    {
        x11test::keepForgivingErrorHandler();
        editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    // As a host closes an editor: the plug-in's view goes first (its window is a child of ours),
    // then our window.
    ~OpenEditor()
    {
        editor.reset();
        pump (20);
    }

    // Waits until the window shows the drawn editor at the given size.
    juce::Image waitForPicture (juce::Rectangle<int> title, int timeoutMs = 30000)
    {
        juce::Image image;
        x11test::waitFor ([&]
                          {
                              image = x11test::grab (*editor);
                              const auto seen = look (image, title);
                              return seen.distinctColours > 8 && seen.nearText > 50;
                          },
                          timeoutMs, pump);
        return image;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

class HostedEditor : public PluginKindTest
{
};

TEST_P (HostedEditor, OpensAtTheStoredScaleAndDrawsTheTitle)
{
    ScopedTempHome home;
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    ASSERT_TRUE (loaded.instance->hasEditor());

    {
        OpenEditor open (*loaded.instance);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_TRUE (x11test::waitFor ([&] { return open.editor->getWidth() == 788 && open.editor->getHeight() == 600; }, 20000, pump))
            << open.editor->getWidth() << " x " << open.editor->getHeight();
        const auto image = open.waitForPicture (titleRegionAt (0.6f));
        writeScreenshot (image, "host-" + kindName (GetParam()).toLowerCase() + "-scale-0.6.png");
        const auto seen = look (image, titleRegionAt (0.6f));
        EXPECT_GT (seen.distinctColours, 8);
        EXPECT_GT (seen.nearText, 50);
    }

    // A scale chosen in one session opens the next editor at that size.
    const auto settings = home.get().getChildFile (".config/BilmAudioLine/ORV-Nimbra.xml");
    ASSERT_TRUE (settings.existsAsFile());
    {
        auto xml = juce::XmlDocument::parse (settings);
        ASSERT_NE (xml, nullptr);
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "scale")
                value->setAttribute ("val", "1.0");
        xml->writeTo (settings);
    }
    auto again = loadPlugin (GetParam());
    ASSERT_NE (again.instance, nullptr) << again.error;
    OpenEditor open (*again.instance);
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (x11test::waitFor ([&] { return open.editor->getWidth() == 1314; }, 20000, pump)) << open.editor->getWidth();
    EXPECT_EQ (open.editor->getHeight(), 1000);
    const auto image = open.waitForPicture (titleRegionAt (1.0f));
    writeScreenshot (image, "host-" + kindName (GetParam()).toLowerCase() + "-scale-1.0.png");
    EXPECT_GT (look (image, titleRegionAt (1.0f)).nearText, 100);
}

TEST_P (HostedEditor, ResizesAtTheDesignAspectRatio)
{
    ScopedTempHome home;
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    OpenEditor open (*loaded.instance);
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (x11test::waitFor ([&] { return open.editor->getWidth() == 788; }, 20000, pump));
    open.waitForPicture (titleRegionAt (0.6f));

    if (GetParam() == PluginKind::vst3)
    {
        // The host asks for a size taller than the design's; the plug-in's constraints keep the
        // width and bring the height to the aspect ratio.
        open.editor->setSize (1000, 900);
    }
    else
    {
        // VST2 hosts do not resize plug-in windows: the user drags the editor's corner, and the
        // plug-in tells the host its new size.
        const auto origin = x11test::screenOrigin (*open.editor);
        const auto corner = origin + juce::Point<int> (788 - 6, 600 - 6);
        x11test::drag (corner, corner + juce::Point<int> (212, 161), pump);
    }
    ASSERT_TRUE (x11test::waitFor ([&] { return std::abs (open.editor->getWidth() - 1000) <= 2; }, 20000, pump))
        << open.editor->getWidth() << " x " << open.editor->getHeight();
    EXPECT_NEAR ((double) open.editor->getHeight(), open.editor->getWidth() / 1.314, 2.0);
    const auto image = open.waitForPicture (titleRegionAt (open.editor->getWidth() / 1314.0f));
    writeScreenshot (image, "host-" + kindName (GetParam()).toLowerCase() + "-resized-1000.png");
    EXPECT_GT (look (image, titleRegionAt (open.editor->getWidth() / 1314.0f)).nearText, 50);
}

TEST_P (HostedEditor, ClosesAndReopensManyTimes)
{
    ScopedTempHome home;
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    loaded.instance->prepareToPlay (48000.0, 512);
    for (int i = 0; i < 20; ++i)
    {
        OpenEditor open (*loaded.instance);
        ASSERT_NE (open.editor, nullptr) << i;
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        loaded.instance->processBlock (buffer, midi);
        ASSERT_TRUE (x11test::waitFor ([&] { return x11test::grab (*open.editor).isValid(); }, 20000, pump)) << i;
    }
    OpenEditor last (*loaded.instance);
    EXPECT_GT (look (last.waitForPicture (titleRegionAt (0.6f)), titleRegionAt (0.6f)).nearText, 50);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
