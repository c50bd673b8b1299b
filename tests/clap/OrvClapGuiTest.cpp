// The CLAP editor as a host shows it: embedded in a plain X11 window of the host's, on the host's
// main thread, with the host's timer and (where offered) its file descriptor watch running JUCE's
// event loop. Pictures for people go to ORV_SCREENSHOT_DIR; the tests assert on sizes and on
// pixel regions.

#include "tests/support/DelaySyncNotices.h"
#include "tests/support/EditorFitDriver.h"
#include "tests/support/EditorTeardownDriver.h"
#include "tests/support/EmbeddedEditorDriver.h"
#include "tests/support/HostXErrorDriver.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/ThreadWakeUps.h"
#include "tests/clap/ClapTestSupport.h"

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr double kAspect = 1.314;

struct Rect
{
    int x, y, w, h;
};

// The title's place in the design (1314 x 1000), at the window's scale.
Rect titleRegionAt (double scale)
{
    return { (int) std::lround (830 * scale), (int) std::lround (40 * scale), (int) std::lround (484 * scale),
             (int) std::lround (117 * scale) };
}

struct Look
{
    int distinctColours = 0;
    int lightGrey = 0;
};

// How many colours the window shows, and how many pixels of the title's region are light grey.
Look look (const X11Grab& image, Rect title)
{
    Look result;

    if (! image.isValid())
        return result;

    const auto rgbAt = [&] (int x, int y) { return image.at (x, y); };
    result.distinctColours = pixelcount::distinctColours (image.width, image.height, rgbAt);
    result.lightGrey = pixelcount::lightGreyPixels (image.width, image.height, title.x, title.y, title.w, title.h, rgbAt);
    return result;
}

void writeScreenshot (const X11Grab& image, const std::string& name)
{
    const fs::path folder (ORV_SCREENSHOT_DIR);
    fs::create_directories (folder);
    EXPECT_TRUE (image.writePng ((folder / name).string())) << name;
}

// One plug-in instance of a host with a window: the host's main loop and the plug-in's editor.
struct HostedClapEditor
{
    explicit HostedClapEditor (bool withFdSupport = true, const ClapModule& module = testModule())
    {
        host.offerFdSupport = withFdSupport;
        instance = std::make_unique<ClapInstance> (host, module);
        plugin = instance->plugin;

        if (plugin != nullptr)
            gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

        // The host follows the editor's own resizing, as a DAW sizes the window around a plug-in.
        host.onResizeRequest = [this] (uint32_t width, uint32_t height)
        {
            if (window == nullptr)
                return false;

            window->resize ((int) width, (int) height);
            return true;
        };
    }

    ~HostedClapEditor()
    {
        close();
        instance.reset();
    }

    // What a host's main loop does: serve the plug-in's descriptors (or wait a little), run its
    // timers and read the window's own events.
    void pump (int milliseconds)
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            if (host.offerFdSupport && ! host.fds.empty())
                                host.serviceFds (plugin, 4);
                            else
                                std::this_thread::sleep_for (std::chrono::milliseconds (4));

                            host.runMainThreadWork (plugin);

                            if (window != nullptr)
                                window->drainEvents();
                        });
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pump (ms); });
    }

    // create, get_size, a host window of that size (under a bar of the host's own, where asked),
    // set_parent, show: as a host opens an editor.
    bool open (int barHeight = 0)
    {
        if (gui == nullptr || ! gui->create (plugin, CLAP_WINDOW_API_X11, false))
            return false;

        uint32_t width = 0, height = 0;

        if (! gui->get_size (plugin, &width, &height))
            return false;

        window = std::make_unique<X11HostWindow> ((int) width, (int) height, "ORV-Nimbra (CLAP)", barHeight);

        if (! window->isOpen())
            return false;

        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window->id();
        return gui->set_parent (plugin, &parent) && gui->show (plugin);
    }

    void close()
    {
        if (gui != nullptr && window != nullptr)
        {
            gui->hide (plugin);
            gui->destroy (plugin);
        }

        window.reset();
    }

    std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE (gui->get_size (plugin, &width, &height));
        return { width, height };
    }

    // Waits until the host window shows the drawn editor at its current size.
    X11Grab waitForPicture (double scale, int timeoutMs = 15000)
    {
        X11Grab image;
        waitFor ([&]
                 {
                     image = window->grab();
                     const auto seen = look (image, titleRegionAt (scale));
                     return seen.distinctColours > 8 && seen.lightGrey > 50;
                 },
                 timeoutMs);
        return image;
    }

    ClapHost host;
    std::unique_ptr<ClapInstance> instance;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    std::unique_ptr<X11HostWindow> window;
};
} // namespace

//==============================================================================
TEST (OrvClapGui, OffersEmbeddedX11WindowsOnly)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);

    EXPECT_TRUE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_WIN32, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (hosted.gui->get_preferred_api (hosted.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    EXPECT_FALSE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, true));
}

// A host that never offers its timer hears that embedded X11 windows are supported (some hosts
// ask before they offer anything), but no editor is made: create fails and leaves nothing behind,
// so the host shows its own window for the parameters.
TEST (OrvClapGui, CreateFailsCleanlyWhenTheHostNeverOffersATimer)
{
    FreshHome home;
    ClapHost host (false);
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false)) << attempt;
        uint32_t width = 0, height = 0;
        EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = 1;
        EXPECT_FALSE (gui->set_parent (instance.plugin, &parent));
        EXPECT_FALSE (gui->show (instance.plugin));
        gui->destroy (instance.plugin);
    }

    EXPECT_TRUE (host.timers.empty());
}

