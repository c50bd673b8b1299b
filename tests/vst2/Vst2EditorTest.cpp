// The VST2 editor as a DAW shows it: effEditOpen with a plain X11 window of the host's, made with
// Xlib, the host's GUI thread calling effEditIdle between its own work, the keyboard focus given
// as hosts give it and keys typed with XTest.

#include "tests/support/DelaySyncNotices.h"
#include "tests/support/EditorFitDriver.h"
#include "tests/support/EditorTeardownDriver.h"
#include "tests/support/EmbeddedEditorDriver.h"
#include "tests/support/ThreadWakeUps.h"
#include "tests/support/HostXErrorDriver.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
int parameterIndex (Vst2Instance& instance, const std::string& name)
{
    const auto index = instance.parameterIndex (name);
    if (index >= 0)
        return index;

    ADD_FAILURE() << "no parameter named " << name;
    return 0;
}

// One instance with its editor in a window of the host's.
struct HostedVst2Editor
{
    explicit HostedVst2Editor (const char* entryPoint = "VSTPluginMain") : instance (entryPoint) {}

    // What a host's GUI thread does between its own work: the plug-in's idle call and the
    // window's own events.
    void pump (int milliseconds)
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            if (window != nullptr)
                            {
                                instance.dispatch (vst24::effect::editIdle);
                                window->drainEvents();
                            }

                            std::this_thread::sleep_for (std::chrono::milliseconds (4));
                        });
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pump (ms); });
    }

    // As a host opens the editor: its size, a window of that size (under a bar of the host's own,
    // where asked) and effEditOpen with it.
    bool open (int barHeight = 0)
    {
        vst24::ERect* rect = nullptr;
        instance.dispatch (vst24::effect::editGetRect, 0, 0, &rect);

        if (rect == nullptr)
            return false;

        window = std::make_unique<X11HostWindow> (rect->right - rect->left, rect->bottom - rect->top, "ORV-Nimbra (VST2)", barHeight);
        return window->isOpen() && instance.dispatch (vst24::effect::editOpen, 0, 0, (void*) (uintptr_t) window->id()) != 0;
    }

    void close()
    {
        if (window == nullptr)
            return;

        if (instance.isValid())
            instance.dispatch (vst24::effect::editClose);

        window.reset();
    }

    // effClose as a host sends it when it removes the plug-in, whatever the editor is doing.
    void closeInstance()
    {
        instance.dispatch (vst24::effect::stopProcess);
        instance.dispatch (vst24::effect::mainsChanged, 0, 0);
        instance.dispatch (vst24::effect::close);
        instance.effect = nullptr;
    }

    ~HostedVst2Editor() { close(); }

    Vst2Instance instance;
    std::unique_ptr<X11HostWindow> window;
};

// The host's side of what the teardown and X-error drivers ask of it, for one instance: the host
// idles the editor until it closes it, whether the editor's window is still there or not. The home
// comes first, so the plug-in reads its settings there.
template <typename Driver, typename Home>
class Vst2HostFor : public Driver
{
protected:
    X11HostWindow& hostWindow() override { return *hosted.window; }

    void pump (int milliseconds) override
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            if (editorOpen)
                                hosted.instance.dispatch (vst24::effect::editIdle);
                            if (hosted.window != nullptr)
                                hosted.window->drainEvents();
                            std::this_thread::sleep_for (std::chrono::milliseconds (4));
                        });
    }

    void closeEditor() override
    {
        hosted.instance.dispatch (vst24::effect::editClose);
        editorOpen = false;
    }

    // The last instance: the module's JUCE closes its X connection, so every error it had coming
    // has arrived when this returns.
    void closeInstance() override
    {
        editorOpen = false;
        hosted.closeInstance();
    }

    Home home;
    HostedVst2Editor hosted;
    bool editorOpen = false;
};

class Vst2TypingOnScreen : public TypingIntoAnEmbeddedEditor
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hosted.instance.isValid());
        size = parameterIndex (hosted.instance, "Size");
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return hosted.window->embeddedChild() != 0 && hosted.window->isViewable(); }, 10000));
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));
        rememberWhereTheWindowIs();
    }

    X11HostWindow& hostWindow() override { return *hosted.window; }
    void pump (int milliseconds) override { hosted.pump (milliseconds); }
    double sizeValue() override { return hosted.instance.getParameter (size); }

    FreshHomeAtScaleOne home;
    HostedVst2Editor hosted;
    int size = 0;
};
} // namespace

TEST_P (Vst2TypingOnScreen, AValueTextTakesTypedDigitsAgainAfterAKnobDrag)
{
    typeDigitsAgainAfterAKnobDrag();
}

