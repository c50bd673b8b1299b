#pragma once

// What the tests of an editor embedded in a host's own X11 window share, whatever the plug-in
// format: a fresh HOME, the host's loop run until a state holds, and a person clicking, dragging and
// typing into the editor while the host keeps its loop going between the steps.

#include "tests/support/PresetWalkHold.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/X11HostWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

// HOME points at a fresh folder for one test (the plug-in keeps its settings below it); the
// previous HOME comes back afterwards and the folder goes.
class FreshHome
{
public:
    FreshHome()
    {
        const char* home = std::getenv ("HOME");
        previous = home != nullptr ? home : "";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path base = previous.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path (previous);
        folder = base / "homes" / (std::string (test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        setenv ("HOME", folder.c_str(), 1);
    }

    ~FreshHome()
    {
        if (previous.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.c_str(), 1);

        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    FreshHome (const FreshHome&) = delete;
    FreshHome& operator= (const FreshHome&) = delete;

    std::filesystem::path settingsFile() const { return folder / ".config/BilmAudioLine/ORV-Nimbra.xml"; }

    // The scale the next editor opens at, and its colours in their stored form where given.
    void storeScale (const char* scale, const char* colours = nullptr) const
    {
        std::filesystem::create_directories (settingsFile().parent_path());
        std::ofstream out (settingsFile());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"scale\" val=\"" << scale << "\"/>\n";
        if (colours != nullptr)
            out << "  <VALUE name=\"Colors\" val=\"" << colours << "\"/>\n";
        out << "</PROPERTIES>\n";
    }

    // The scale the settings file holds, as stored.
    std::string storedScale() const
    {
        std::ifstream in (settingsFile());
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const auto all = text.str();
        return std::regex_search (all, match, std::regex ("name=\"scale\" val=\"([^\"]*)\"")) ? match[1].str() : std::string();
    }

private:
    std::string previous;
    std::filesystem::path folder;
};

// A fresh HOME whose settings ask for the design's own scale, 1.0, so that points of the design are
// points of the window.
class FreshHomeAtScaleOne : public FreshHome
{
public:
    FreshHomeAtScaleOne() { storeScale ("1.0"); }
};

// Whether the dynamic loader still has the module mapped.
inline bool isModuleLoaded (const char* path)
{
    if (void* handle = dlopen (path, RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (handle);
        return true;
    }
    return false;
}

// A press and release at a point of the design, with the editor shown at scale 1.0 in the host's
// window, as a person clicks; the host's loop is served between the steps.
inline void clickAtScaleOne (X11HostWindow& window, int x, int y, const std::function<void (int)>& pump)
{
    int originX = 0, originY = 0;
    window.screenOrigin (originX, originY);
    window.movePointer (originX + x, originY + y);
    pump (40);
    window.button (true);
    pump (20);
    window.button (false);
}

// After the host unloaded the module: no thread of the plug-in's may stay behind (waited for within
// a bound, as the last one may still be on its way out). The loader may keep the library mapped
// (symbols it must keep unique, a thread's storage the library registered); whether it went is only
// noted.
inline void expectNoThreadLeftAfterUnload (const char* modulePath, int threadsBefore)
{
    ::testing::Test::RecordProperty ("module_unmapped", isModuleLoaded (modulePath) ? "no" : "yes");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (threadsOfThisProcess() > threadsBefore && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_LE (threadsOfThisProcess(), threadsBefore);
}

// Runs one step of the host's loop over and over, at least once, until the time is up.
inline void runHostLoopFor (int milliseconds, const std::function<void()>& step)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    do
        step();
    while (std::chrono::steady_clock::now() < end);
}

// Runs the host's loop until the condition holds or the time is up; returns the condition.
inline bool runHostLoopUntil (const std::function<bool()>& condition, int timeoutMs, const std::function<void (int)>& pump)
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

// The editor has drawn at the design's size: the window shows more than its black background.
inline bool showsTheEditorAtScaleOne (const X11Grab& image)
{
    return image.isValid() && image.width >= 1314 && image.at (660, 500) != 0;
}

// What every driver of an embedded editor asks of a format's fixture: the host's window with the
// editor in it and a turn of the host's loop, and with them a wait on that loop.
class EmbeddedEditorHost
{
protected:
    virtual ~EmbeddedEditorHost() = default;

    virtual X11HostWindow& hostWindow() = 0;
    // One turn of the host's loop for the given time.
    virtual void pump (int milliseconds) = 0;

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pump (ms); });
    }
};

// Where the host leaves the keyboard focus once the user clicks into the editor: on the plug-in's
// own window (a host passing the keyboard on), or on its own window with the pointer over the
// editor, from where X hands the keys to the window under the pointer.
enum class HostFocus
{
    pluginWindow,
    hostWindow
};

inline std::string focusName (const ::testing::TestParamInfo<HostFocus>& info)
{
    return info.param == HostFocus::pluginWindow ? "OnThePluginsWindow" : "OnTheHostsWindow";
}

// A person at an editor shown at scale 1.0 in a host's window, the keyboard focus given as the
// test's parameter says. A format's fixture opens its editor, calls rememberWhereTheWindowIs() and
// says how its host runs its loop and reads the Size parameter.
class TypingIntoAnEmbeddedEditor : public ::testing::TestWithParam<HostFocus>,
                                   protected EmbeddedEditorHost
{
protected:
    // The Size parameter's normalised value as the host reads it.
    virtual double sizeValue() = 0;

    void rememberWhereTheWindowIs() { hostWindow().screenOrigin (originX, originY); }

    void giveFocus()
    {
        auto& window = hostWindow();
        window.focus (GetParam() == HostFocus::pluginWindow ? window.embeddedChild() : window.id());
        pump (40);
    }

    // A click at a point of the design.
    void click (int x, int y, int clicks = 1)
    {
        auto& window = hostWindow();
        window.movePointer (originX + x, originY + y);
        pump (40);

        for (int i = 0; i < clicks; ++i)
        {
            window.button (true);
            pump (20);
            window.button (false);
            pump (20);
        }

        pump (60);
    }

    void drag (int x, int y, int dy)
    {
        auto& window = hostWindow();
        window.movePointer (originX + x, originY + y);
        pump (40);
        window.button (true);
        pump (40);

        for (int i = 1; i <= 10; ++i)
        {
            window.movePointer (originX + x, originY + y + dy * i / 10);
            pump (25);
        }

        window.button (false);
        pump (60);
    }

    // The value text above SIZE takes what is typed; the parameter follows on Return.
    void typeIntoSizeValue (const std::string& digits, double expected)
    {
        click (87, 218, 2);
        giveFocus();
        hostWindow().type (digits);
        hostWindow().key (XK_Return);
        EXPECT_TRUE (waitFor ([&] { return std::abs (sizeValue() - expected) < 0.001; }, 5000))
            << "typed " << digits << ", Size is " << sizeValue();
    }

    // A value typed, a drag on COLOR, then two more entries into the same value text.
    void typeDigitsAgainAfterAKnobDrag()
    {
        giveFocus();
        typeIntoSizeValue ("50", 0.5);

        drag (317, 290, -40);
        typeIntoSizeValue ("25", 0.25);
        typeIntoSizeValue ("70", 0.7);
    }

    // The normalised Size a factory preset of the fresh home sets (the factory files hold values as
    // the parameters take them).
    static double factorySize (const std::string& relativePath)
    {
        const std::filesystem::path file = std::filesystem::path (std::getenv ("HOME")) / ".config/BilmAudioLine/ORV-Nimbra/presets"
                                           / relativePath;
        std::ifstream in (file);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch found;
        const auto content = text.str();
        if (! std::regex_search (content, found, std::regex (R"re(\ssize="([^"]*)")re")))
            return -1.0;
        return std::stod (found[1].str());
    }

    static std::filesystem::path presetFile (const std::string& relativePath)
    {
        return std::filesystem::path (std::getenv ("HOME")) / ".config/BilmAudioLine/ORV-Nimbra/presets" / relativePath;
    }

    // In the browser, at its opening scale: a search, a row picked, the name field clicked and
    // typed into, then the search box again. Each text field the user clicked takes what is typed
    // next, whichever had the keys before.
    void searchThenTheNameFieldThenTheSearchAgain()
    {
        const double waterSize = factorySize ("Factory ORV/FX/FX Water.orvnimbra");
        const double preDelaySize = factorySize ("Factory ORV/Drums/Drum Pre-Delay.orvnimbra");
        ASSERT_GE (waterSize, 0.0);
        ASSERT_GE (preDelaySize, 0.0);
        ASSERT_GT (std::abs (waterSize - preDelaySize), 0.01);

        giveFocus();
        click (479, 22);
        click (210, 154);
        giveFocus();
        hostWindow().type ("water");
        // The first row is FX Water once the list is read and filtered: picking it loads it.
        const auto pickFirstRowUntil = [this] (double expectedSize)
        {
            return waitFor ([&]
                            {
                                click (800, 60);
                                return std::abs (sizeValue() - expectedSize) < 0.001;
                            },
                            20000);
        };
        ASSERT_TRUE (pickFirstRowUntil (waterSize)) << "FX Water was never the first row to pick; Size is " << sizeValue();

        // The name field, clicked right of its text: the letters go after "FX Water", and the
        // browser's save icon renames the file.
        click (400, 22);
        giveFocus();
        hostWindow().type ("Qx");
        click (551, 22);
        const auto renamed = presetFile ("Factory ORV/FX/FX WaterQx.orvnimbra");
        EXPECT_TRUE (waitFor ([&] { return std::filesystem::exists (renamed); }, 5000))
            << "the letters typed into the name field did not rename the preset";
        EXPECT_FALSE (std::filesystem::exists (presetFile ("Factory ORV/FX/FX Water.orvnimbra")));

        // The search box again: emptied and given another search, whose first row loads.
        click (210, 154);
        giveFocus();
        for (int i = 0; i < 8; ++i)
            hostWindow().key (XK_BackSpace);
        hostWindow().type ("pre-delay");
        EXPECT_TRUE (pickFirstRowUntil (preDelaySize)) << "the search typed again did not reach the search box; Size is " << sizeValue();
        EXPECT_TRUE (std::filesystem::exists (renamed));
    }

    int originX = 0, originY = 0;
};