// A host that asks an instance before it offers its loop (its timer, or its watch of the plug-in's
// descriptors), and offers it by the time it opens the editor: the editor opens, and that loop
// draws it.
TEST (OrvClapGui, OpensWhenTheHostOffersItsLoopOnlyAfterAsking)
{
    for (const bool descriptors : { false, true })
    {
        SCOPED_TRACE (descriptors ? "the descriptor watch offered late" : "the timer offered late");
        FreshHome home;
        HostedClapEditor hosted (descriptors);
        ASSERT_NE (hosted.gui, nullptr);
        // The fixture's first instance saw the host's loop; the one under test is made without it.
        hosted.instance.reset();
        ASSERT_TRUE (hosted.host.timers.empty());
        ASSERT_TRUE (hosted.host.fds.empty());

        hosted.host.offerTimerSupport = false;
        hosted.host.offerFdSupport = false;
        hosted.instance = std::make_unique<ClapInstance> (hosted.host);
        hosted.plugin = hosted.instance->plugin;
        ASSERT_NE (hosted.plugin, nullptr);
        hosted.gui = hosted.instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (hosted.gui, nullptr);
        EXPECT_TRUE (hosted.gui->is_api_supported (hosted.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (hosted.host.timers.empty());
        EXPECT_TRUE (hosted.host.fds.empty());

        // A host that watches descriptors has a timer too; the plug-in takes the watch.
        hosted.host.offerTimerSupport = true;
        hosted.host.offerFdSupport = descriptors;
        ASSERT_TRUE (hosted.open());
        EXPECT_EQ (hosted.host.timers.size(), descriptors ? 0u : 1u);
        EXPECT_EQ (hosted.host.fds.empty(), ! descriptors);
        EXPECT_GT (look (hosted.waitForPicture (0.6), titleRegionAt (0.6)).lightGrey, 50);

        // Closed and opened again on the same loop.
        hosted.close();
        ASSERT_TRUE (hosted.open());
        EXPECT_EQ (hosted.host.timers.size(), descriptors ? 0u : 1u);
        EXPECT_GT (look (hosted.waitForPicture (0.6), titleRegionAt (0.6)).lightGrey, 50);
    }
}

TEST (OrvClapGui, OpensAtTheDefaultScaleAndDrawsTheTitle)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ASSERT_TRUE (hosted.open());

    const auto [width, height] = hosted.size();
    EXPECT_EQ (width, 788u);
    EXPECT_EQ (height, 600u);
    ASSERT_TRUE (hosted.waitFor ([&] { return hosted.window->isViewable() && hosted.window->embeddedChild() != 0; }, 5000));

    const auto image = hosted.waitForPicture (0.6);
    writeScreenshot (image, "host-clap-scale-0.6.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.width, 788);
    EXPECT_EQ (image.height, 600);
    const auto seen = look (image, titleRegionAt (0.6));
    EXPECT_GT (seen.distinctColours, 8);
    EXPECT_GT (seen.lightGrey, 50);

    // The host watches JUCE's descriptors, the X connection and the message queue among them, and
    // hands them back when they are ready.
    EXPECT_GE (hosted.host.fds.size(), 2u);
    EXPECT_GT (hosted.host.fdCallbacks.load(), 0);
}

TEST (OrvClapGui, OpensAtTheScaleOfTheSettingsFile)
{
    FreshHome home;
    home.storeScale ("1.0");
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ASSERT_TRUE (hosted.open());

    const auto [width, height] = hosted.size();
    EXPECT_EQ (width, 1314u);
    EXPECT_EQ (height, 1000u);

    const auto image = hosted.waitForPicture (1.0);
    writeScreenshot (image, "host-clap-scale-1.0.png");
    const auto seen = look (image, titleRegionAt (1.0));
    EXPECT_GT (seen.distinctColours, 8);
    EXPECT_GT (seen.lightGrey, 100);
}

TEST (OrvClapGui, DrawsWithTheTimerAloneWhenTheHostWatchesNoDescriptors)
{
    FreshHome home;
    HostedClapEditor hosted (false);
    ASSERT_NE (hosted.gui, nullptr);
    EXPECT_EQ (hosted.plugin->get_extension (hosted.plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    ASSERT_TRUE (hosted.open());

    const auto image = hosted.waitForPicture (0.6);
    EXPECT_GT (look (image, titleRegionAt (0.6)).lightGrey, 50);
    EXPECT_TRUE (hosted.host.fds.empty());
}

TEST (OrvClapGui, HintsAndAdjustsSizesAtTheDesignAspectRatio)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_TRUE (hosted.open());

    EXPECT_TRUE (hosted.gui->can_resize (hosted.plugin));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (hosted.gui->get_resize_hints (hosted.plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 1314u);
    EXPECT_EQ (hints.aspect_ratio_height, 1000u);

    uint32_t width = 2500, height = 900;
    ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &width, &height));
    EXPECT_GE (width, 100u);
    EXPECT_LE (width, 2000u);
    EXPECT_GE (height, 100u);
    EXPECT_LE (height, 2000u);
    EXPECT_NEAR ((double) width / (double) height, kAspect, 0.002);

    width = 10;
    height = 10;
    ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &width, &height));
    EXPECT_GE (width, 100u);
    EXPECT_GE (height, 100u);
    EXPECT_NEAR ((double) width / (double) height, kAspect, 0.01);

    // A host scale would apply on top of the display's: the editor declines it.
    EXPECT_FALSE (hosted.gui->set_scale (hosted.plugin, 2.0));
}

TEST (OrvClapGui, TheHostResizesToWidth1000AndTheHeightFollows)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_TRUE (hosted.open());
    hosted.waitForPicture (0.6);

    // A host dragging its window asks what fits the room, sizes its window and then the editor.
    uint32_t width = 1000, height = 800;
    ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &width, &height));
    EXPECT_EQ (width, 1000u);
    EXPECT_NEAR ((double) height, 1000.0 / kAspect, 1.0);
    hosted.window->resize ((int) width, (int) height);
    ASSERT_TRUE (hosted.gui->set_size (hosted.plugin, width, height));

    const auto [w, h] = hosted.size();
    EXPECT_EQ (w, 1000u);
    EXPECT_NEAR ((double) h, 1000.0 / kAspect, 1.0);

    // The host's own resizing is not echoed back as a request.
    EXPECT_EQ (hosted.host.resizeRequests.load(), 0);

    const double scale = 1000.0 / 1314.0;
    X11Grab image;
    ASSERT_TRUE (hosted.waitFor ([&]
                                 {
                                     image = hosted.window->grab();
                                     return image.width == 1000 && look (image, titleRegionAt (scale)).lightGrey > 50;
                                 },
                                 15000));
    writeScreenshot (image, "host-clap-resized-1000.png");
    EXPECT_NEAR ((double) image.height, 1000.0 / kAspect, 1.0);
}