// A host unloads the module (the instance closed, then the library goes) while the preset list's
// load is held up in the presets folder: the module's end stops the load, and nothing of the
// module runs or stays behind once it is gone.
TEST (Vst2UnloadOnScreen, UnloadingTheModuleWhileAPresetLoadIsHeldUpLeavesNoThreadBehind)
{
    FreshHomeAtScaleOne home;
    const HeldPresetWalk held;
    const auto threadsBefore = threadsOfThisProcess();
    {
        HostedVst2Editor hosted;
        ASSERT_TRUE (hosted.instance.isValid());
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));
        // The browser icon.
        clickAtScaleOne (*hosted.window, 479, 22, [&] (int ms) { hosted.pump (ms); });
        ASSERT_TRUE (hosted.waitFor ([&] { return held.isHeld(); }, 20000)) << "the browser's load never reached the walk";
        hosted.close();
        hosted.closeInstance();
    }
    // The test host opened the library once for the whole process: closed here as a host closes it.
    void* module = dlopen (ORV_VST2_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr);
    dlclose (module);
    dlclose (module);
    expectNoThreadLeftAfterUnload (ORV_VST2_PATH, threadsBefore);
}

TEST_P (Vst2TypingOnScreen, TheBrowsersSearchThenItsNameFieldThenTheSearchAgainEachTakeTheirLetters)
{
    searchThenTheNameFieldThenTheSearchAgain();
}

INSTANTIATE_TEST_SUITE_P (HostFocus, Vst2TypingOnScreen, ::testing::Values (HostFocus::pluginWindow, HostFocus::hostWindow), focusName);

namespace
{
// The preset name a state chunk carries.
std::string programNameOf (const std::vector<char>& chunk)
{
    const std::string text (chunk.begin(), chunk.end());
    const std::string key = "programname=\"";
    const auto at = text.find (key);
    if (at == std::string::npos)
        return {};
    const auto end = text.find ('"', at + key.size());
    return end == std::string::npos ? std::string() : text.substr (at + key.size(), end - at - key.size());
}
} // namespace

// A preset the user picks with the editor's arrow changes state that no parameter carries: the
// host hears audioMasterUpdateDisplay, and the state it takes then names the new preset (a host
// that keeps the plug-in's state, as Audacity does, would otherwise bring the old one back).
TEST (Vst2PresetNoticeOnScreen, APresetChosenInTheEditorTellsTheHostToUpdate)
{
    FreshHomeAtScaleOne home;
    auto& host = Vst2TestHost::get();
    HostedVst2Editor hosted;
    ASSERT_TRUE (hosted.instance.isValid());
    hosted.instance.start (48000.0, 512);
    ASSERT_TRUE (hosted.open());
    ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));
    hosted.pump (200);
    const auto nameBefore = programNameOf (hosted.instance.getChunk());
    ASSERT_FALSE (nameBefore.empty());
    host.resetCounts();

    clickAtScaleOne (*hosted.window, 439, 21, [&] (int ms) { hosted.pump (ms); });
    EXPECT_TRUE (hosted.waitFor ([&] { return host.displayUpdates.load() > 0; }, 10000)) << "no audioMasterUpdateDisplay";
    const auto nameAfter = programNameOf (hosted.instance.getChunk());
    EXPECT_FALSE (nameAfter.empty());
    EXPECT_NE (nameAfter, nameBefore);
    EXPECT_GT (host.automates.load(), 0) << "the values moved with the preset";
    hosted.close();
}

// A switch the plug-in keeps for later is made by a thread of its own, not in the host's idle
// calls: with the editor open (JUCE's own message thread is stopped then) and the host calling no
// idle at all, a block size the host sets from inside a block is made once the block is out, and
// the blocks after it go to the processor in pieces of that size.
namespace
{
std::atomic<bool> smallerSizeSet { false };

void setASmallerBlockSizeOnce (vst24::AEffect* effect, int32_t opcode)
{
    if (opcode == vst24::host::getTime && ! smallerSizeSet.exchange (true))
        effect->dispatcher (effect, vst24::effect::setBlockSize, 0, 256, nullptr, 0.0f);
}
} // namespace

TEST (Vst2KeptSwitchOnScreen, IsMadeWithTheEditorOpenAndNoIdleCall)
{
    constexpr int kBlock = 4096;
    FreshHomeAtScaleOne home;
    auto& host = Vst2TestHost::get();
    HostedVst2Editor hosted;
    ASSERT_TRUE (hosted.instance.isValid());
    hosted.instance.start (48000.0, kBlock);
    ASSERT_TRUE (hosted.open());
    ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));

    const std::vector<std::vector<float>> quiet (2, std::vector<float> (kBlock, 0.01f));
    smallerSizeSet = false;
    host.callBack = setASmallerBlockSizeOnce;
    hosted.instance.process (quiet);
    host.callBack = nullptr;
    ASSERT_TRUE (smallerSizeSet.load());

    // From here on the host makes no call but its blocks.
    int pieces = 0;
    EXPECT_TRUE (waitUntil ([&] {
        const int asked = host.timeRequests;
        const auto output = hosted.instance.process (quiet);
        pieces = host.timeRequests - asked;
        return ! isSilent (output) && pieces == kBlock / 256;
    })) << "blocks of " << kBlock << " still went in " << pieces << " pieces";
    EXPECT_EQ (host.switchOnsInsideBlocks.load(), 0);
    hosted.close();
}

namespace
{
// The host counts audioMasterUpdateDisplay; its automation runs in a block on a thread of its own.
class Vst2DelaySyncHost final : public orvtest::DelaySyncNoticeHost
{
public:
    Vst2DelaySyncHost()
    {
        hosted.instance.start (48000.0, 512);
        sync = parameterIndex (hosted.instance, "Delay Sync");
        delay = parameterIndex (hosted.instance, "Delay");
    }

