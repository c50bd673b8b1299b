// The VST3 editor as a DAW shows it: the module loaded through its factory alone, the view
// attached with IPlugView::attached to a plain X11 window of the host's made with Xlib, JUCE's
// events served through the host's run loop (IRunLoop, asked of the plug frame), the keyboard focus
// given as hosts give it and keys typed with XTest.

#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/base/funknown.cpp"

#include "tests/support/EditorFitDriver.h"
#include "tests/support/EditorTeardownDriver.h"
#include "tests/support/EmbeddedEditorDriver.h"
#include "tests/support/HostXErrorDriver.h"
#include "tests/support/ThreadWakeUps.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
namespace fs = std::filesystem;

// The host's objects live as long as the test; their reference counts are not needed.
#define ORV_NO_REFCOUNT                                          \
    uint32 PLUGIN_API addRef() override { return 1; }           \
    uint32 PLUGIN_API release() override { return 1; }

// The host's run loop, made on the host's UI thread. A host's loop is no more thread-safe than
// JUCE's own hosting one (a plain map of descriptors, walked while it calls the handlers), so the
// plug-in has to register and unregister on that thread, and not from inside the loop's call of
// one of its handlers: this one counts the calls that do either.
class RunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        checkCaller();
        ++registrations;
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        checkCaller();
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval interval) override
    {
        checkCaller();
        const auto period = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, interval));
        timers.push_back ({ handler, period, Clock::now() + period });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        checkCaller();
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const auto& t) { return t.handler == handler; }), timers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    ORV_NO_REFCOUNT

    // What the host's main loop does: waits until a descriptor is ready or a timer is due (at most
    // the given time), hands ready descriptors to their handlers and runs the timers that are due,
    // each at the interval it asked for.
    void serve (int timeoutMs)
    {
        auto wait = std::chrono::milliseconds (timeoutMs);

        for (const auto& t : timers)
            wait = std::min (wait, std::max (std::chrono::milliseconds (0),
                                              std::chrono::duration_cast<std::chrono::milliseconds> (t.due - Clock::now())));

        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });

        if (! fds.empty() && poll (fds.data(), (nfds_t) fds.size(), (int) wait.count()) > 0)
        {
            const auto ready = handlers;

            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                {
                    ++descriptorWakeUps;
                    inCallback = true;
                    ready[i].first->onFDIsSet (ready[i].second);
                    inCallback = false;
                }
        }
        else if (fds.empty())
        {
            std::this_thread::sleep_for (wait);
        }

        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> due;

        for (auto& t : timers)
            if (t.due <= now)
            {
                due.push_back (t.handler);
                t.due = std::max (t.due + t.period, now);
            }

        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [&] (const auto& t) { return t.handler == handler; }))
            {
                ++timerTicks;
                inCallback = true;
                handler->onTimer();
                inCallback = false;
            }
    }

    using Clock = std::chrono::steady_clock;

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        Clock::time_point due;
    };

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
    // How often the loop woke for a descriptor of the plug-in's, and ran a timer of its.
    long descriptorWakeUps = 0, timerTicks = 0;
    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> registrations { 0 }, callsOffTheHostThread { 0 }, callsFromInsideACallback { 0 };

private:
    void checkCaller()
    {
        if (std::this_thread::get_id() != hostThread)
            ++callsOffTheHostThread;
        if (inCallback)
            ++callsFromInsideACallback;
    }

    bool inCallback = false;
};

// The host's context as a factory and an instance get it (IPluginFactory3::setHostContext,
// initialize): the host application, which also hands out its run loop, as hosts built on the SDK
// and JUCE's hosting do. The plug-in's factory keeps it for the life of the module: it lives as
// long as the process.
class HostContext final : public Vst::IHostApplication
{
public:
    static HostContext& get()
    {
        static HostContext context;
        return context;
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "ORV test host";
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = &loop;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    RunLoop loop;
};

class PlugFrame final : public IPlugFrame
{
public:
    explicit PlugFrame (RunLoop& l) : loop (l) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        if (view == nullptr || rect == nullptr)
            return kInvalidArgument;
        // The host's window follows, where the host has one to size.
        if (onResize != nullptr)
            onResize (rect->getWidth(), rect->getHeight());
        return view->onSize (rect);
    }