TEST (OrvClapGui, TheEditorsCornerAsksTheHostToResize)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_TRUE (hosted.open());
    hosted.waitForPicture (0.6);

    // The user drags the 18 x 18 corner from 788 x 600 towards 1000 wide.
    int x = 0, y = 0;
    hosted.window->screenOrigin (x, y);
    const int fromX = x + 788 - 6, fromY = y + 600 - 6;
    const int toX = fromX + 212, toY = fromY + 161;
    hosted.window->movePointer (fromX, fromY);
    hosted.pump (60);
    hosted.window->button (true);
    hosted.pump (60);

    for (int i = 1; i <= 12; ++i)
    {
        hosted.window->movePointer (fromX + (toX - fromX) * i / 12, fromY + (toY - fromY) * i / 12);
        hosted.pump (30);
    }

    hosted.window->button (false);
    hosted.pump (60);

    ASSERT_TRUE (hosted.waitFor ([&] { return std::abs ((int) hosted.size().first - 1000) <= 2; }, 5000))
        << hosted.size().first << " x " << hosted.size().second;
    EXPECT_GT (hosted.host.resizeRequests.load(), 0);
    const auto [w, h] = hosted.size();
    EXPECT_NEAR ((double) h, w / kAspect, 2.0);

    // The host window followed the editor.
    int windowWidth = 0, windowHeight = 0;
    ASSERT_TRUE (hosted.waitFor ([&]
                                 {
                                     hosted.window->size (windowWidth, windowHeight);
                                     return windowWidth == (int) w && windowHeight == (int) h;
                                 },
                                 5000))
        << windowWidth << " x " << windowHeight;

    const auto image = hosted.waitForPicture (w / 1314.0);
    writeScreenshot (image, "host-clap-corner-dragged.png");
    EXPECT_EQ (image.width, (int) w);
    EXPECT_GT (look (image, titleRegionAt (w / 1314.0)).lightGrey, 50);
}

namespace
{
// The size a host should get back for the room it has, found by trial: of every width within the
// size limits, with its height the width over the design's aspect ratio to the nearest pixel, the
// widest that fits inside the room; where none fits, the narrowest.
std::pair<uint32_t, uint32_t> largestFittingByTrial (uint64_t roomWidth, uint64_t roomHeight)
{
    const auto aspect = (double) 1.314f;
    std::pair<uint32_t, uint32_t> widest { 0, 0 }, narrowest { 0, 0 };
    for (uint32_t w = 100; w <= 2000; ++w)
    {
        const auto h = (uint32_t) std::lround ((double) w / aspect);
        if (h < 100 || h > 2000)
            continue;
        if (narrowest.first == 0)
            narrowest = { w, h };
        if (w <= roomWidth && h <= roomHeight)
            widest = { w, h };
    }
    return widest.first != 0 ? widest : narrowest;
}

constexpr const char* kWhitePalette = "ffcccccc;ff121212;ff4488ff;ff00ffff;";
} // namespace

TEST (OrvClapGui, AdjustsASizeToTheNearestThatFitsInsideIt)
{
    FreshHome home;
    HostedClapEditor hosted;
    // Not yet in a window on the screen: where it will stand is not known, so only the size given
    // and the size limits count (the room where a window stands is the small-screen tests' part).
    ASSERT_TRUE (hosted.gui->create (hosted.plugin, CLAP_WINDOW_API_X11, false));

    const struct
    {
        uint32_t width, height;
        const char* what;
    } cases[] = {
        { 1920, 1176, "a 1920 x 1200 screen, maximised under a title bar" },
        { 1920, 1200, "a 1920 x 1200 screen" },
        { 2560, 1600, "a 2560 x 1600 screen" },
        { 1000, 600, "smaller, wider than the design" },
        { 600, 1000, "smaller, taller than the design" },
        { 3000, 300, "a wide strip" },
        { 300, 3000, "a tall strip" },
        { 1314, 1000, "the design" },
        { 1314, 999, "a pixel lower than the design" },
        { 1313, 1000, "a pixel narrower than the design" },
        { 5000, 4000, "beyond the size limits" },
        { 131, 100, "the smallest size" },
        { 120, 90, "below the smallest size" },
        { 10, 10, "tiny" },
        { 0, 0, "nothing" },
        { 4294967295u, 4294967295u, "huge" },
        { 4294967295u, 700, "an endless width" },
    };
    for (const auto& c : cases)
    {
        uint32_t width = c.width, height = c.height;
        ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &width, &height)) << c.what;
        const auto expected = largestFittingByTrial (c.width, c.height);
        EXPECT_EQ (width, expected.first) << c.what;
        EXPECT_EQ (height, expected.second) << c.what;

        // Inside the size given wherever the smallest size fits in it, and at the design's aspect
        // ratio to the pixel.
        if (c.width >= 131 && c.height >= 100)
        {
            EXPECT_LE (width, c.width) << c.what;
            EXPECT_LE (height, c.height) << c.what;
        }
        EXPECT_LE (std::abs ((double) height - (double) width / kAspect), 0.5) << c.what;

        // A size the plug-in gave stays as it is.
        uint32_t again = width, againHeight = height;
        ASSERT_TRUE (hosted.gui->adjust_size (hosted.plugin, &again, &againHeight));
        EXPECT_EQ (again, width) << c.what;
        EXPECT_EQ (againHeight, height) << c.what;
    }

    // Worked by hand: 1176 x 1.314 is 1545.3, and 1546 wide would be 1546 / 1.314 = 1176.6 high,
    // which rounds to 1177.
    uint32_t width = 1920, height = 1176;
    hosted.gui->adjust_size (hosted.plugin, &width, &height);
    EXPECT_EQ (width, 1545u);
    EXPECT_EQ (height, 1176u);
    hosted.gui->destroy (hosted.plugin);
}