    void setDelay (double normalised) override { hosted.instance.setParameter (delay, (float) normalised); }
    void takeState() override { state = hosted.instance.getChunk(); }
    void restoreState() override { hosted.instance.setChunk (state); }

    void automateSync (bool on) override
    {
        std::thread audioThread ([&]
                           {
                               hosted.instance.setParameter (sync, on ? 1.0f : 0.0f);
                               hosted.instance.process (std::vector<std::vector<float>> (2, std::vector<float> (512, 0.0f)));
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

    int notices() override { return Vst2TestHost::get().displayUpdates.load(); }
    // audioMasterUpdateDisplay also says that the plug-in changed on its own: Ardour marks its
    // session modified for it, which automation played back must not do.
    bool hearsOfTheHostsOwnFlips() const override { return false; }

    std::string delayText() override
    {
        char text[256] {};
        hosted.instance.dispatch (vst24::effect::getParamDisplay, delay, 0, text);
        return text;
    }

    void pump (int milliseconds) override { hosted.pump (milliseconds); }

    HostedVst2Editor hosted;
    int sync = 0, delay = 0;
    std::vector<char> state;
};
} // namespace

// "Delay Sync" flipped by the host's automation, a restore and the editor's button: the host hears
// audioMasterUpdateDisplay once for the editor's flip, and for none of its own, and reads Delay's
// text anew.
TEST (Vst2DelaySyncNoticeOnScreen, EachFlipTellsTheHostThatTheDelaysTextsChanged)
{
    FreshHomeAtScaleOne home;
    Vst2DelaySyncHost host;
    ASSERT_TRUE (host.hosted.instance.isValid());
    host.walkTheDelaySyncNotices();
}

// A click that Xlib reads into its queue while a request of the plug-in's waits for its reply, outside
// the loop that reads the connection, reaches the editor through one message the plug-in posts. The
// close of the last instance reads events in as it closes JUCE's X connection, then shuts JUCE down
// and deletes that message unrun; a host that keeps the module loaded when a plug-in is removed and
// added again then had every later editor's such clicks wait in Xlib's queue for good. Three rounds
// of one editor and the last instance, in one process; in the third, a second instance made while
// the click waits on the connection asks where the pointer is, and that round trip reads it in.
TEST (Vst2QueuedClickOnScreen, AClickReadInOutsideTheLoopArrivesAfterTheLastInstanceClosedTwice)
{
    FreshHomeAtScaleOne home;
    auto& host = Vst2TestHost::get();

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        HostedVst2Editor hosted;
        ASSERT_TRUE (hosted.instance.isValid());
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));

        if (round == 3)
        {
            // The next-preset arrow, under the pointer: the host hears of the preset it loads. The
            // click goes to the editor's window alone, while the host's thread is away from the
            // plug-in's loop (a window manager that saw it would change the focus, and those events
            // would wake the loop for it).
            int x = 0, y = 0;
            hosted.window->screenOrigin (x, y);
            hosted.window->movePointer (x + 439, y + 21);
            hosted.pump (200);
            host.resetCounts();
            hosted.window->sendClick (439, 21);

            // A second instance, made meanwhile, asks where the pointer is: a round trip on JUCE's
            // connection outside its loop, which reads the click in.
            HostedVst2Editor second;
            ASSERT_TRUE (second.instance.isValid());

            EXPECT_TRUE (hosted.waitFor ([&] { return host.displayUpdates.load() > 0; }, 10000))
                << "the click never reached the editor";
            second.closeInstance();
        }

        hosted.close();
        hosted.closeInstance();
    }
}