    std::function<void (int, int)> onResize;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = &loop;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    ORV_NO_REFCOUNT

private:
    RunLoop& loop;
};

std::string moduleFile()
{
    const fs::path bundle (ORV_VST3_PATH);
    return (bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so")).string();
}

// The module, its component and controller connected to each other, and the controller's view.
struct Vst3Plugin
{
    // With a host context, the factory, the component and the controller get it (and through it
    // the host's run loop); without one, the view alone gets a run loop, from its frame.
    explicit Vst3Plugin (HostContext* hostContext = nullptr) : context (hostContext)
    {
        module = dlopen (moduleFile().c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();

        if (auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")))
            entry (module);

        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;

        if (factory == nullptr)
            return;

        // The factory keeps what it was told last: a test without a context takes it back.
        IPluginFactory3* factory3 = nullptr;
        if (factory->queryInterface (IPluginFactory3::iid, (void**) &factory3) == kResultOk && factory3 != nullptr)
        {
            factory3->setHostContext (context);
            factory3->release();
        }

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
                break;
            }
        }

        if (component == nullptr || component->initialize (context) != kResultOk)
            return;

        TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr || controller->initialize (context) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~Vst3Plugin()
    {
        closeView();

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        // The module stays loaded: JUCE keeps process-wide state that outlives an instance.
    }

    // As a host opens the editor: the view's size, a window of that size (under a bar of the
    // host's own, where asked) and the view attached to it.
    bool openView (int barHeight = 0)
    {
        view = controller != nullptr ? controller->createView (Vst::ViewType::kEditor) : nullptr;

        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;

        view->setFrame (&frame);
        ViewRect rect {};

        if (view->getSize (&rect) != kResultOk)
            return false;

        window = std::make_unique<X11HostWindow> (rect.getWidth(), rect.getHeight(), "ORV-Nimbra (VST3)", barHeight);
        return window->isOpen() && view->attached ((void*) (uintptr_t) window->id(), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    void closeView()
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }

        window.reset();
    }

    // A host that lets the view go without removing it first, as when it closes the instance
    // with the editor open; the host's window stays the host's business.
    void dropViewUnremoved()
    {
        if (view != nullptr)
        {
            view->release();
            view = nullptr;
        }
    }

    void pump (int milliseconds)
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            loop.serve (context != nullptr ? 2 : 4);

                            if (context != nullptr)
                                context->loop.serve (2);

                            if (window != nullptr)
                                window->drainEvents();
                        });
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        return runHostLoopUntil (condition, timeoutMs, [this] (int ms) { pump (ms); });
    }

    Vst::ParamID parameter (const std::string& title)
    {
        for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            std::string text;

            for (auto c : info.title)
            {
                if (c == 0)
                    break;
                text += (char) c;
            }

            if (text == title)
                return info.id;
        }

        ADD_FAILURE() << "no parameter titled " << title;
        return 0;
    }

    HostContext* context = nullptr;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    RunLoop loop;
    PlugFrame frame { loop };
    std::unique_ptr<X11HostWindow> window;
};

class Vst3TypingOnScreen : public TypingIntoAnEmbeddedEditor
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Vst3Plugin>();
        ASSERT_NE (plugin->controller, nullptr);
        size = plugin->parameter ("Size");
        ASSERT_TRUE (plugin->openView());
        ASSERT_TRUE (plugin->waitFor ([&] { return plugin->window->embeddedChild() != 0 && showsTheEditorAtScaleOne (plugin->window->grab()); },
                                      20000));
        rememberWhereTheWindowIs();
    }

    void TearDown() override { plugin.reset(); }

    X11HostWindow& hostWindow() override { return *plugin->window; }
    void pump (int milliseconds) override { plugin->pump (milliseconds); }
    double sizeValue() override { return plugin->controller->getParamNormalized (size); }

    FreshHomeAtScaleOne home;
    std::unique_ptr<Vst3Plugin> plugin;
    Vst::ParamID size = 0;
};
} // namespace

TEST_P (Vst3TypingOnScreen, AValueTextTakesTypedDigitsAgainAfterAKnobDrag)
{
    typeDigitsAgainAfterAKnobDrag();
}

