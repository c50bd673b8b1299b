#include "HostFixture.h"
#include "HostedWindowSupport.h"

#include "support/BlockWatchdog.h"
#include "support/DelaySyncNotices.h"
#include "support/MessagePump.h"
#include "support/ScaleSetting.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace
{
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
    result.distinctColours = distinctColours (image);
    result.nearText = lightPixels (image, titleRegion);
    return result;
}

juce::Rectangle<int> titleRegionAt (float scale)
{
    return juce::Rectangle<float> (830.0f, 40.0f, 484.0f, 117.0f).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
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

    // A scale chosen in one session opens the next editor at that size. Opening stored none.
    ASSERT_TRUE (settingsFileBelow (home.get()).existsAsFile());
    EXPECT_EQ (storedScale (home.get()), juce::String());
    storeScale (home.get(), "1.0");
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


namespace
{
// Main-window places at the design size, for the grabs.
const juce::Rectangle<int> sizeKnobArea (30, 208, 115, 130);
const juce::Rectangle<int> outputMeterArea (1098, 8, 200, 24);
// Places that nothing on the window moves: the empty place of the graphic EQ and the dark bar
// along the top left of the title.
const juce::Rectangle<int> stillAreas[] = { { 40, 700, 880, 240 }, { 10, 4, 320, 30 } };

juce::Rectangle<int> scaled (juce::Rectangle<int> area, float scale)
{
    return area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
}

// Pixels in the accent colours of the default palette (blue to cyan).
int accentPixels (const juce::Image& image, juce::Rectangle<int> region)
{
    int n = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += p.getBlue() > 150 && p.getRed() < 120 ? 1 : 0;
        }
    return n;
}

bool regionsEqual (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    int n = 0;
    region = region.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// The plug-in loaded with `scale` stored: a first load installs the banks and the settings file,
// the scale goes into that file, and the second load is the one returned (or the first, failed).
LoadedPlugin loadAtScale (PluginKind kind, const juce::File& home, const juce::String& scale)
{
    {
        auto first = loadPlugin (kind);
        if (first.instance == nullptr)
            return first;
    }
    storeScale (home, scale);
    return loadPlugin (kind);
}

// A parameter by the name the host lists (both formats list the same names).
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

void processNoise (juce::AudioPluginInstance& instance, float gain, int blocks, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, gain * (random.nextFloat() * 2.0f - 1.0f));
        instance.processBlock (buffer, midi);
    }
}
} // namespace