// The host follows its own window as qtractor does when the window manager resizes it: it asks
// what fits the room and gives the editor that; its window stays as the window manager made it.
class ClapEditorFit : public EditorFitDriver
{
protected:
    X11HostWindow& hostWindow() override { return *hosted->window; }
    void pump (int milliseconds) override { hosted->pump (milliseconds); }
    bool openEditor (int barHeight) override
    {
        hosted = std::make_unique<HostedClapEditor>();
        return hosted->open (barHeight);
    }
    void closeEditor() override { hosted.reset(); }
    void followTheHostWindow() override
    {
        int w = 0, h = 0;
        hosted->window->size (w, h);
        uint32_t width = (uint32_t) w, height = (uint32_t) h;
        ASSERT_TRUE (hosted->gui->adjust_size (hosted->plugin, &width, &height));
        EXPECT_EQ (std::make_pair (width, height), largestFittingByTrial ((uint32_t) w, (uint32_t) h));
        ASSERT_TRUE (hosted->gui->set_size (hosted->plugin, width, height));
    }
    std::pair<int, int> editorSize() override
    {
        const auto [w, h] = hosted->size();
        return { (int) w, (int) h };
    }
    std::string format() const override { return "clap"; }
    // As qtractor follows its window's new size: adjust_size with the room, set_size with the
    // answer, and its window takes that size where it stands.
    void resizeFromTheHost (int width, int height) override
    {
        uint32_t w = (uint32_t) width, h = (uint32_t) height;
        ASSERT_TRUE (hosted->gui->adjust_size (hosted->plugin, &w, &h));
        ASSERT_TRUE (hosted->gui->set_size (hosted->plugin, w, h));
        hosted->window->resize ((int) w, (int) h);
    }

    std::unique_ptr<HostedClapEditor> hosted;
};

// Run on a display of their own, 1920 x 1200 (see the CMake file).
using ClapEditorOnASmallScreen = ClapEditorFit;

TEST_F (ClapEditorOnASmallScreen, AMaximisedHostWindowKeepsTheEditorInsideItAndRestoringGivesItsSizeBack)
{
    FreshHome home;
    maximiseAndRestore (home);
}

TEST_F (ClapEditorOnASmallScreen, ASizeTheHostGivesAsItHidesTheEditorIsNotStored)
{
    aSizeTheHostGivesAsItHidesTheEditorIsNotStored();
}

TEST_F (ClapEditorOnASmallScreen, KeepsItsSizeWhereverItsWindowStandsAndStoresOnlyTheUsersScale)
{
    for (const auto row : { Row::reopenedWhereItWasLeft, Row::shownBeforeItIsPlaced, Row::shownWhileTheWorkAreaMakesNoSense,
                            Row::hostResizePastTheWorkArea, Row::cornerDragToTheScreensCorner })
        keepsItsSizeWhereverItsWindowStands (row);
}

TEST_F (ClapEditorOnASmallScreen, AStoredScaleTooLargeForTheScreenOpensSmallerAndStaysStored)
{
    const struct
    {
        const char* palette;
        const char* colours;
        int hostBar, margin;
    } cases[] = { { "default", nullptr, 0, 0 }, { "white", kWhitePalette, 0, 0 }, { "default", nullptr, 240, 0 }, { "default", nullptr, 34, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.palette) + ", a bar of " + std::to_string (c.hostBar) + ", a margin of " + std::to_string (c.margin));
        FreshHome home;
        openWithTooLittleRoom (home, c.palette, c.colours, c.hostBar, c.margin);
    }
}

TEST (OrvClapGui, ClosesAndReopensTwentyTimes)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ASSERT_TRUE (hosted.instance->instance.activate (48000.0, 1, kMaxFrames));
    ClapAudioBlock block;
    ClapInputEvents in;
    ClapOutputEvents out;

    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (hosted.open()) << i;
        block.fillNoise (kMaxFrames);
        auto process = block.process (kMaxFrames, nullptr, in, out);
        EXPECT_EQ (hosted.plugin->process (hosted.plugin, &process), CLAP_PROCESS_CONTINUE) << i;
        ASSERT_TRUE (hosted.waitFor ([&] { return hosted.window->grab().isValid(); }, 5000)) << i;
        hosted.close();
        hosted.pump (10);
    }

    ASSERT_TRUE (hosted.open());
    EXPECT_GT (look (hosted.waitForPicture (0.6), titleRegionAt (0.6)).lightGrey, 50);
}

TEST (OrvClapGui, OneHostWatchesTheDescriptorsAndTheWatchMovesOnWhenItsInstanceGoes)
{
    FreshHome home;
    ClapHost first, second;
    first.offerFdSupport = true;
    second.offerFdSupport = true;

    auto one = std::make_unique<ClapInstance> (first);
    ASSERT_NE (one->plugin, nullptr);
    EXPECT_NE (one->plugin->get_extension (one->plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);

    // JUCE's message queue is a descriptor of the process from the start.
    EXPECT_FALSE (first.fds.empty());

    {
        ClapInstance two (second);
        ASSERT_NE (two.plugin, nullptr);

        // The descriptors are the process's: one host watches them, never two.
        EXPECT_TRUE (second.fds.empty());

        one.reset();
        EXPECT_TRUE (first.fds.empty());
        EXPECT_FALSE (second.fds.empty());

        for (const auto& [fd, flags] : second.fds)
            EXPECT_NE (flags & CLAP_POSIX_FD_READ, 0u) << fd;
    }

    EXPECT_TRUE (second.fds.empty());
}

// A host that watches the plug-in's descriptors (as qtractor does), an instance switched on and left
// alone: the host is woken for next to nothing, and an instance whose editor was opened and closed
// no more than one never opened. (The processor's 20 ms tick ran for the instance's whole life on
// a timer of the host's: 60 calls a second at rest.)
TEST (OrvClapGuiOnScreen, AnInstanceWhoseEditorWasOpenedAndClosedWakesTheHostNoMoreThanOneNeverOpened)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ASSERT_TRUE (hosted.instance->instance.activate (48000.0, 1, kMaxFrames));
    hosted.pump (500);

    struct WakeUps
    {
        long long host = 0, pluginThreads = 0;
        int otherPrograms = 0;
    };
    // The host's calls into the plug-in (a ready descriptor, a timer of the plug-in's) and the
    // sleeps of the plug-in's threads over a span of the host's loop.
    const auto wakeUpsOver = [&] (int milliseconds)
    {
        RootWindowEvents others;
        const auto calls = [&] { return (long long) hosted.host.fdCallbacks.load() + hosted.host.timerCalls.load(); };
        const auto callsBefore = calls();
        const auto threadsBefore = sleepsOfOtherThreads();
        hosted.pump (milliseconds);
        return WakeUps { calls() - callsBefore, sleepsOfOtherThreads() - threadsBefore, others.count() };
    };
    constexpr int kSpanMs = 2000;

    const auto neverOpened = wakeUpsOver (kSpanMs);
    EXPECT_LE (neverOpened.host, kSpanMs / 200 + neverOpened.otherPrograms)
        << "an instance never opened woke the host " << neverOpened.host << " times in " << kSpanMs << " ms";

    ASSERT_TRUE (hosted.open());
    hosted.waitForPicture (0.6);
    hosted.close();
    hosted.pump (500);

    const auto closed = wakeUpsOver (kSpanMs);
    EXPECT_LE (closed.host, neverOpened.host + 3 + closed.otherPrograms)
        << "opened and closed: " << closed.host << " calls into the plug-in in " << kSpanMs << " ms, never opened: " << neverOpened.host;
    EXPECT_LE (closed.pluginThreads, neverOpened.pluginThreads + 10)
        << "opened and closed: the plug-in's threads woke " << closed.pluginThreads << " times, never opened: " << neverOpened.pluginThreads;
    hosted.instance->instance.deactivate();
}