// A host unloads the module (ModuleExit, then the library goes) while the preset list's load is
// held up in the presets folder: the module's end stops the load, and nothing of the module runs or
// stays behind once it is gone.
TEST (Vst3UnloadOnScreen, UnloadingTheModuleWhileAPresetLoadIsHeldUpLeavesNoThreadBehind)
{
    FreshHomeAtScaleOne home;
    const HeldPresetWalk held;
    const auto threadsBefore = threadsOfThisProcess();
    void* module = nullptr;
    {
        auto plugin = std::make_unique<Vst3Plugin>();
        module = plugin->module;
        ASSERT_NE (plugin->controller, nullptr);
        ASSERT_TRUE (plugin->openView());
        ASSERT_TRUE (plugin->waitFor ([&] { return plugin->window->embeddedChild() != 0 && showsTheEditorAtScaleOne (plugin->window->grab()); },
                                      20000));
        // The browser icon.
        clickAtScaleOne (*plugin->window, 479, 22, [&] (int ms) { plugin->pump (ms); });
        ASSERT_TRUE (plugin->waitFor ([&] { return held.isHeld(); }, 20000)) << "the browser's load never reached the walk";
    }
    ASSERT_NE (module, nullptr);
    if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
        exit();
    dlclose (module);
    expectNoThreadLeftAfterUnload (moduleFile().c_str(), threadsBefore);
}

TEST_P (Vst3TypingOnScreen, TheBrowsersSearchThenItsNameFieldThenTheSearchAgainEachTakeTheirLetters)
{
    searchThenTheNameFieldThenTheSearchAgain();
}

INSTANTIATE_TEST_SUITE_P (HostFocus, Vst3TypingOnScreen, ::testing::Values (HostFocus::pluginWindow, HostFocus::hostWindow), focusName);

//==============================================================================
namespace
{
// The host's side of the controller: the edits, restarts and dirty marks the plug-in sends.
class ComponentHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { ++edits; return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        ++restarts;
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            ++valueRestarts;
            if (insideHostLoad)
                ++loadRestarts;
            if (onValuesRestart)
                onValuesRestart();
        }
        return kResultOk;
    }

    tresult PLUGIN_API setDirty (TBool state) override
    {
        if (state)
            ++dirtyMarks;
        return kResultOk;
    }

    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
        {
            *obj = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    ORV_NO_REFCOUNT

    // What the host does when told to read the values again.
    std::function<void()> onValuesRestart;

    // Restarts of the values: all, and those made while the host is inside its own load.
    bool insideHostLoad = false;
    int edits = 0, restarts = 0, valueRestarts = 0, loadRestarts = 0, dirtyMarks = 0;
};

// A host's copy of a state: what getState writes, what setState reads back.
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<size_t> ((size_t) std::max (0, numBytes), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += (size_t) n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* data = static_cast<const char*> (buffer);
        bytes.resize (std::max (bytes.size(), position + (size_t) numBytes));
        std::memcpy (bytes.data() + position, data, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekCur ? (int64) position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    ORV_NO_REFCOUNT

    std::vector<char> bytes;
    size_t position = 0;
};
} // namespace