TEST_P (HostedEditor, MainWindowAtThreeScalesAndWithTheGrainsDimmed)
{
    ScopedTempHome home;
    const auto format = kindName (GetParam()).toLowerCase();
    juce::Random random (5);
    for (const auto* scale : { "0.6", "1.0", "1.5" })
    {
        auto loaded = loadAtScale (GetParam(), home.get(), scale);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        // The factory preset "Default" it opens with has its grains in the mix; the host then
        // plays a sixteen-step melody on them.
        ASSERT_GT (hostedParameter (*loaded.instance, "Grain / Reverb Mix")->getValue(), 0.0f);
        hostedParameter (*loaded.instance, "Grain Sequence Length")->setValueNotifyingHost (1.0f);
        for (int step = 0; step < 16; ++step)
        {
            const auto semitones = (float) ((step * 7) % 25 - 12);
            hostedParameter (*loaded.instance, "Grain Tune " + juce::String (step))->setValueNotifyingHost ((semitones + 24.0f) / 48.0f);
        }
        loaded.instance->prepareToPlay (48000.0, 512);
        processNoise (*loaded.instance, 0.5f, 40, random);

        OpenEditor open (*loaded.instance);
        ASSERT_NE (open.editor, nullptr);
        const auto s = (float) juce::String (scale).getDoubleValue();
        const auto width = juce::roundToInt (1314.0f * s);
        ASSERT_TRUE (x11test::waitFor ([&] { return std::abs (open.editor->getWidth() - width) <= 1; }, 20000, pump)) << open.editor->getWidth();
        // Audio keeps coming while the picture settles, so the strip and the scope have a signal.
        const auto strip = scaled ({ 350, 56, 389, 86 }, s);
        juce::Image image;
        ASSERT_TRUE (x11test::waitFor ([&]
                                       {
                                           processNoise (*loaded.instance, 0.5f, 2, random);
                                           image = x11test::grab (*open.editor);
                                           return image.isValid() && look (image, titleRegionAt (s)).nearText > 50
                                                  && accentPixels (image, strip) > strip.getWidth();
                                       },
                                       120000, pump));
        writeScreenshot (image, "main-" + format + "-" + scale + ".png");
        EXPECT_GT (look (image, titleRegionAt (s)).distinctColours, 30) << scale;

        if (juce::String (scale) == "1.0")
        {
            // No grains in the mix: the grain section dims.
            hostedParameter (*loaded.instance, "Grain / Reverb Mix")->setValueNotifyingHost (0.0f);
            hostedParameter (*loaded.instance, "Grain Input")->setValueNotifyingHost (0.0f);
            juce::Image dimmed;
            const auto bar = juce::Rectangle<int> (30, 362, 1078, 26);
            const auto before = image;
            ASSERT_TRUE (x11test::waitFor ([&]
                                           {
                                               dimmed = x11test::grab (*open.editor);
                                               // A whole picture (the title is there), with the bar and
                                               // the G-SIZE knob faded.
                                               return dimmed.isValid() && look (dimmed, titleRegionAt (1.0f)).nearText > 50
                                                      && differingPixels (before, dimmed, bar) > 1000
                                                      && differingPixels (before, dimmed, { 30, 400, 82, 104 }) > 500;
                                           },
                                           20000, pump));
            writeScreenshot (dimmed, "main-" + format + "-dimmed.png");
        }
    }
}

TEST_P (HostedEditor, SizeFollowsADragAndHostAutomationOnlyChangesTheKnob)
{
    ScopedTempHome home;
    auto loaded = loadAtScale (GetParam(), home.get(), "1.0");
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto* size = hostedParameter (*loaded.instance, "Size");
    ASSERT_NE (size, nullptr);
    // Nothing moves on its own: grains out of the mix, no audio.
    hostedParameter (*loaded.instance, "Grain / Reverb Mix")->setValueNotifyingHost (0.0f);
    size->setValueNotifyingHost (0.0f);

    OpenEditor open (*loaded.instance);
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (x11test::waitFor ([&] { return open.editor->getWidth() == 1314; }, 20000, pump));
    open.waitForPicture (titleRegionAt (1.0f), 20000);
    // Settled: two grabs a moment apart agree where nothing moves.
    juce::Image settled;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       const auto first = x11test::grab (*open.editor);
                                       pump (200);
                                       settled = x11test::grab (*open.editor);
                                       return settled.isValid() && first.isValid() && look (settled, titleRegionAt (1.0f)).nearText > 50
                                              && regionsEqual (first, settled, stillAreas[0]) && regionsEqual (first, settled, stillAreas[1])
                                              && regionsEqual (first, settled, sizeKnobArea);
                                   },
                                   20000, pump));

    // Host automation from 0 to 1.
    size->setValueNotifyingHost (1.0f);
    juce::Image after;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       after = x11test::grab (*open.editor);
                                       return after.isValid() && differingPixels (settled, after, sizeKnobArea) > 200;
                                   },
                                   20000, pump));
    for (const auto& still : stillAreas)
        EXPECT_TRUE (regionsEqual (settled, after, still)) << still.toString();

    // A drag upwards on the knob, with the real pointer.
    size->setValueNotifyingHost (0.2f);
    pump (200);
    const auto origin = x11test::screenOrigin (*open.editor);
    const auto centre = origin + sizeKnobArea.getCentre();
    x11test::drag (centre, centre - juce::Point<int> (0, 60), pump);
    ASSERT_TRUE (x11test::waitFor ([&] { return size->getValue() > 0.25f; }, 20000, pump)) << size->getValue();
}

