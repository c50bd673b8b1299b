// The VST2 editor as a DAW shows it: effEditOpen with a plain X11 window of the host's, made with
// Xlib, the host's GUI thread calling effEditIdle between its own work, the keyboard focus given
// as hosts give it and keys typed with XTest.

#include "tests/clap/ClapHostWindow.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// HOME points at a fresh folder for one test, its settings file asking for the design's scale 1.0.
class FreshHomeAtScaleOne
{
public:
    FreshHomeAtScaleOne()
    {
        const char* home = std::getenv ("HOME");
        previous = home != nullptr ? home : "";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path base = previous.empty() ? fs::temp_directory_path() : fs::path (previous);
        folder = base / "homes" / (std::string (test->test_suite_name()) + "." + test->name());
        fs::remove_all (folder);
        const auto settings = folder / ".config/BilmAudioLine/ORV-Nimbra.xml";
        fs::create_directories (settings.parent_path());
        std::ofstream (settings) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                    "  <VALUE name=\"scale\" val=\"1.0\"/>\n</PROPERTIES>\n";
        setenv ("HOME", folder.c_str(), 1);
    }

    ~FreshHomeAtScaleOne()
    {
        if (previous.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.c_str(), 1);

        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

private:
    std::string previous;
    fs::path folder;
};

int parameterIndex (Vst2Instance& instance, const std::string& name)
{
    for (int i = 0; i < instance.numParameters(); ++i)
    {
        char text[256] {};
        instance.dispatch (vst24::effect::getParamName, i, 0, text);

        if (name == text)
            return i;
    }

    ADD_FAILURE() << "no parameter named " << name;
    return 0;
}

// One instance with its editor in a window of the host's.
struct HostedVst2Editor
{
    // What a host's GUI thread does between its own work: the plug-in's idle call and the
    // window's own events.
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        do
        {
            if (window != nullptr)
            {
                instance.dispatch (vst24::effect::editIdle);
                window->drainEvents();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        } while (std::chrono::steady_clock::now() < end);
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            pump (20);
        }

        return true;
    }

    bool open()
    {
        vst24::ERect* rect = nullptr;
        instance.dispatch (vst24::effect::editGetRect, 0, 0, &rect);

        if (rect == nullptr)
            return false;

        window = std::make_unique<ClapHostWindow> (rect->right - rect->left, rect->bottom - rect->top, "ORV-Nimbra (VST2)");
        return window->isOpen() && instance.dispatch (vst24::effect::editOpen, 0, 0, (void*) (uintptr_t) window->id()) != 0;
    }

    void close()
    {
        if (window == nullptr)
            return;

        instance.dispatch (vst24::effect::editClose);
        window.reset();
    }

    ~HostedVst2Editor() { close(); }

    Vst2Instance instance;
    std::unique_ptr<ClapHostWindow> window;
};

enum class HostFocus
{
    pluginWindow,
    hostWindow
};

std::string focusName (const ::testing::TestParamInfo<HostFocus>& info)
{
    return info.param == HostFocus::pluginWindow ? "OnThePluginsWindow" : "OnTheHostsWindow";
}

class Vst2TypingOnScreen : public ::testing::TestWithParam<HostFocus>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hosted.instance.isValid());
        size = parameterIndex (hosted.instance, "Size");
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return hosted.window->embeddedChild() != 0 && hosted.window->isViewable(); }, 10000));
        // The editor has drawn: the window shows more than its black background.
        ASSERT_TRUE (hosted.waitFor ([&]
                                     {
                                         const auto image = hosted.window->grab();
                                         return image.isValid() && image.width >= 1314 && image.at (660, 500) != 0;
                                     },
                                     20000));
        hosted.window->screenOrigin (originX, originY);
    }

    void giveFocus()
    {
        hosted.window->focus (GetParam() == HostFocus::pluginWindow ? hosted.window->embeddedChild() : hosted.window->id());
        hosted.pump (40);
    }

    void click (int x, int y, int clicks = 1)
    {
        hosted.window->movePointer (originX + x, originY + y);
        hosted.pump (40);

        for (int i = 0; i < clicks; ++i)
        {
            hosted.window->button (true);
            hosted.pump (20);
            hosted.window->button (false);
            hosted.pump (20);
        }

        hosted.pump (60);
    }

    void drag (int x, int y, int dy)
    {
        hosted.window->movePointer (originX + x, originY + y);
        hosted.pump (40);
        hosted.window->button (true);
        hosted.pump (40);

        for (int i = 1; i <= 10; ++i)
        {
            hosted.window->movePointer (originX + x, originY + y + dy * i / 10);
            hosted.pump (25);
        }

        hosted.window->button (false);
        hosted.pump (60);
    }

    void typeIntoSizeValue (const std::string& digits, float expected)
    {
        click (87, 218, 2);
        giveFocus();
        hosted.window->type (digits);
        hosted.window->key (XK_Return);
        EXPECT_TRUE (hosted.waitFor ([&] { return std::abs (hosted.instance.getParameter (size) - expected) < 0.001f; }, 5000))
            << "typed " << digits << ", Size is " << hosted.instance.getParameter (size);
    }

    FreshHomeAtScaleOne home;
    HostedVst2Editor hosted;
    int originX = 0, originY = 0, size = 0;
};
} // namespace

TEST_P (Vst2TypingOnScreen, AValueTextTakesTypedDigitsAgainAfterAKnobDrag)
{
    giveFocus();
    typeIntoSizeValue ("50", 0.5f);

    drag (317, 290, -40);
    typeIntoSizeValue ("25", 0.25f);
    typeIntoSizeValue ("70", 0.7f);
}

INSTANTIATE_TEST_SUITE_P (HostFocus, Vst2TypingOnScreen, ::testing::Values (HostFocus::pluginWindow, HostFocus::hostWindow), focusName);