//==============================================================================
namespace
{
// Fails the run, rather than hanging it, when a close does not come back.
class Watchdog
{
public:
    explicit Watchdog (const char* what)
        : thread ([this, what]
                  {
                      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

                      while (! done && std::chrono::steady_clock::now() < end)
                          std::this_thread::sleep_for (std::chrono::milliseconds (20));

                      if (! done)
                      {
                          std::fprintf (stderr, "%s did not return within 30 s\n", what);
                          std::_Exit (3);
                      }
                  })
    {
    }

    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

// How the editor stands when the host closes the instance from its GUI thread.
struct CloseCase
{
    const char* name;
    bool openEditor;
    bool closeEditorFirst;
    int clickX = 0, clickY = 0; // a click just before the close (0: none)
    // The host restores its state into the instance just before the close: the plug-in's notice
    // of it (audioMasterUpdateDisplay, sent from the message thread) is still to come.
    bool stateRestoredJustBefore = false;
    const char* entryPoint = "VSTPluginMain";
};

const CloseCase closeCases[] = {
    { "EditorNeverOpened", false, false },
    { "EditorOpen", true, false },
    { "EditorOpenedAndClosed", true, true },
    // The next-preset arrow: a preset load on its way.
    { "PresetLoadRunning", true, false, 439, 21 },
    // The browser's button: the list is read on the loader's thread.
    { "BrowserReloadRunning", true, false, 479, 22 },
    { "BrowserReloadRunningEditorClosed", true, true, 479, 22 },
    // No editor anywhere, so JUCE's own message thread runs until the close.
    { "EditorNeverOpenedStateJustRestored", false, false, 0, 0, true },
    { "EditorOpenedAndClosedStateJustRestored", true, true, 0, 0, true },
    // The only editor is the closing instance's own, and its end would start JUCE's message
    // thread again in the middle of the close.
    { "EditorOpenStateJustRestored", true, false, 0, 0, true },
    // An instance made through the older entry point closes the same way.
    { "EditorOpenStateJustRestoredMadeThroughMain", true, false, 0, 0, true, "main" },
};

std::string closeCaseName (const ::testing::TestParamInfo<CloseCase>& info)
{
    return info.param.name;
}

class Vst2CloseOnScreen : public ::testing::TestWithParam<CloseCase>
{
protected:
    // Opens the editor and, where asked, clicks into it, as the user did before the host closes,
    // and restores the host's state into the instance.
    void prepare (HostedVst2Editor& hosted, const CloseCase& c)
    {
        ASSERT_TRUE (hosted.instance.isValid());
        hosted.instance.start (48000.0, 512);

        if (c.stateRestoredJustBefore)
            chunk = hosted.instance.getChunk();

        if (c.openEditor)
            openAndClick (hosted, c);

        if (c.stateRestoredJustBefore)
        {
            ASSERT_FALSE (chunk.empty());
            hosted.instance.setChunk (chunk);
        }
    }

    void openAndClick (HostedVst2Editor& hosted, const CloseCase& c)
    {
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));

        if (c.clickX != 0)
        {
            int x = 0, y = 0;
            hosted.window->screenOrigin (x, y);
            hosted.window->movePointer (x + c.clickX, y + c.clickY);
            hosted.pump (30);
            hosted.window->button (true);
            hosted.pump (10);
            hosted.window->button (false);
            hosted.instance.dispatch (vst24::effect::editIdle);
        }

        if (c.closeEditorFirst)
            hosted.close();
    }

    FreshHomeAtScaleOne home;
    std::vector<char> chunk;
};
} // namespace

TEST_P (Vst2CloseOnScreen, ClosingFromTheHostsGuiThreadReturns)
{
    auto& host = Vst2TestHost::get();
    host.resetCounts();
    HostedVst2Editor hosted (GetParam().entryPoint);
    prepare (hosted, GetParam());

    {
        Watchdog watchdog ("effClose");
        hosted.closeInstance();
        hosted.close();
    }

    EXPECT_EQ (host.updatesFromAnInstanceBeingDestroyed.load(), 0);
}

// As Ardour runs plug-in editors: a thread of the host's own opens an instance's editor and
// calls its idle function all the time, while the GUI thread creates and closes other instances.
TEST (Vst2CloseBesideAnEditorThreadOnScreen, ClosingFromTheGuiThreadReturns)
{
    FreshHomeAtScaleOne home;
    HostedVst2Editor other;
    ASSERT_TRUE (other.instance.isValid());
    std::atomic<bool> stop { false }, ready { false };
    std::thread editorThread ([&]
                              {
                                  ready = other.open();

                                  while (! stop)
                                      other.pump (5);

                                  other.close();
                              });

    while (! ready && ! stop)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    for (int i = 0; i < 20; ++i)
    {
        HostedVst2Editor hosted;
        ASSERT_TRUE (hosted.instance.isValid());
        hosted.instance.start (48000.0, 512);
        Watchdog watchdog ("effClose beside an editor thread");
        hosted.closeInstance();
    }

    stop = true;
    editorThread.join();
}