TEST_P (HostedEditor, OutputMeterMovesWhileTheHostPlays)
{
    ScopedTempHome home;
    auto loaded = loadAtScale (GetParam(), home.get(), "1.0");
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    loaded.instance->prepareToPlay (48000.0, 512);
    OpenEditor open (*loaded.instance);
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (x11test::waitFor ([&] { return open.editor->getWidth() == 1314; }, 20000, pump));
    const auto first = open.waitForPicture (titleRegionAt (1.0f), 20000);

    juce::Random random (9);
    juce::Image later;
    float gain = 0.9f;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       processNoise (*loaded.instance, gain, 4, random);
                                       gain = gain > 0.5f ? 0.2f : 0.9f;
                                       later = x11test::grab (*open.editor);
                                       return later.isValid() && differingPixels (first, later, outputMeterArea) > 20;
                                   },
                                   20000, pump));
}

namespace
{
// The hosted editor at scale 1.0 over a fresh home that holds the factory banks.
struct HostedAtDesignSize
{
    explicit HostedAtDesignSize (PluginKind kind)
    {
        loaded = loadAtScale (kind, home.get(), "1.0");
    }

    bool openAndWait()
    {
        if (loaded.instance == nullptr)
            return false;
        open = std::make_unique<OpenEditor> (*loaded.instance);
        return open->editor != nullptr
               && x11test::waitFor ([this] { return open->editor->getWidth() == 1314; }, 20000, pump)
               && open->waitForPicture (titleRegionAt (1.0f)).isValid();
    }

    juce::Point<int> onScreen (juce::Point<int> design) const { return x11test::screenOrigin (*open->editor) + design; }

    void click (juce::Point<int> design, int times = 1)
    {
        x11test::movePointer (onScreen (design));
        pump (60);
        for (int i = 0; i < times; ++i)
        {
            x11test::button (true);
            pump (20);
            x11test::button (false);
            pump (20);
        }
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* p : loaded.instance->getParameters())
            v.push_back (p->getValue());
        return v;
    }

    ScopedTempHome home;
    LoadedPlugin loaded;
    std::unique_ptr<OpenEditor> open;
};

// The host's parameter that switches an EQ band on ("Eq00" ... "Eq04" and "On" in its name).
juce::AudioProcessorParameter* bandOnParameter (juce::AudioPluginInstance& instance, int band)
{
    const auto prefix = "Eq" + juce::String (band).paddedLeft ('0', 2);
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (64);
        if (name.startsWith (prefix) && name.endsWith ("On"))
            return p;
    }
    return nullptr;
}
} // namespace

TEST (HostedEditorVst3, ADoubleClickOnTheCurveSwitchesTheFirstUnusedBandOn)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    juce::AudioProcessorParameter* firstUnused = nullptr;
    for (int band = 0; band < 5 && firstUnused == nullptr; ++band)
        if (auto* on = bandOnParameter (*hosted.loaded.instance, band); on != nullptr && on->getValue() < 0.5f)
            firstUnused = on;
    ASSERT_NE (firstUnused, nullptr);
    ASSERT_TRUE (hosted.openAndWait());

    hosted.click ({ 657, 760 }, 2);
    EXPECT_TRUE (x11test::waitFor ([&] { return firstUnused->getValue() > 0.5f; }, 20000, pump)) << firstUnused->getName (64);
}