//==============================================================================
namespace
{
// An editor opened in a window of the host's and drawn at scale 1.0, as the fixtures below start.
void openDrawnEditor (std::unique_ptr<HostedClapEditor>& hosted)
{
    hosted = std::make_unique<HostedClapEditor>();
    ASSERT_NE (hosted->gui, nullptr);
    ASSERT_TRUE (hosted->open());
    ASSERT_TRUE (hosted->waitFor ([&] { return hosted->window->embeddedChild() != 0; }, 5000));
    hosted->waitForPicture (1.0);
}

class TypingInTheEmbeddedEditor : public TypingIntoAnEmbeddedEditor
{
protected:
    void SetUp() override
    {
        openDrawnEditor (hosted);
        if (HasFatalFailure())
            return;
        rememberWhereTheWindowIs();
        size = hosted->instance->parameter ("Size").id;
    }

    void TearDown() override { hosted.reset(); }

    X11HostWindow& hostWindow() override { return *hosted->window; }
    void pump (int milliseconds) override { hosted->pump (milliseconds); }
    double sizeValue() override { return hosted->instance->value (size); }

    FreshHomeAtScaleOne home;
    std::unique_ptr<HostedClapEditor> hosted;
    clap_id size = CLAP_INVALID_ID;
};
} // namespace

TEST_P (TypingInTheEmbeddedEditor, AValueTextTakesTypedDigitsAgainAfterAKnobDrag)
{
    typeDigitsAgainAfterAKnobDrag();
}

// The save icon beside the preset name opens the save dialog inside the editor; a name typed into
// its "file:" field and Return save the preset under that name.
TEST_P (TypingInTheEmbeddedEditor, TheSaveDialogsNameFieldTakesATypedName)
{
    giveFocus();
    const auto withoutDialog = hosted->window->grab();
    click (516, 21);
    const fs::path home (std::getenv ("HOME"));
    const auto savedFile = [&]
    {
        for (const auto& entry : fs::recursive_directory_iterator (home, fs::directory_options::skip_permission_denied))
            if (entry.path().filename().string().rfind ("Typed Name.", 0) == 0)
                return entry.path();
        return fs::path();
    };

    // The dialog draws its "file:" field in the lower part of the window.
    ASSERT_TRUE (hosted->waitFor ([&]
                                  {
                                      const auto now = hosted->window->grab();
                                      return now.isValid() && now.at (662, 687) != withoutDialog.at (662, 687);
                                  },
                                  5000));
    click (662, 687);
    giveFocus();
    hosted->window->key (XK_a, false, true);
    hosted->window->type ("Typed Name");
    hosted->pump (200);
    writeScreenshot (hosted->window->grab(), std::string ("save-dialog-typed-") + focusName ({ GetParam(), 0 }) + ".png");
    hosted->window->key (XK_Return);
    EXPECT_TRUE (hosted->waitFor ([&] { return ! savedFile().empty(); }, 5000));
    EXPECT_FALSE (fs::exists (home / "Typed Name"));
}

// The browser's search box filters the list as the user types.
TEST_P (TypingInTheEmbeddedEditor, TheBrowsersSearchBoxFiltersTheList)
{
    giveFocus();
    click (479, 22);

    // The list's lower rows, where names and tags stand while every preset is listed.
    const Rect lowerRows { 680, 300, 600, 640 };
    X11Grab listed;
    ASSERT_TRUE (hosted->waitFor ([&]
                                  {
                                      listed = hosted->window->grab();
                                      return look (listed, lowerRows).lightGrey > 3000;
                                  },
                                  10000));

    click (210, 154);
    giveFocus();
    hosted->window->type ("water");
    X11Grab filtered;
    const bool fewer = hosted->waitFor ([&]
                                        {
                                            filtered = hosted->window->grab();
                                            return look (filtered, lowerRows).lightGrey * 10 < look (listed, lowerRows).lightGrey;
                                        },
                                        5000);
    writeScreenshot (filtered, std::string ("browser-search-typed-") + focusName ({ GetParam(), 0 }) + ".png");
    EXPECT_TRUE (fewer) << look (filtered, lowerRows).lightGrey << " of " << look (listed, lowerRows).lightGrey;
}

// A host unloads the module (its plug-in removed, the project closed) while the preset list's load
// is held up in the presets folder: the module's end stops the load, and nothing of the module
// runs or stays behind once it is gone.
TEST (OrvClapGuiOnScreen, UnloadingTheModuleWhileAPresetLoadIsHeldUpLeavesNoThreadBehind)
{
    FreshHomeAtScaleOne home;
    const HeldPresetWalk held;
    const auto threadsBefore = threadsOfThisProcess();
    {
        ClapModule module (ORV_CLAP_FILE);
        HostedClapEditor hosted (true, module);
        ASSERT_NE (hosted.gui, nullptr);
        ASSERT_TRUE (hosted.open());
        hosted.waitForPicture (1.0);
        // The browser icon.
        clickAtScaleOne (*hosted.window, 479, 22, [&] (int ms) { hosted.pump (ms); });
        ASSERT_TRUE (hosted.waitFor ([&] { return held.isHeld(); }, 20000)) << "the browser's load never reached the walk";
        hosted.close();
        hosted.instance.reset();
    }
    expectNoThreadLeftAfterUnload (ORV_CLAP_FILE, threadsBefore);
}