// A host with two GUI threads: one makes instances, opens their editors, restores its state into
// them and closes them, each close right after its own idle call made it the plug-in's message
// thread, while the other keeps making editor calls on a second instance: idle, size, and closing
// and opening the editor again. The second thread's calls wait while an instance is closed; none
// hangs, and the plug-in does not call the host from an instance being destroyed.
TEST (Vst2CloseBesideAnotherGuiThreadsEditorCallsOnScreen, NeitherHangsNorCallsFromTheInstanceBeingDestroyed)
{
    FreshHomeAtScaleOne home;
    auto& host = Vst2TestHost::get();
    host.resetCounts();
    HostedVst2Editor other;
    ASSERT_TRUE (other.instance.isValid());
    std::atomic<bool> stop { false }, ready { false }, failed { false };
    std::atomic<int> editorCalls { 0 };
    std::thread editorThread ([&]
                              {
                                  if (! other.open())
                                  {
                                      failed = true;
                                      return;
                                  }
                                  ready = true;

                                  for (int turn = 0; ! stop; ++turn)
                                  {
                                      other.pump (5);
                                      vst24::ERect* rect = nullptr;
                                      other.instance.dispatch (vst24::effect::editGetRect, 0, 0, &rect);

                                      if (turn % 25 == 24)
                                      {
                                          other.close();
                                          if (! other.open())
                                              failed = true;
                                      }
                                      ++editorCalls;
                                  }

                                  other.close();
                              });

    // Ends the other thread however this test ends.
    struct StopAndJoin
    {
        ~StopAndJoin()
        {
            stop = true;
            thread.join();
        }
        std::atomic<bool>& stop;
        std::thread& thread;
    } stopAndJoin { stop, editorThread };

    while (! ready && ! failed)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    for (int i = 0; i < 10 && ! failed; ++i)
    {
        // Both threads' calls wait for each other here: a round that does not end is a hang.
        Watchdog watchdog ("an instance's round beside another GUI thread's editor calls");
        HostedVst2Editor hosted;
        ASSERT_TRUE (hosted.instance.isValid());
        hosted.instance.start (48000.0, 512);
        const auto chunk = hosted.instance.getChunk();
        ASSERT_TRUE (hosted.open());
        ASSERT_TRUE (hosted.waitFor ([&] { return hosted.window->embeddedChild() != 0 && hosted.window->isViewable(); }, 20000));
        hosted.pump (100);

        hosted.instance.dispatch (vst24::effect::editIdle);
        hosted.instance.setChunk (chunk);
        hosted.closeInstance();
        hosted.close();
    }

    // The other thread still gets its calls through.
    const auto callsBefore = editorCalls.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (editorCalls.load() <= callsBefore + 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_GT (editorCalls.load(), callsBefore + 3);

    EXPECT_FALSE (failed.load());
    EXPECT_EQ (host.updatesFromAnInstanceBeingDestroyed.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Orders, Vst2CloseOnScreen, ::testing::ValuesIn (closeCases), closeCaseName);

//==============================================================================
namespace
{
// The editor torn down in every order a host may use, with a dialog or a menu of it open or not.
class Vst2TeardownOnScreen : public Vst2HostFor<TearingDownAnEmbeddedEditor, FreshHomeAtScaleOne>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hosted.instance.isValid());
        hosted.instance.start (48000.0, 512);
        editorOpen = hosted.open();
        ASSERT_TRUE (editorOpen);
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));
    }
};
} // namespace

TEST_P (Vst2TeardownOnScreen, TheHostSeesNoXError)
{
    openThenTearDown();
}

INSTANTIATE_TEST_SUITE_P (Orders, Vst2TeardownOnScreen, ::testing::ValuesIn (everyTeardownCase()), teardownCaseName);

// The editor watches the windows above its own to know whether the host shows it. A host (or a
// window manager) that moves its window into a window of its own and destroys that one before the
// editor has looked leaves the editor's watch walking up to a window that is gone: the error that
// brings on the watch's connection is the watch's to take, and never reaches the host's handler,
// which ends a GTK host.
TEST (Vst2HostWindowWatchOnScreen, AWindowAboveTheEditorsThatGoesBeforeTheEditorLooksBringsTheHostNoXError)
{
    FreshHomeAtScaleOne home;
    HostedVst2Editor hosted;
    ASSERT_TRUE (hosted.instance.isValid());
    hosted.instance.start (48000.0, 512);
    ASSERT_TRUE (hosted.open());
    ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));

    Display* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto root = DefaultRootWindow (other);
    const auto errorsBefore = hostXErrors().load();

    for (int round = 0; round < 3; ++round)
    {
        // A frame of the host's own, outside the window manager's care, that takes the host's
        // window and goes again at once: the host's window back on the root, the frame destroyed,
        // all before the editor's next tick.
        XSetWindowAttributes attributes {};
        attributes.override_redirect = 1;
        const auto frame = XCreateWindow (other, root, 0, 0, 900, 700, 0, CopyFromParent, InputOutput, CopyFromParent,
                                          CWOverrideRedirect, &attributes);
        XMapWindow (other, frame);
        XReparentWindow (other, (::Window) hosted.window->id(), frame, 0, 0);
        XReparentWindow (other, (::Window) hosted.window->id(), root, 40, 40);
        XDestroyWindow (other, frame);
        XSync (other, 0);

        // The editor reads its watch's events on each of its ticks, every 20 ms: a few of them,
        // then the editor shows in the host's window again (the window manager frames it anew).
        hosted.pump (200);
        ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000))
            << "the editor did not show again after round " << round;
    }

    XCloseDisplay (other);
    hosted.close();
    hosted.closeInstance();
    EXPECT_EQ (hostXErrors().load() - errorsBefore, 0) << describeHostXErrors();
}

//==============================================================================
namespace
{
// The sleeps of the plug-in's threads (every thread but this one, the host's GUI thread, which
// calls the editor's idle while an editor is open) over a span of the host's loop, and what other
// programs' windows brought to the shared display meanwhile.
struct PluginWakeUps
{
    long long threads = 0;
    int otherPrograms = 0;
};

PluginWakeUps pluginWakeUpsOver (HostedVst2Editor& hosted, int milliseconds)
{
    RootWindowEvents others;
    const auto before = sleepsOfOtherThreads();
    hosted.pump (milliseconds);
    return { sleepsOfOtherThreads() - before, others.count() };
}

constexpr int kIdleSpanMs = 2000;
// A few wake-ups of JUCE's own at rest (the parameter tree's flush timer slows to twice a second)
// fall into one span or the other.
constexpr long long kRestingSlack = 3;
} // namespace