TEST (HostedEditorVst3, TheNextArrowLoadsTheNextPresetAndANameClickOpensTheMenu)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    ASSERT_TRUE (hosted.openAndWait());
    const juce::Rectangle<int> name (60, 8, 360, 28);
    const auto before = x11test::grab (*hosted.open->editor);
    const auto valuesBefore = hosted.values();

    hosted.click ({ 440, 21 });
    juce::Image after;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       after = x11test::grab (*hosted.open->editor);
                                       return after.isValid() && differingPixels (before, after, name) > 50;
                                   },
                                   20000, pump));
    EXPECT_NE (hosted.values(), valuesBefore); // the next preset's values reached the host

    // A click on the name opens the preset menu below the bar, a window of its own.
    const auto origin = x11test::screenOrigin (*hosted.open->editor);
    const juce::Rectangle<int> below (origin.x + 30, origin.y + 40, 420, 300);
    const auto screenBefore = x11test::grabScreen (below);
    hosted.click ({ 240, 21 });
    juce::Image menu;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       menu = x11test::grabScreen (below);
                                       return menu.isValid() && differingPixels (screenBefore, menu, menu.getBounds()) > 5000;
                                   },
                                   20000, pump));
    writeScreenshot (menu, "preset-menu.png");
    x11test::key (XK_Escape);
    pump (200);
}

TEST (HostedEditorVst3, TheBrowserOpensFromTheToolbarAndADoubleClickedRowLoadsAndCloses)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    ASSERT_TRUE (hosted.openAndWait());
    const auto valuesBefore = hosted.values();
    const auto mainWindow = x11test::grab (*hosted.open->editor);
    const juce::Rectangle<int> knobs (30, 170, 560, 420); // the reverb and grain sections

    // The browser covers the window; its list fills as the presets are read.
    hosted.click ({ 479, 22 });
    const juce::Rectangle<int> list (680, 80, 400, 320);
    juce::Image browser;
    const bool shown = x11test::waitFor ([&]
                                         {
                                             browser = x11test::grab (*hosted.open->editor);
                                             return browser.isValid() && differingPixels (mainWindow, browser, knobs) > 20000
                                                    && look (browser, list).nearText > 300;
                                         },
                                         20000, pump);
    writeScreenshot (browser, "browser-hosted-vst3.png");
    ASSERT_TRUE (shown) << differingPixels (mainWindow, browser, knobs) << " " << look (browser, list).nearText;

    // A row well below the first ("Default", the preset playing now).
    hosted.click ({ 735, 226 }, 2);
    juce::Image after;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       after = x11test::grab (*hosted.open->editor);
                                       return after.isValid() && differingPixels (browser, after, knobs) > 20000
                                              && look (after, titleRegionAt (1.0f)).nearText > 50;
                                   },
                                   20000, pump));
    EXPECT_NE (hosted.values(), valuesBefore);
}

namespace
{
// The delay-network setting as the hosted plug-in's state holds it: JUCE's VST3 hosting keeps the
// component's state base64-encoded inside its own document.
std::string hostedReverbSetting (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (outer == nullptr)
        return {};
    const auto* component = outer->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText());
    const std::string text (static_cast<const char*> (inner.getData()), inner.getSize());
    const auto start = text.find ("<customreverbsettings");
    if (start == std::string::npos)
        return {};
    const auto end = text.find ("customreverbsettings", start + 21);
    return text.substr (start, end == std::string::npos ? std::string::npos : end - start);
}

// Opens the delay-network editor with its icon beside the setting list and waits until it covers
// the main window's sliders; returns what the window shows then, or a null image when it never did.
juce::Image openDelayNetworkEditor (HostedAtDesignSize& hosted)
{
    const auto mainWindow = x11test::grab (*hosted.open->editor);
    const juce::Rectangle<int> sliders (20, 170, 700, 320);
    hosted.click ({ 293, 77 });
    juce::Image shown;
    const auto opened = x11test::waitFor ([&]
                                          {
                                              shown = x11test::grab (*hosted.open->editor);
                                              return shown.isValid() && differingPixels (mainWindow, shown, sliders) > 20000;
                                          },
                                          20000, pump);
    return opened ? shown : juce::Image();
}
} // namespace