TEST_P (TypingInTheEmbeddedEditor, TheBrowsersSearchThenItsNameFieldThenTheSearchAgainEachTakeTheirLetters)
{
    searchThenTheNameFieldThenTheSearchAgain();
}

INSTANTIATE_TEST_SUITE_P (HostFocus, TypingInTheEmbeddedEditor, ::testing::Values (HostFocus::pluginWindow, HostFocus::hostWindow),
                          focusName);

//==============================================================================
namespace
{
// The editor torn down in every order a host may use, with a dialog or a menu of it open or not.
class ClapTeardownOnScreen : public TearingDownAnEmbeddedEditor
{
protected:
    void SetUp() override { openDrawnEditor (hosted); }

    void TearDown() override
    {
        closeInstance();
        hosted.reset();
    }

    X11HostWindow& hostWindow() override { return *hosted->window; }

    void pump (int milliseconds) override
    {
        if (hosted->instance != nullptr)
            hosted->pump (milliseconds);
        else
            runHostLoopFor (milliseconds, [this] { hosted->window->drainEvents(); });
    }

    // As hosts close an editor: hidden, then destroyed.
    void closeEditor() override
    {
        hosted->gui->hide (hosted->plugin);
        hosted->gui->destroy (hosted->plugin);
        hosted->gui = nullptr;
    }

    // The plug-in destroyed with its editor still there, if the host left it: the last instance,
    // so the module's JUCE closes its X connection and every error it had coming has arrived.
    void closeInstance() override
    {
        hosted->gui = nullptr;
        hosted->instance.reset();
        hosted->plugin = nullptr;
    }

    FreshHomeAtScaleOne home;
    std::unique_ptr<HostedClapEditor> hosted;
};
} // namespace

TEST_P (ClapTeardownOnScreen, TheHostSeesNoXError)
{
    openThenTearDown();
}

INSTANTIATE_TEST_SUITE_P (Orders, ClapTeardownOnScreen, ::testing::ValuesIn (everyTeardownCase()), teardownCaseName);

//==============================================================================
namespace
{
// Editors opened and closed in windows of the host's that go, with the host's X error handler
// counting what reaches it.
class ClapXErrorsOnScreen : public KeepingXErrorsFromTheHost
{
protected:
    void SetUp() override
    {
        hosted = std::make_unique<HostedClapEditor>();
        ASSERT_NE (hosted->gui, nullptr);
    }

    void TearDown() override
    {
        // An editor this fixture closed is not closed again.
        if (hosted != nullptr && ! editorOpen)
            hosted->window.reset();
        hosted.reset();
    }

    bool openEditor() override
    {
        hosted->window.reset();
        editorOpen = hosted->open();
        return editorOpen;
    }

    X11HostWindow& hostWindow() override { return *hosted->window; }

    void pump (int milliseconds) override
    {
        if (hosted->instance != nullptr)
            hosted->pump (milliseconds);
        else if (hosted->window != nullptr)
            runHostLoopFor (milliseconds, [this] { hosted->window->drainEvents(); });
    }

    // As hosts close an editor: hidden, then destroyed; the window is the host's.
    void closeEditor() override
    {
        hosted->gui->hide (hosted->plugin);
        hosted->gui->destroy (hosted->plugin);
        editorOpen = false;
    }

    void closeInstance() override
    {
        hosted->gui = nullptr;
        hosted->instance.reset();
        hosted->plugin = nullptr;
    }

    FreshHome home;
    std::unique_ptr<HostedClapEditor> hosted;
    bool editorOpen = false;
};
} // namespace

TEST_F (ClapXErrorsOnScreen, XEmbedFocusMessagesWhileTheFocusedWindowsGoBringTheHostNoErrorOfThePlugins)
{
    focusMessagesWhileTheFocusedWindowsGo();
}

TEST_F (ClapXErrorsOnScreen, FastOpenAndCloseWhileTheHostDestroysItsWindowsBringsTheHostNoErrorOfThePlugins)
{
    fastOpenAndCloseWhileTheHostDestroysWindows (18);
}

TEST_F (ClapXErrorsOnScreen, TheHostsHandlerSurvivesAHostThreadThatSwapsItWhileEditorsOpenAndClose)
{
    aHostThreadSwapsItsHandlerWhileEditorsOpenAndClose (12);
}