// An editor opened, hidden and closed costs what an instance never opened does, and at rest that is
// next to nothing: the plug-in's message thread wakes for no 20 ms tick of the processor's and no
// 4 Hz housekeeping of the wrapper's. Hidden is as Ardour hides a VST2 editor: it unmaps its
// window, tells the plug-in nothing and goes on calling the editor's idle; the hidden editor leaves
// the tick, and shown again it paints. (The tick woke the message thread 50 times a second for the
// instance's whole life, the housekeeping 4 more from the first opening of an editor on, and JUCE's
// timer thread, which posts the timers to the host's idle calls while an editor exists, another 50
// while one was hidden.)
TEST (Vst2IdleOnScreen, NeverOpenedHiddenOrClosedTheEditorLeavesThePluginsThreadsAtRest)
{
    FreshHomeAtScaleOne home;
    HostedVst2Editor hosted;
    ASSERT_TRUE (hosted.instance.isValid());
    hosted.instance.start (48000.0, 512);
    hosted.pump (500);

    const auto neverOpened = pluginWakeUpsOver (hosted, kIdleSpanMs);
    EXPECT_LE (neverOpened.threads, kIdleSpanMs / 200 + neverOpened.otherPrograms)
        << "an instance never opened woke the plug-in's threads " << neverOpened.threads << " times in " << kIdleSpanMs << " ms";
    const auto atRest = [&] (const PluginWakeUps& w, const char* state)
    {
        EXPECT_LE (w.threads, neverOpened.threads + kRestingSlack + w.otherPrograms)
            << state << ": the plug-in's threads woke " << w.threads << " times in " << kIdleSpanMs << " ms, never opened: "
            << neverOpened.threads << ", other programs' windows " << w.otherPrograms;
    };

    ASSERT_TRUE (hosted.open());
    ASSERT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 20000));
    hosted.pump (600);

    hosted.window->setMapped (false);
    // What the unmapping itself brings (the editor's last look, focus) comes first.
    hosted.pump (300);
    atRest (pluginWakeUpsOver (hosted, kIdleSpanMs), "hidden");

    hosted.window->setMapped (true);
    EXPECT_TRUE (hosted.waitFor ([&] { return showsTheEditorAtScaleOne (hosted.window->grab()); }, 10000))
        << "the editor did not paint again once shown";

    hosted.close();
    // The housekeeping's last turn comes a quarter of a second after the editor went.
    hosted.pump (600);
    atRest (pluginWakeUpsOver (hosted, kIdleSpanMs), "opened and closed");
}

//==============================================================================
namespace
{
// Editors opened and closed in windows of the host's that go, the instance processing meanwhile,
// with the host's X error handler counting what reaches it.
class Vst2XErrorsOnScreen : public Vst2HostFor<KeepingXErrorsFromTheHost, FreshHome>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hosted.instance.isValid());
        hosted.instance.start (48000.0, 512);
    }

    bool openEditor() override
    {
        hosted.window.reset();
        editorOpen = hosted.open();
        return editorOpen;
    }
};
} // namespace

TEST_F (Vst2XErrorsOnScreen, XEmbedFocusMessagesWhileTheFocusedWindowsGoBringTheHostNoErrorOfThePlugins)
{
    focusMessagesWhileTheFocusedWindowsGo();
}

TEST_F (Vst2XErrorsOnScreen, FastOpenAndCloseWhileTheHostDestroysItsWindowsBringsTheHostNoErrorOfThePlugins)
{
    fastOpenAndCloseWhileTheHostDestroysWindows (18);
}

TEST_F (Vst2XErrorsOnScreen, TheHostsHandlerSurvivesAHostThreadThatSwapsItWhileEditorsOpenAndClose)
{
    aHostThreadSwapsItsHandlerWhileEditorsOpenAndClose (12);
}

//==============================================================================
// The host follows its own window as Ardour does when the window manager resizes it: it sizes the
// plug-in's window to the room and asks the editor's size again (effEditGetRect). VST2 has no call
// that tells the plug-in what fits, so the editor keeps its size there.
class Vst2EditorFit : public EditorFitDriver
{
protected:
    X11HostWindow& hostWindow() override { return *hosted->window; }
    void pump (int milliseconds) override { hosted->pump (milliseconds); }
    bool openEditor (int barHeight) override
    {
        hosted = std::make_unique<HostedVst2Editor>();
        return hosted->instance.isValid() && hosted->open (barHeight);
    }
    void closeEditor() override { hosted.reset(); }
    void followTheHostWindow() override
    {
        int w = 0, h = 0;
        hosted->window->size (w, h);
        workarea::Connection c;
        XResizeWindow (c.display, hosted->window->embeddedChild(), (unsigned) w, (unsigned) h);
        XSync (c.display, 0);
        pump (200);
    }
    std::pair<int, int> editorSize() override
    {
        vst24::ERect* rect = nullptr;
        hosted->instance.dispatch (vst24::effect::editGetRect, 0, 0, &rect);
        return rect != nullptr ? std::make_pair (rect->right - rect->left, rect->bottom - rect->top) : std::make_pair (0, 0);
    }
    bool editorTakesTheRoom() const override { return false; }
    std::string format() const override { return "vst2"; }
    // VST2 has no call for it: the host sizes its window where it stands and the plug-in's window
    // inside it, and the editor finds its window at that size.
    void resizeFromTheHost (int width, int height) override
    {
        hosted->window->resize (width, height);
        workarea::Connection c;
        XResizeWindow (c.display, hosted->window->embeddedChild(), (unsigned) width, (unsigned) height);
        XSync (c.display, 0);
    }