TEST (HostedEditorVst3, TheDelayNetworkEditorAppliesADraggedDelayToTheRunningReverb)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    ASSERT_TRUE (hosted.openAndWait());
    const auto before = hostedReverbSetting (*hosted.loaded.instance);
    ASSERT_FALSE (before.empty());

    // Its icon beside the setting list opens the editor over the window.
    const auto shown = openDelayNetworkEditor (hosted);
    ASSERT_TRUE (shown.isValid());
    writeScreenshot (shown, "network-editor-hosted-vst3.png");

    // The first delay of the first row, dragged upwards, then APPLY.
    const auto from = hosted.onScreen ({ 60, 240 });
    x11test::drag (from, from - juce::Point<int> (0, 50), pump);
    EXPECT_EQ (hostedReverbSetting (*hosted.loaded.instance), before); // not applied yet
    hosted.click ({ 1210, 129 });
    EXPECT_TRUE (x11test::waitFor ([&] { return hostedReverbSetting (*hosted.loaded.instance) != before; }, 20000, pump));
}

namespace
{
// One value of the hosted delay-network setting, by its attribute name ("delay00", "output101").
double settingValue (const std::string& setting, const std::string& name)
{
    const auto at = setting.find (" " + name + "=\"");
    if (at == std::string::npos)
        return std::nan ("");
    return std::stod (setting.substr (at + name.size() + 3));
}
} // namespace

TEST (HostedEditorVst3, TheDelayNetworkSlidersMoveWithTheDragFromWhereTheyArePressed)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    ASSERT_TRUE (hosted.openAndWait());
    const auto before = hostedReverbSetting (*hosted.loaded.instance);
    ASSERT_FALSE (before.empty());
    // A first-output gain with room above it for the drag.
    int gain = 0;
    while (gain < 7 && settingValue (before, "output1" + juce::String (gain).paddedLeft ('0', 2).toStdString()) > 0.8)
        ++gain;
    const auto gainName = "output1" + juce::String (gain).paddedLeft ('0', 2).toStdString();
    ASSERT_TRUE (openDelayNetworkEditor (hosted).isValid());

    // The panel lies 44 px below the window's top. Presses without a move: on the top end of the
    // second delay and on the bottom end of the third input gain.
    hosted.click ({ 150, 44 + 128 + 3 });
    hosted.click ({ 240, 44 + 18 + 77 });
    // 20 px drags upwards from the middles of the first delay and of the gain.
    const auto dragUp = [&] (juce::Point<int> centre)
    {
        const auto from = hosted.onScreen (centre);
        x11test::drag (from, from - juce::Point<int> (0, 20), pump);
    };
    dragUp ({ 60, 44 + 128 + 55 });
    dragUp ({ 60 + 90 * gain, 44 + 508 + 40 });
    hosted.click ({ 1210, 129 }); // APPLY
    std::string after;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       after = hostedReverbSetting (*hosted.loaded.instance);
                                       return after != before;
                                   },
                                   20000, pump));

    EXPECT_EQ (settingValue (after, "delay01"), settingValue (before, "delay01"));
    EXPECT_EQ (settingValue (after, "input02"), settingValue (before, "input02"));
    // A delay travels its range (3 to 4000, skewed by 0.6) in 1100 px, ten times its height; a
    // gain its range of 2 in 250 px.
    const auto delay = settingValue (before, "delay00");
    const auto proportion = std::pow ((delay - 3.0) / 3997.0, 0.6) + 20.0 / 1100.0;
    EXPECT_NEAR (settingValue (after, "delay00"), 3.0 + 3997.0 * std::pow (proportion, 1.0 / 0.6), 1.0) << delay;
    EXPECT_NEAR (settingValue (after, gainName), settingValue (before, gainName) + 2.0 * 20.0 / 250.0, 0.0002) << gainName;
}