// A preset the user picks with the editor's arrow changes state that no parameter carries (the
// preset's name, the delay-network setting): the host is told to keep the state as changed
// (IComponentHandler2::setDirty) and to read every value again (a restart with kParamValuesChanged).
// A state the host loads itself is not marked as changed, and its values are restarted once, by
// setComponentState. The host answers each restart as a host with a generic view and a copy of the
// state does, by reading every value and the state: that brings no further notice.
TEST (Vst3PresetNoticeOnScreen, APresetChosenInTheEditorMarksTheStateDirtyAHostLoadDoesNot)
{
    FreshHomeAtScaleOne home;
    Vst3Plugin plugin;
    ASSERT_NE (plugin.controller, nullptr);
    ComponentHandler handler;
    std::vector<double> hostView;
    handler.onValuesRestart = [&]
    {
        hostView.clear();
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            plugin.controller->getParameterInfo (i, info);
            hostView.push_back (plugin.controller->getParamNormalized (info.id));
        }
        MemoryStream copy;
        plugin.component->getState (&copy);
    };
    ASSERT_EQ (plugin.controller->setComponentHandler (&handler), kResultOk);
    ASSERT_TRUE (plugin.openView());
    ASSERT_TRUE (plugin.waitFor ([&] { return plugin.window->embeddedChild() != 0 && showsTheEditorAtScaleOne (plugin.window->grab()); },
                                 20000));

    MemoryStream before;
    ASSERT_EQ (plugin.component->getState (&before), kResultOk);
    const auto size = plugin.parameter ("Size");
    const auto sizeBefore = plugin.controller->getParamNormalized (size);
    plugin.pump (200);
    handler.valueRestarts = handler.loadRestarts = handler.dirtyMarks = 0;

    clickAtScaleOne (*plugin.window, 439, 21, [&] (int ms) { plugin.pump (ms); });
    EXPECT_TRUE (plugin.waitFor ([&] { return handler.dirtyMarks > 0 && handler.valueRestarts > 0; }, 10000))
        << handler.dirtyMarks << " dirty marks, " << handler.valueRestarts << " restarts of the values";
    EXPECT_NE (plugin.controller->getParamNormalized (size), sizeBefore) << "the arrow loaded no other preset";
    plugin.pump (500);
    EXPECT_EQ (handler.valueRestarts, 1) << "one preset, one restart";
    EXPECT_EQ (handler.dirtyMarks, 1);
    EXPECT_EQ (handler.loadRestarts, 0);
    EXPECT_FALSE (hostView.empty());

    // The host's own load: the state it saved before, into the component and the controller.
    handler.valueRestarts = handler.loadRestarts = handler.dirtyMarks = 0;
    before.position = 0;
    ASSERT_EQ (plugin.component->setState (&before), kResultOk);
    before.position = 0;
    handler.insideHostLoad = true;
    ASSERT_EQ (plugin.controller->setComponentState (&before), kResultOk);
    handler.insideHostLoad = false;
    plugin.pump (500);
    EXPECT_EQ (handler.dirtyMarks, 0);
    EXPECT_EQ (handler.loadRestarts, 1) << "setComponentState's own restart";
    EXPECT_EQ (handler.valueRestarts, 1) << "a restart besides setComponentState's";
    EXPECT_NEAR (plugin.controller->getParamNormalized (size), sizeBefore, 1.0e-6);
    plugin.controller->setComponentHandler (nullptr);
}

//==============================================================================
namespace
{
// The editor torn down in every order a host may use, with a dialog or a menu of it open or not.
class Vst3TeardownOnScreen : public TearingDownAnEmbeddedEditor
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Vst3Plugin>();
        ASSERT_NE (plugin->controller, nullptr);
        ASSERT_TRUE (plugin->openView());
        ASSERT_TRUE (plugin->waitFor ([&] { return plugin->window->embeddedChild() != 0 && showsTheEditorAtScaleOne (plugin->window->grab()); },
                                      20000));
    }

    void TearDown() override
    {
        closeInstance();
        window.reset();
    }

    X11HostWindow& hostWindow() override { return window != nullptr ? *window : *plugin->window; }

    void pump (int milliseconds) override
    {
        if (plugin != nullptr)
            plugin->pump (milliseconds);
        else
            runHostLoopFor (milliseconds, [this] { hostWindow().drainEvents(); });
    }

    void closeEditor() override
    {
        // The window is the host's: it goes when the host destroys it, not with the view.
        window = std::move (plugin->window);
        plugin->closeView();
    }

    // The last instance: the module's JUCE closes its X connection, so every error it had coming
    // has arrived when this returns.
    void closeInstance() override
    {
        if (plugin == nullptr)
            return;

        if (window == nullptr)
            window = std::move (plugin->window);

        plugin->dropViewUnremoved();
        plugin.reset();
    }

    FreshHomeAtScaleOne home;
    std::unique_ptr<Vst3Plugin> plugin;
    std::unique_ptr<X11HostWindow> window;
};
} // namespace

TEST_P (Vst3TeardownOnScreen, TheHostSeesNoXError)
{
    openThenTearDown();
}

INSTANTIATE_TEST_SUITE_P (Orders, Vst3TeardownOnScreen, ::testing::ValuesIn (everyTeardownCase()), teardownCaseName);