    std::unique_ptr<HostedVst2Editor> hosted;
};

// Run on a display of their own, 1920 x 1200 (see the CMake file).
using Vst2EditorOnASmallScreen = Vst2EditorFit;

TEST_F (Vst2EditorOnASmallScreen, AMaximisedHostWindowKeepsTheEditorInsideItAndRestoringGivesItsSizeBack)
{
    FreshHome home;
    maximiseAndRestore (home);
}

TEST_F (Vst2EditorOnASmallScreen, KeepsItsSizeWhereverItsWindowStandsAndStoresOnlyTheUsersScale)
{
    for (const auto row : { Row::reopenedWhereItWasLeft, Row::shownBeforeItIsPlaced, Row::shownWhileTheWorkAreaMakesNoSense,
                            Row::hostResizePastTheWorkArea, Row::cornerDragToTheScreensCorner })
        keepsItsSizeWhereverItsWindowStands (row);
}

TEST_F (Vst2EditorOnASmallScreen, AStoredScaleTooLargeForTheScreenOpensSmallerAndStaysStored)
{
    // No bar; Ardour's bar of 34, and the margin of 6 it adds below the editor; the same in a host
    // that finds the editor's new size only a fifth of a second later, while its window, larger than
    // the editor meanwhile, looks like a larger frame, and in one that finds it only after a second,
    // longer than a frame needs to hold.
    const struct
    {
        int hostBar, margin, findsTheSizeAfterMs;
    } cases[] = { { 0, 0, 0 }, { 34, 6, 0 }, { 34, 6, 200 }, { 34, 6, 1000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("a bar of " + std::to_string (c.hostBar) + ", a margin of " + std::to_string (c.margin) + ", the size found after "
                      + std::to_string (c.findsTheSizeAfterMs) + " ms");
        FreshHome home;
        hostFindsTheSizeAfterMs = c.findsTheSizeAfterMs;
        openWithTooLittleRoom (home, "default", nullptr, c.hostBar, c.margin);
    }
}

//==============================================================================
namespace
{
// How the first of two instances goes while the user works in the second's editor.
enum class FirstGoes
{
    // As Ardour closes a VST2 editor's window (unmapped, the plug-in told nothing) and then
    // removes the plug-in from its track.
    editorHiddenThenInstanceRemoved,
    editorHiddenThenInstanceRemovedWithoutEditorClose,
    editorClosedThenInstanceRemoved,
    editorOpenInstanceRemoved,
    onlyItsEditorClosed,
};

enum class OpenInTheSecond
{
    presetSaveDialogWithANameTyped,
    presetMenu,
};

struct TwoInstancesCase
{
    const char* name;
    FirstGoes first;
    OpenInTheSecond open;
};

const TwoInstancesCase twoInstancesCases[] = {
    { "HiddenThenRemoved_SaveDialog", FirstGoes::editorHiddenThenInstanceRemoved, OpenInTheSecond::presetSaveDialogWithANameTyped },
    { "HiddenThenRemovedWithoutEditorClose_SaveDialog", FirstGoes::editorHiddenThenInstanceRemovedWithoutEditorClose,
      OpenInTheSecond::presetSaveDialogWithANameTyped },
    // An instance without an editor closed every menu of the process as it went.
    { "ClosedThenRemoved_PresetMenu", FirstGoes::editorClosedThenInstanceRemoved, OpenInTheSecond::presetMenu },
    { "RemovedWithItsEditorOpen_SaveDialog", FirstGoes::editorOpenInstanceRemoved, OpenInTheSecond::presetSaveDialogWithANameTyped },
    { "OnlyItsEditorClosed_SaveDialog", FirstGoes::onlyItsEditorClosed, OpenInTheSecond::presetSaveDialogWithANameTyped },
    { "HiddenThenRemoved_PresetMenu", FirstGoes::editorHiddenThenInstanceRemoved, OpenInTheSecond::presetMenu },
    { "OnlyItsEditorClosed_PresetMenu", FirstGoes::onlyItsEditorClosed, OpenInTheSecond::presetMenu },
};

std::string twoInstancesCaseName (const ::testing::TestParamInfo<TwoInstancesCase>& info)
{
    return info.param.name;
}

// Files below the folder whose names hold the text.
int filesNamedWith (const std::filesystem::path& folder, const std::string& text)
{
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder, ignored))
        if (entry.path().filename().string().find (text) != std::string::npos)
            ++count;
    return count;
}