TEST_P (HostedEditor, AClickOnTheEqButtonsAtScaleOneReachesThem)
{
    HostedAtDesignSize hosted (GetParam());
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    auto* eqBypass = hostedParameter (*hosted.loaded.instance, "Eq Bypass");
    ASSERT_NE (eqBypass, nullptr);
    ASSERT_LT (eqBypass->getValue(), 0.5f);
    ASSERT_TRUE (hosted.openAndWait());

    const juce::Rectangle<int> bypass (957, 664, 162, 31), lock (1119, 664, 162, 31);
    hosted.click (bypass.getCentre());
    EXPECT_TRUE (x11test::waitFor ([&] { return eqBypass->getValue() > 0.5f; }, 20000, pump));
    hosted.click (bypass.getCentre());
    EXPECT_TRUE (x11test::waitFor ([&] { return eqBypass->getValue() < 0.5f; }, 20000, pump));

    // LOCK shows its new state when clicked.
    const auto before = x11test::grab (*hosted.open->editor);
    hosted.click (lock.getCentre());
    juce::Image after;
    EXPECT_TRUE (x11test::waitFor ([&]
                                   {
                                       after = x11test::grab (*hosted.open->editor);
                                       return after.isValid() && differingPixels (before, after, lock) > 100;
                                   },
                                   20000, pump));
    writeScreenshot (after, "eq-buttons-" + kindName (GetParam()).toLowerCase() + "-1.0.png");
}

namespace
{
// Picks of the list's text where the browser shows rows at scale 1.0 with its opening scale.
const juce::Rectangle<int> browserList (680, 80, 400, 320);

// The hosted plug-in's chunk with the program name "Default" changed to another of the same
// length in the plug-in's own state, which JUCE's VST3 hosting keeps base64-encoded inside its
// document (the lengths the state's wrappers record stay right); empty when there is no such name.
juce::MemoryBlock withProgramName (const juce::MemoryBlock& state, const juce::String& sevenLetters)
{
    auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || sevenLetters.length() != 7)
        return {};
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText());
    std::string bytes (static_cast<const char*> (inner.getData()), inner.getSize());
    const std::string from = "programname=\"Default\"";
    const auto at = bytes.find (from);
    if (at == std::string::npos)
        return {};
    bytes.replace (at, from.size(), "programname=\"" + sevenLetters.toStdString() + "\"");
    component->deleteAllTextElements();
    component->addTextElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}
} // namespace

// A project reopened over a presets folder that holds a pipe, a link to a device, a huge file and
// a link to the root folder under preset names: the browser lists the real presets, saving
// renames nothing to the project's program name, and closing the editor holds nothing up.
TEST (HostedEditorVst3, AReopenedProjectOverAHostilePresetsFolderRenamesNothingAndClosesAtOnce)
{
    HostedAtDesignSize hosted (PluginKind::vst3);
    ASSERT_NE (hosted.loaded.instance, nullptr) << hosted.loaded.error;
    const auto presets = hosted.home.presetsFolder();
    const auto defaultPreset = presets.getChildFile ("Default.orvnimbra");
    ASSERT_TRUE (defaultPreset.existsAsFile());
    juce::MemoryBlock defaultBytes;
    defaultPreset.loadFileAsData (defaultBytes);

    ASSERT_EQ (::mkfifo (presets.getChildFile ("Pipe.orvnimbra").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presets.getChildFile ("Zero.orvnimbra"), true));
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (presets.getChildFile ("Everything"), true));
    {
        juce::FileOutputStream huge (presets.getChildFile ("Huge.orvnimbra"));
        ASSERT_TRUE (huge.openedOk());
        huge.writeRepeatedByte (' ', 50 * 1024 * 1024);
    }

    // The project's chunk: the sound of another instance under another program name.
    juce::MemoryBlock chunk;
    {
        auto other = loadPlugin (PluginKind::vst3);
        ASSERT_NE (other.instance, nullptr) << other.error;
        other.instance->getStateInformation (chunk);
    }
    chunk = withProgramName (chunk, "Big Hal");
    ASSERT_FALSE (chunk.isEmpty());
    hosted.loaded.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());

    const BlockWatchdog watchdog ("the hosted editor over a pipe, a device, a huge file and a link to the root", 120000);
    ASSERT_TRUE (hosted.openAndWait());
    const auto mainWindow = x11test::grab (*hosted.open->editor);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    hosted.click ({ 479, 22 });
    juce::Image browser;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       browser = x11test::grab (*hosted.open->editor);
                                       return browser.isValid() && look (browser, browserList).nearText > 300;
                                   },
                                   20000, pump));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
    writeScreenshot (browser, "browser-hostile-folder-vst3.png");

    // Where the browser's save icon sits once a row is picked: nothing is picked, nothing renamed.
    hosted.click ({ 551, 22 });
    pump (300);
    EXPECT_FALSE (presets.getChildFile ("Big Hal.orvnimbra").exists());
    juce::MemoryBlock after;
    ASSERT_TRUE (defaultPreset.loadFileAsData (after));
    EXPECT_EQ (after, defaultBytes);

    const auto closing = juce::Time::getMillisecondCounterHiRes();
    hosted.open.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);