//==============================================================================
namespace
{
// Editors opened and closed in windows of the host's that go, with the host's X error handler
// counting what reaches it.
class Vst3XErrorsOnScreen : public KeepingXErrorsFromTheHost
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<Vst3Plugin>();
        ASSERT_NE (plugin->controller, nullptr);
    }

    bool openEditor() override
    {
        plugin->window.reset();
        return plugin->openView();
    }

    X11HostWindow& hostWindow() override { return *plugin->window; }
    void pump (int milliseconds) override { plugin->pump (milliseconds); }

    void closeEditor() override
    {
        // The view goes; the window is the host's, and stays until the host destroys it.
        auto window = std::move (plugin->window);
        plugin->closeView();
        plugin->window = std::move (window);
    }

    void closeInstance() override { plugin.reset(); }

    FreshHome home;
    std::unique_ptr<Vst3Plugin> plugin;
};
} // namespace

TEST_F (Vst3XErrorsOnScreen, XEmbedFocusMessagesWhileTheFocusedWindowsGoBringTheHostNoErrorOfThePlugins)
{
    focusMessagesWhileTheFocusedWindowsGo();
}

TEST_F (Vst3XErrorsOnScreen, FastOpenAndCloseWhileTheHostDestroysItsWindowsBringsTheHostNoErrorOfThePlugins)
{
    fastOpenAndCloseWhileTheHostDestroysWindows (18);
}

TEST_F (Vst3XErrorsOnScreen, TheHostsHandlerSurvivesAHostThreadThatSwapsItWhileEditorsOpenAndClose)
{
    aHostThreadSwapsItsHandlerWhileEditorsOpenAndClose (12);
}