class Vst2TwoInstancesOnScreen : public ::testing::TestWithParam<TwoInstancesCase>
{
protected:
    // A turn of the host's loop serves both instances' editors, as one GUI thread does.
    void pumpBoth (int milliseconds)
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            for (auto* hosted : { first.get(), second.get() })
                            {
                                if (hosted == nullptr || hosted->window == nullptr || ! hosted->instance.isValid())
                                    continue;
                                hosted->instance.dispatch (vst24::effect::editIdle);
                                hosted->window->drainEvents();
                            }
                            std::this_thread::sleep_for (std::chrono::milliseconds (4));
                        });
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pumpBoth (ms); });
    }

    void click (X11HostWindow& window, int x, int y)
    {
        clickAtScaleOne (window, x, y, [this] (int ms) { pumpBoth (ms); });
        pumpBoth (40);
    }

    FreshHomeAtScaleOne home;
    std::unique_ptr<HostedVst2Editor> first = std::make_unique<HostedVst2Editor>();
    std::unique_ptr<HostedVst2Editor> second = std::make_unique<HostedVst2Editor>();
};
} // namespace

// Ardour, VST2, two instances on two tracks: whatever becomes of the first instance, the dialog or
// menu open in the second's editor stays, and a name typed into the save dialog is still there to
// save with.
TEST_P (Vst2TwoInstancesOnScreen, WhatBecomesOfTheFirstLeavesTheSecondsDialogsAlone)
{
    const auto& c = GetParam();
    for (auto* hosted : { first.get(), second.get() })
    {
        ASSERT_TRUE (hosted->instance.isValid());
        hosted->instance.start (48000.0, 512);
        ASSERT_TRUE (hosted->open());
        ASSERT_TRUE (waitFor ([&] { return showsTheEditorAtScaleOne (hosted->window->grab()); }, 20000));
    }

    // The host keeps its windows till the end: the menu is told by the windows shown.
    if (c.first == FirstGoes::editorHiddenThenInstanceRemoved || c.first == FirstGoes::editorHiddenThenInstanceRemovedWithoutEditorClose)
        first->window->setMapped (false);
    else if (c.first == FirstGoes::editorClosedThenInstanceRemoved)
        first->instance.dispatch (vst24::effect::editClose);
    pumpBoth (100);

    auto& window = *second->window;
    const std::string typed = "QzTwo";
    const auto presets = std::filesystem::path (std::getenv ("HOME")) / ".config/BilmAudioLine/ORV-Nimbra/presets";
    int windowsWithTheMenu = 0;

    if (c.open == OpenInTheSecond::presetSaveDialogWithANameTyped)
    {
        // The toolbar's save icon; the dialog opens in the middle of the editor with its name field
        // holding the keyboard focus.
        const auto before = window.grab();
        click (window, 517, 22);
        ASSERT_TRUE (waitFor ([&]
                              {
                                  const auto now = window.grab();
                                  int changed = 0;
                                  for (int y = 420; y < 620; ++y)
                                      for (int x = 557; x < 757; ++x)
                                          changed += now.isValid() && before.at (x, y) != now.at (x, y) ? 1 : 0;
                                  return changed > 200 * 200 / 3;
                              },
                              15000))
            << "the save dialog did not open";
        // The name field, all of its text replaced.
        click (window, 800, 686);
        window.focus (window.embeddedChild());
        pumpBoth (40);
        window.key (XK_a, false, true);
        window.type (typed);
        pumpBoth (100);
        window.grab().writePng (std::string (ORV_SCREENSHOT_DIR) + "/two-instances-save-dialog-vst2-1.0.png");
        ASSERT_EQ (filesNamedWith (presets, typed), 0);
    }
    else
    {
        const auto shownBefore = window.shownTopLevelWindows();
        click (window, 240, 22);
        ASSERT_TRUE (waitFor ([&] { return window.shownTopLevelWindows() > shownBefore; }, 15000)) << "the preset menu did not open";
        windowsWithTheMenu = window.shownTopLevelWindows();
    }

    // The first instance goes, from the same GUI thread.
    if (c.first == FirstGoes::onlyItsEditorClosed)
        first->instance.dispatch (vst24::effect::editClose);
    else
    {
        if (c.first != FirstGoes::editorHiddenThenInstanceRemovedWithoutEditorClose && c.first != FirstGoes::editorClosedThenInstanceRemoved)
            first->instance.dispatch (vst24::effect::editClose);
        first->closeInstance();
    }
    // The host's loop goes on: whatever the first's end posted is delivered.
    pumpBoth (300);

    if (c.open == OpenInTheSecond::presetSaveDialogWithANameTyped)
    {
        // Return in the name field saves under the name typed before: the dialog and its text stayed.
        window.focus (window.embeddedChild());
        pumpBoth (40);
        window.key (XK_Return);
        EXPECT_TRUE (waitFor ([&] { return filesNamedWith (presets, typed) > 0; }, 10000))
            << "the second instance's save dialog, with the name typed into it, did not stay";
    }
    else
    {
        EXPECT_EQ (window.shownTopLevelWindows(), windowsWithTheMenu) << "the second instance's menu closed";
        window.key (XK_Escape);
        pumpBoth (100);
    }

    second->close();
    second->closeInstance();
    if (c.first == FirstGoes::onlyItsEditorClosed)
        first->closeInstance();
    first->window.reset();
}

INSTANTIATE_TEST_SUITE_P (Orders, Vst2TwoInstancesOnScreen, ::testing::ValuesIn (twoInstancesCases), twoInstancesCaseName);