namespace
{
// What the host hears through JUCE's VST3 hosting: parameter info changed, which it is told when the
// plug-in restarts the component's values or titles.
struct ParameterInfoNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++count;
    }

    std::atomic<int> count { 0 };
};

// The host's automation runs in a block on a thread of its own.
class Vst3DelaySyncHost final : public orvtest::DelaySyncNoticeHost
{
public:
    Vst3DelaySyncHost() : hosted (PluginKind::vst3)
    {
        if (instance() == nullptr)
            return;

        sync = hostedParameter (*instance(), "Delay Sync");
        delay = hostedParameter (*instance(), "Delay");
        instance()->prepareToPlay (48000.0, 512);
        instance()->addListener (&told);
    }

    ~Vst3DelaySyncHost() override
    {
        if (instance() == nullptr)
            return;

        hosted.open.reset();
        instance()->removeListener (&told);
        instance()->releaseResources();
    }

    juce::AudioPluginInstance* instance() const { return hosted.loaded.instance.get(); }

    void setDelay (double normalised) override { delay->setValueNotifyingHost ((float) normalised); }
    void takeState() override { instance()->getStateInformation (state); }
    void restoreState() override { instance()->setStateInformation (state.getData(), (int) state.getSize()); }

    void automateSync (bool on) override
    {
        std::thread audioThread ([&]
                                 {
                                     sync->setValue (on ? 1.0f : 0.0f);
                                     juce::AudioBuffer<float> block (juce::jmax (2, instance()->getTotalNumInputChannels(),
                                                                                 instance()->getTotalNumOutputChannels()),
                                                                     512);
                                     block.clear();
                                     juce::MidiBuffer midi;
                                     instance()->processBlock (block, midi);
                                 });
        audioThread.join();
    }

    bool openEditor() override { return hosted.openAndWait(); }
    void clickSyncButton() override { hosted.click ({ orvtest::kSyncButtonX, orvtest::kSyncButtonY }); }
    int notices() override { return told.count.load(); }
    std::string delayText() override { return delay->getCurrentValueAsText().toStdString(); }
    void pump (int milliseconds) override { ::pump (milliseconds); }

    HostedAtDesignSize hosted;
    juce::AudioProcessorParameter* sync = nullptr;
    juce::AudioProcessorParameter* delay = nullptr;
    ParameterInfoNotices told;
    juce::MemoryBlock state;
};
} // namespace

// "Delay Sync" flipped by the host's automation, a restore and the editor's button: the host hears
// once for each flip but the restore's that the parameters changed, and reads Delay's text anew.
TEST (HostedEditorVst3, EachFlipOfDelaySyncTellsTheHostThatTheDelaysTextsChanged)
{
    Vst3DelaySyncHost host;
    ASSERT_NE (host.instance(), nullptr) << host.hosted.loaded.error;
    ASSERT_NE (host.sync, nullptr);
    ASSERT_NE (host.delay, nullptr);
    host.walkTheDelaySyncNotices();
}