//==============================================================================
// The plug-in registers its descriptors with the host's run loops (the one the host context hands
// out, kept by the factory and each instance, and each view's frame's): only on the host's UI
// thread, never from inside the loop's call of a handler, and every registration is undone before
// the view or the instance that made it goes. Instances come and go with their views open, closed,
// dropped unremoved or over a window the host destroyed, beside a second instance or alone (when
// the last goes, JUCE's own message thread starts again; the next registration stops it).
TEST (Vst3RunLoopOnScreen, RegistrationsStayOnTheHostsThreadAndGoWithTheirViewsAndInstances)
{
    FreshHomeAtScaleOne home;
    auto& context = HostContext::get();
    const auto errorsBefore = hostXErrors().load();

    enum class ViewEnd
    {
        removed,
        droppedUnremoved,
        windowDestroyedFirst
    };

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto viewEnd = (ViewEnd) (round % 3);
        const bool beside = round % 4 >= 2;

        auto plugin = std::make_unique<Vst3Plugin> (&context);
        ASSERT_NE (plugin->controller, nullptr);
        std::unique_ptr<Vst3Plugin> other;

        if (beside)
        {
            other = std::make_unique<Vst3Plugin> (&context);
            ASSERT_NE (other->controller, nullptr);
            ASSERT_TRUE (other->openView());
        }

        ASSERT_TRUE (plugin->openView());
        ASSERT_TRUE (plugin->waitFor ([&] { return plugin->window->embeddedChild() != 0 && plugin->window->isViewable(); }, 20000));
        plugin->pump (100);
        if (other != nullptr)
            other->pump (50);

        // The view's frame has its own loop; what the view registered there goes with it.
        auto& frameLoop = plugin->loop;

        switch (viewEnd)
        {
            case ViewEnd::removed:
                plugin->closeView();
                break;
            case ViewEnd::droppedUnremoved:
                plugin->dropViewUnremoved();
                plugin->window.reset();
                break;
            case ViewEnd::windowDestroyedFirst:
                plugin->window->destroy();
                plugin->closeView();
                break;
        }

        EXPECT_TRUE (frameLoop.handlers.empty());
        EXPECT_TRUE (frameLoop.timers.empty());
        plugin->pump (50);
        plugin.reset();

        if (other != nullptr)
        {
            other->pump (50);
            EXPECT_FALSE (other->loop.handlers.empty() && context.loop.handlers.empty()) << "the other instance's view lost its events";
            other.reset();
        }

        // Nothing of the plug-in's is left with the host once its last instance has gone.
        EXPECT_TRUE (context.loop.handlers.empty());
        EXPECT_TRUE (context.loop.timers.empty());
        runHostLoopFor (30, [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
    }

    // The instances did register with the host context's loop: the counts below had calls to see.
    EXPECT_GT (context.loop.registrations.load(), 0);
    EXPECT_EQ (context.loop.callsOffTheHostThread.load(), 0);
    EXPECT_EQ (context.loop.callsFromInsideACallback.load(), 0);
    EXPECT_EQ (hostXErrors().load() - errorsBefore, 0) << describeHostXErrors();
}

namespace
{
// What the plug-in woke over a span of the host's loop: the loop's calls into the plug-in (a ready
// descriptor of the plug-in's, or a timer it registered) and the sleeps of every thread but the
// host's; and what other programs' windows brought to the shared display meanwhile, which wakes
// JUCE's X connection too.
struct WakeUps
{
    long hostLoop = 0;
    long long pluginThreads = 0;
    int otherPrograms = 0;
};

long loopCalls (const Vst3Plugin& plugin, const HostContext& context)
{
    return plugin.loop.descriptorWakeUps + plugin.loop.timerTicks + context.loop.descriptorWakeUps + context.loop.timerTicks;
}

WakeUps wakeUpsOver (Vst3Plugin& plugin, HostContext& context, int milliseconds)
{
    RootWindowEvents others;
    const auto threadsBefore = sleepsOfOtherThreads();
    const auto loopBefore = loopCalls (plugin, context);
    plugin.pump (milliseconds);
    return { loopCalls (plugin, context) - loopBefore, sleepsOfOtherThreads() - threadsBefore, others.count() };
}

constexpr int kSpanMs = 2000;
// A few calls of JUCE's own at rest (the parameter tree's flush timer slows to twice a second)
// fall into one span or the other.
constexpr long kRestingSlack = 3;
} // namespace

// An editor opened, hidden and closed costs the host what an instance never opened does, and at
// rest that is next to nothing: the processor's 20 ms tick runs only while something needs it.
// The host hands out its run loop with the instance, as hosts built on the SDK do, so the loop
// serves the plug-in before, while and after the editor is open. Hidden is as Ardour hides a VST3
// editor: it unmaps its window and tells the plug-in nothing. Open, the editor keeps time by the
// tick, which wakes the host's loop through a descriptor of the plug-in's only when it is due, and
// no thread of the plug-in's; hidden, it leaves the tick. (The tick ran for the instance's whole
// life on a 20 ms timer of the host's loop: 50 calls a second, never opened, hidden or closed;
// before that JUCE's timer thread posted every tick to the loop and waited for its return.)
TEST (Vst3IdleOnScreen, NeverOpenedHiddenOrClosedTheEditorLeavesTheHostsLoopAndThePluginsThreadsAtRest)
{
    FreshHomeAtScaleOne home;
    auto& context = HostContext::get();
    Vst3Plugin plugin (&context);
    ASSERT_NE (plugin.controller, nullptr);
    plugin.pump (500);

    const auto neverOpened = wakeUpsOver (plugin, context, kSpanMs);
    EXPECT_LE (neverOpened.hostLoop, kSpanMs / 200 + neverOpened.otherPrograms)
        << "an instance never opened woke the host's loop " << neverOpened.hostLoop << " times in " << kSpanMs << " ms";
    // What the host's loop is woken for at rest, and what the plug-in's threads then do.
    const auto atRest = [&] (const WakeUps& w, const char* state)
    {
        EXPECT_LE (w.hostLoop, neverOpened.hostLoop + kRestingSlack + w.otherPrograms)
            << state << ": " << w.hostLoop << " calls into the plug-in in " << kSpanMs << " ms, never opened: " << neverOpened.hostLoop
            << ", other programs' windows " << w.otherPrograms;
        EXPECT_LE (w.pluginThreads, neverOpened.pluginThreads + 10)
            << state << ": the plug-in's threads woke " << w.pluginThreads << " times, never opened: " << neverOpened.pluginThreads;
    };

    ASSERT_TRUE (plugin.openView());
    ASSERT_TRUE (plugin.waitFor ([&] { return plugin.window->embeddedChild() != 0 && showsTheEditorAtScaleOne (plugin.window->grab()); },
                                 20000));
    plugin.pump (200);

    const auto open = wakeUpsOver (plugin, context, kSpanMs);
    EXPECT_GE (open.hostLoop, kSpanMs / 40) << "the open editor's tick woke the host's loop only " << open.hostLoop << " times in " << kSpanMs << " ms";
    EXPECT_LE (open.pluginThreads, 20) << "open: the plug-in's threads woke " << open.pluginThreads << " times";

    plugin.window->setMapped (false);
    // What the unmapping itself brings (the editor's last look, focus) comes first.
    plugin.pump (300);
    atRest (wakeUpsOver (plugin, context, kSpanMs), "hidden");

    plugin.window->setMapped (true);
    EXPECT_TRUE (plugin.waitFor ([&] { return showsTheEditorAtScaleOne (plugin.window->grab()); }, 10000))
        << "the editor did not paint again once shown";

    plugin.closeView();
    plugin.pump (500);
    atRest (wakeUpsOver (plugin, context, kSpanMs), "opened and closed");
}

//==============================================================================
// The host follows its own window as Ardour does when the window manager resizes it: it asks the
// view what fits the room (checkSizeConstraint) and gives it that (onSize); its window stays as the
// window manager made it. The plug-in's own requests to resize move the host's window too.
class Vst3EditorFit : public EditorFitDriver
{
protected:
    X11HostWindow& hostWindow() override { return *plugin->window; }
    void pump (int milliseconds) override
    {
        runHostLoopFor (milliseconds,
                        [this]
                        {
                            plugin->pump (0);
                            // GTK gives the view the size of its window on the loop's next turn.
                            if (givesTheAllocationOnItsNextTurn)
                                giveTheAllocation();
                        });
    }
    void giveTheAllocation()
    {
        if (const auto size = std::exchange (allocation, std::nullopt); size.has_value() && plugin->view != nullptr)
        {
            ViewRect rect (0, 0, size->first, size->second);
            plugin->view->onSize (&rect);
        }
    }
    bool openEditor (int barHeight) override
    {
        plugin = std::make_unique<Vst3Plugin>();
        resizeRequests = 0;
        askedToBeSmaller = false;
        firstLayout = {};
        allocation.reset();
        plugin->frame.onResize = [this] (int width, int height)
        {
            ++resizeRequests;
            askedToBeSmaller = askedToBeSmaller || width < firstLayout.first || height < firstLayout.second;
            if (plugin->window == nullptr)
                return;
            if (noSmallerThanItsFirstLayout)
            {
                width = std::max (width, firstLayout.first);
                height = std::max (height, firstLayout.second);
                allocation = std::make_pair (width, height);
            }
            plugin->window->resize (width, height);
        };
        if (plugin->controller == nullptr || ! plugin->openView (barHeight))
            return false;
        // As Ardour lays out its window: GTK sizes the view at 1 x 1 first, then at the size the
        // view asked for.
        ViewRect asked {}, tiny (0, 0, 1, 1);
        plugin->view->getSize (&asked);
        plugin->view->onSize (&tiny);
        plugin->view->onSize (&asked);
        firstLayout = { asked.getWidth(), asked.getHeight() };
        return true;
    }
    void closeEditor() override { plugin.reset(); }
    void followTheHostWindow() override
    {
        int w = 0, h = 0;
        plugin->window->size (w, h);
        ViewRect rect (0, 0, w, h);
        ASSERT_EQ (plugin->view->checkSizeConstraint (&rect), kResultTrue);
        EXPECT_LE (rect.getWidth(), w);
        EXPECT_LE (rect.getHeight(), h);
        ASSERT_EQ (plugin->view->onSize (&rect), kResultTrue);
    }
    std::pair<int, int> editorSize() override
    {
        ViewRect rect {};
        EXPECT_EQ (plugin->view->getSize (&rect), kResultTrue);
        return { rect.getWidth(), rect.getHeight() };
    }
    std::string format() const override { return "vst3"; }
    // As Ardour follows its window's new size: checkSizeConstraint with the room, onSize with the
    // answer, and its window takes that size where it stands.
    void resizeFromTheHost (int width, int height) override
    {
        ViewRect rect (0, 0, width, height);
        ASSERT_EQ (plugin->view->checkSizeConstraint (&rect), kResultTrue);
        ASSERT_EQ (plugin->view->onSize (&rect), kResultTrue);
        plugin->window->resize (rect.getWidth(), rect.getHeight());
    }

    std::unique_ptr<Vst3Plugin> plugin;
    // As Ardour's window, which GTK keeps no smaller than the view's first size: a smaller size
    // the view asks for leaves the window as it is, and the view gets the window's size back.
    bool noSmallerThanItsFirstLayout = false;
    std::pair<int, int> firstLayout;
    std::optional<std::pair<int, int>> allocation;
    bool givesTheAllocationOnItsNextTurn = true;
    // How many times the view asked the host to resize it (IPlugFrame::resizeView), and whether
    // it asked for less than its first size.
    int resizeRequests = 0;
    bool askedToBeSmaller = false;
};

// Run on a display of their own, 1920 x 1200 (see the CMake file).
using Vst3EditorOnASmallScreen = Vst3EditorFit;

TEST_F (Vst3EditorOnASmallScreen, AMaximisedHostWindowKeepsTheEditorInsideItAndRestoringGivesItsSizeBack)
{
    FreshHome home;
    maximiseAndRestore (home);
}

TEST_F (Vst3EditorOnASmallScreen, ASizeTheHostGivesAsItHidesTheEditorIsNotStored)
{
    aSizeTheHostGivesAsItHidesTheEditorIsNotStored();
}

TEST_F (Vst3EditorOnASmallScreen, KeepsItsSizeWhereverItsWindowStandsAndStoresOnlyTheUsersScale)
{
    for (const auto row : { Row::reopenedWhereItWasLeft, Row::shownBeforeItIsPlaced, Row::shownWhileTheWorkAreaMakesNoSense,
                            Row::hostResizePastTheWorkArea, Row::cornerDragToTheScreensCorner })
        keepsItsSizeWhereverItsWindowStands (row);
}

// A scale stored on a larger screen, under a host's bar taller than the editor allowed for before
// its window showed: the editor asks for the size that fits, Ardour's window stays at the size it
// was first laid out at and gives the view that size back. The editor leaves it at the host's size
// (its window past the screen's bottom is the host's business) rather than ask again at every
// tick, and the stored scale stays.
TEST_F (Vst3EditorOnASmallScreen, AHostThatGivesBackTheSizeItFirstLaidOutIsNotAskedAgainAndAgain)
{
    // Closed once the editor has settled, or by the host just after it gave the size back, before
    // the editor's next tick.
    for (const bool closedAtOnce : { false, true })
    {
        SCOPED_TRACE (closedAtOnce ? "closed as the host gives the size back" : "closed once settled");
        FreshHome home;
        home.storeScale ("1.5");
        const workarea::ScopedBottomPanel taskbar (40);
        ASSERT_TRUE (taskbar.isReady());
        noSmallerThanItsFirstLayout = true;
        givesTheAllocationOnItsNextTurn = ! closedAtOnce;
        ASSERT_TRUE (openEditor (80));
        const auto opening = firstLayout;
        ASSERT_TRUE (waitFor ([&] { return askedToBeSmaller; }, 20000)) << "the editor never asked to fit the screen: " << describe();

        if (closedAtOnce)
        {
            giveTheAllocation();
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return settled() && editorSize() == opening && ! allocation.has_value(); }, 10000)) << describe();
            const auto asked = resizeRequests;
            pump (1000);
            EXPECT_EQ (resizeRequests, asked) << "asked again and again: " << describe();
            // JUCE's view tells its size as it is attached, and the editor asks once to fit.
            EXPECT_LE (asked, 2) << describe();
            EXPECT_EQ (editorSize(), opening) << describe();
        }
        closeEditor();
        EXPECT_EQ (home.storedScale(), "1.5");
    }
}

TEST_F (Vst3EditorOnASmallScreen, AStoredScaleTooLargeForTheScreenOpensSmallerAndStaysStored)
{
    // No bar; a bar of 240; Ardour's bar of 34, and the margin of 6 it adds below the editor.
    for (const auto& [hostBar, margin] : { std::pair (0, 0), std::pair (240, 0), std::pair (34, 6) })
    {
        SCOPED_TRACE ("a bar of " + std::to_string (hostBar) + ", a margin of " + std::to_string (margin));
        FreshHome home;
        openWithTooLittleRoom (home, "default", nullptr, hostBar, margin);
    }
}