// As a DAW that hides a plug-in's window when the user closes it: the host unmaps its window and
// tells the plug-in nothing, while the sound plays. A paint brings an event back on the X
// connection, which the host watches for the plug-in (most are read before the host looks, so the
// count says little while the editor shows), and the processor's tick wakes the host through the
// plug-in's timer descriptor; while the window is unmapped nothing comes but what other programs'
// windows bring and JUCE's own few timers at rest, as the editor paints nothing and has left the
// tick (a hidden editor that still ticked woke the host 50 times a second); mapped again, it paints.
TEST (OrvClapGuiOnScreen, HiddenByItsHostWithSoundPlayingItPaintsNothingUntilShownAgain)
{
    FreshHome home;
    HostedClapEditor hosted;
    ASSERT_NE (hosted.gui, nullptr);
    ASSERT_TRUE (hosted.instance->instance.activate (48000.0, 1, kMaxFrames));
    ASSERT_TRUE (hosted.open());
    hosted.waitForPicture (0.6);

    ClapAudioBlock block;
    ClapInputEvents noEvents;
    ClapOutputEvents outEvents;
    ASSERT_TRUE (hosted.instance->instance.startProcessing());
    const auto period = hosted.host.timers.empty() ? 16 : (int) hosted.host.timers.begin()->second;

    // One host tick: its timer, a block of noise, and the plug-in's descriptors watched until the
    // next tick is due.
    const auto ticks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            hosted.host.runMainThreadWork (hosted.plugin);
            block.fillNoise (kMaxFrames);
            const auto process = block.process (kMaxFrames, nullptr, noEvents, outEvents);
            hosted.plugin->process (hosted.plugin, &process);
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds (period);
            while (std::chrono::steady_clock::now() < next)
                hosted.host.serviceFds (hosted.plugin, (int) std::max<long long> (
                    1, std::chrono::duration_cast<std::chrono::milliseconds> (next - std::chrono::steady_clock::now()).count()));
            hosted.window->drainEvents();
        }
    };

    ticks (60);
    hosted.window->setMapped (false);
    // What the unmapping itself brings comes first: focus, the last paint's events, and the
    // window's one look three seconds after its last paint, when it lets the paint image go.
    ticks (3200 / period);
    RootWindowEvents others;
    const auto calls = [&] { return hosted.host.fdCallbacks.load() + hosted.host.timerCalls.load(); };
    const auto before = calls();
    constexpr int kTicks = 200;
    ticks (kTicks);
    const auto wakeUps = calls() - before;
    const auto othersEvents = others.count();
    // JUCE's own few at rest (the parameter tree's flush timer slows to twice a second) besides.
    EXPECT_LE (wakeUps, othersEvents + kTicks * period / 400 + 3)
        << "the plug-in woke the host " << wakeUps << " times in " << kTicks << " ticks while hidden, other programs' windows "
        << othersEvents << " times";

    hosted.window->setMapped (true);
    EXPECT_GT (look (hosted.waitForPicture (0.6), titleRegionAt (0.6)).lightGrey, 50) << "the editor did not paint again once shown";
    hosted.instance->instance.stopProcessing();
}

//==============================================================================
namespace
{
// How the host stands while the user edits in the editor.
enum class HostRun
{
    processing, // its transport runs: process() every block
    flushing,   // stopped, it calls flush() when the plug-in asks for it
    neither     // stopped, and it neither processes nor flushes when asked (qtractor 0.9.31)
};

std::string hostRunName (const ::testing::TestParamInfo<HostRun>& info)
{
    switch (info.param)
    {
        case HostRun::processing: return "Processing";
        case HostRun::flushing:   return "StoppedAndFlushing";
        case HostRun::neither:    return "StoppedNeitherProcessingNorFlushing";
    }
    return "";
}

// The editor at scale 1.0 in the host's window, and the host's side of the traffic: every event the
// plug-in hands over, by process() or flush(), lands in one list.
class EditsInTheClapEditor : public ::testing::TestWithParam<HostRun>
{
protected:
    void SetUp() override
    {
        openDrawnEditor (hosted);
        if (HasFatalFailure())
            return;
        size = hosted->instance->parameter ("Size").id;
        hosted->window->screenOrigin (originX, originY);

        if (GetParam() == HostRun::processing)
        {
            ASSERT_TRUE (hosted->instance->instance.activate (48000.0, 1, kMaxFrames));
            ASSERT_TRUE (hosted->instance->instance.startProcessing());
        }
    }

    void TearDown() override
    {
        if (hosted != nullptr && hosted->instance != nullptr && hosted->instance->instance.isProcessing())
            hosted->instance->instance.stopProcessing();
        hosted.reset();
    }

    // One turn of the host's loop, then what the host does between turns as it stands.
    void pump (int milliseconds)
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            hosted->pump (1);

                            if (GetParam() == HostRun::processing)
                            {
                                const auto process = block.process (256, nullptr, noEvents, out);
                                hosted->plugin->process (hosted->plugin, &process);
                            }
                            else if (GetParam() == HostRun::flushing && hosted->host.flushRequests.load() > flushesAnswered)
                            {
                                flushesAnswered = hosted->host.flushRequests.load();
                                hosted->instance->params()->flush (hosted->plugin, noEvents.get(), out.get());
                            }
                        });
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pump (ms); });
    }

    void click (int x, int y, int clicks = 1)
    {
        hosted->window->movePointer (originX + x, originY + y);
        pump (40);
        for (int i = 0; i < clicks; ++i)
        {
            hosted->window->button (true);
            pump (20);
            hosted->window->button (false);
            pump (20);
        }
    }

    void drag (int x, int y, int dy)
    {
        hosted->window->movePointer (originX + x, originY + y);
        pump (40);
        hosted->window->button (true);
        pump (40);
        for (int i = 1; i <= 10; ++i)
        {
            hosted->window->movePointer (originX + x, originY + y + dy * i / 10);
            pump (25);
        }
        hosted->window->button (false);
        pump (60);
    }

    int gestures (clap_id id, uint16_t type) const
    {
        return (int) std::count_if (out.gestures.begin(), out.gestures.end(),
                                    [&] (const auto& g) { return g.param_id == id && g.header.type == type; });
    }

    // The last value the plug-in handed over for a parameter, or -1.
    double lastSent (clap_id id) const
    {
        for (auto it = out.values.rbegin(); it != out.values.rend(); ++it)
            if (it->param_id == id)
                return it->value;
        return -1.0;
    }

    double valueInPlugin (clap_id id)
    {
        // Read as a host reads it, which is also what a rescan has the host do.
        return hosted->instance->value (id);
    }

    // What the host knows of a parameter after an edit: the events, or for a host that takes
    // none, a rescan of the values and the state kept as changed.
    void expectTheHostHeardOf (clap_id id, const char* edit, bool gesture)
    {
        SCOPED_TRACE (edit);
        if (GetParam() == HostRun::neither)
        {
            EXPECT_TRUE (waitFor ([&] { return hosted->host.paramRescans.load() > rescansBefore && hosted->host.dirtyMarks.load() > dirtyBefore; },
                                  5000))
                << "rescans " << hosted->host.paramRescans.load() - rescansBefore << ", dirty marks "
                << hosted->host.dirtyMarks.load() - dirtyBefore;
            EXPECT_EQ (hosted->host.lastRescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, (uint32_t) CLAP_PARAM_RESCAN_VALUES);
            EXPECT_TRUE (out.values.empty() && out.gestures.empty());
            return;
        }

        EXPECT_TRUE (waitFor ([&] { return lastSent (id) >= 0.0 && std::abs (lastSent (id) - valueInPlugin (id)) < 1.0e-6; }, 5000))
            << "last value sent " << lastSent (id) << ", the plug-in's " << valueInPlugin (id);
        if (gesture)
        {
            EXPECT_GE (gestures (id, CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
            EXPECT_EQ (gestures (id, CLAP_EVENT_PARAM_GESTURE_BEGIN), gestures (id, CLAP_EVENT_PARAM_GESTURE_END));
        }
        // The events said it all: no rescan in their place.
        pump (400);
        EXPECT_EQ (hosted->host.paramRescans.load(), rescansBefore);
    }

    void startEdit()
    {
        out.clear();
        rescansBefore = hosted->host.paramRescans.load();
        dirtyBefore = hosted->host.dirtyMarks.load();
    }

    FreshHomeAtScaleOne home;
    std::unique_ptr<HostedClapEditor> hosted;
    clap_id size = CLAP_INVALID_ID;
    int originX = 0, originY = 0;
    ClapAudioBlock block;
    ClapInputEvents noEvents;
    ClapOutputEvents out;
    int flushesAnswered = 0, rescansBefore = 0, dirtyBefore = 0;
};
} // namespace

// A drag on SIZE, a value typed into its text, and the next-preset arrow: each reaches the host
// the way CLAP asks, whether its transport runs or not, and the host's reading of the values
// stays true. The preset also changes state that no parameter carries: the host keeps it as
// changed.
TEST_P (EditsInTheClapEditor, ReachTheHost)
{
    const double before = valueInPlugin (size);

    startEdit();
    drag (87, 285, 60);
    ASSERT_TRUE (waitFor ([&] { return std::abs (valueInPlugin (size) - before) > 0.02; }, 5000)) << "the drag did not move SIZE";
    expectTheHostHeardOf (size, "drag", true);
    if (GetParam() != HostRun::neither)
        EXPECT_EQ (hosted->host.dirtyMarks.load(), dirtyBefore) << "the value events mark the state changed themselves";

    startEdit();
    click (87, 218, 2);
    hosted->window->focus (hosted->window->embeddedChild());
    pump (40);
    hosted->window->type ("35");
    hosted->window->key (XK_Return);
    ASSERT_TRUE (waitFor ([&] { return std::abs (valueInPlugin (size) - 0.35) < 0.001; }, 5000)) << "Size is " << valueInPlugin (size);
    expectTheHostHeardOf (size, "typed", true);

    startEdit();
    click (439, 21);
    ASSERT_TRUE (waitFor ([&] { return hosted->host.dirtyMarks.load() > dirtyBefore; }, 5000))
        << "a preset chosen in the editor did not mark the host's state changed";
    ASSERT_TRUE (waitFor ([&] { return std::abs (valueInPlugin (size) - 0.35) > 0.001; }, 5000)) << "the arrow loaded no other preset";
    expectTheHostHeardOf (size, "next preset", false);
}

INSTANTIATE_TEST_SUITE_P (HostStands, EditsInTheClapEditor,
                          ::testing::Values (HostRun::processing, HostRun::flushing, HostRun::neither), hostRunName);

namespace
{
// The host counts the rescans that ask it to render the texts again; its automation runs in a block
// on a thread of its own, between start_processing and stop_processing there.
class ClapDelaySyncHost final : public orvtest::DelaySyncNoticeHost
{
public:
    ClapDelaySyncHost()
    {
        if (hosted.plugin == nullptr)
            return;

        sync = hosted.instance->parameter ("Delay Sync").id;
        delay = hosted.instance->parameter ("Delay").id;
        active = hosted.instance->instance.activate (48000.0, 1, kMaxFrames);
    }

    void setDelay (double value) override
    {
        ClapInputEvents in;
        ClapOutputEvents out;
        in.addParamValue (0, delay, value);
        hosted.instance->params()->flush (hosted.plugin, in.get(), out.get());
    }

    void takeState() override { state = saveState (*hosted.instance); }

    void restoreState() override
    {
        ClapInStream in (state);
        EXPECT_TRUE (hosted.instance->extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (hosted.plugin, &in.stream));
    }

    void automateSync (bool on) override
    {
        std::thread audioThread ([&]
                           {
                               auto* plugin = hosted.plugin;
                               ASSERT_TRUE (plugin->start_processing (plugin));
                               ClapInputEvents in;
                               ClapOutputEvents out;
                               in.addParamValue (0, sync, on ? 1.0 : 0.0);
                               audio.fillSilence (kMaxFrames);
                               const auto block = audio.process (kMaxFrames, nullptr, in, out);
                               EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
                               plugin->stop_processing (plugin);
                           });
        audioThread.join();
    }

    bool openEditor() override
    {
        return hosted.open() && hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000);
    }

    void clickSyncButton() override
    {
        clickAtScaleOne (*hosted.window, orvtest::kSyncButtonX, orvtest::kSyncButtonY, [&] (int ms) { hosted.pump (ms); });
    }

    int notices() override { return hosted.host.textRescans.load(); }
    std::string delayText() override { return hosted.instance->text (delay, hosted.instance->value (delay)); }
    void pump (int milliseconds) override { hosted.pump (milliseconds); }

    HostedClapEditor hosted;
    ClapAudioBlock audio;
    clap_id sync = CLAP_INVALID_ID, delay = CLAP_INVALID_ID;
    bool active = false;
    std::vector<char> state;
};
} // namespace

// "Delay Sync" flipped by the host's automation, a restore and the editor's button: the host is
// asked to render the texts again (and only that) once for each flip but the restore's, and reads
// Delay's text anew.
TEST (OrvClapGui, EachFlipOfDelaySyncTellsTheHostThatTheDelaysTextsChanged)
{
    FreshHomeAtScaleOne home;
    ClapDelaySyncHost host;
    ASSERT_NE (host.hosted.plugin, nullptr);
    ASSERT_TRUE (host.active);
    host.walkTheDelaySyncNotices();
    // Nothing but the texts changed with a flip: the host is not told that values or the
    // parameters changed with them, which qtractor takes for an edit of the project.
    EXPECT_EQ (host.hosted.host.textRescanFlags.load(), (uint32_t) CLAP_PARAM_RESCAN_TEXT);
}
