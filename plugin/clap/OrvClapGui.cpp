// JUCE's X window system: the host may destroy its window, and ours inside it, before it hides or
// tears down the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/clap/OrvClapGui.h"

#include "plugin/clap/OrvClapPlugin.h"

#include "editor/OrvComponent.h"
#include "editor/WindowFit.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
OrvClapGui* guiOf (const clap_plugin_t* p) noexcept
{
    return OrvClapPlugin::guiOf (p);
}

// Before a call that hides, moves or tears down our window: one round trip, after which JUCE knows
// whether the host destroyed its window (and ours with it) just before, and then asks nothing of it.
void noticeWindowsTheHostDestroyed()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        windowSystem->noticeDestroyedWindows();
#endif
}

#if JUCE_LINUX || JUCE_BSD
// JUCE's descriptors (the X connection, the message queue) are the process's, not an instance's:
// one host loop watches them for every instance, as in JUCE's own VST3 wrapper. Instances join
// and leave; the first one still here lends its host, and the watch moves on when it goes.
class SharedFdWatch final : private juce::LinuxEventLoopInternal::Listener
{
public:
    SharedFdWatch() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }

    ~SharedFdWatch() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unwatchAll();
    }

    void join (const clap_host_t& host, const clap_host_posix_fd_support_t& support)
    {
        hosts.push_back ({ &host, &support });
        refresh();
    }

    void leave (const clap_host_t& host)
    {
        if (watchingHost == &host)
            unwatchAll();

        hosts.erase (std::remove_if (hosts.begin(), hosts.end(), [&] (const auto& h) { return h.host == &host; }), hosts.end());
        refresh();
    }

private:
    struct Host
    {
        const clap_host_t* host;
        const clap_host_posix_fd_support_t* support;
    };

    // JUCE adds the X connection when the first window opens and may add or drop others later.
    void fdCallbacksChanged() override { refresh(); }

    void refresh()
    {
        if (hosts.empty())
            return;

        const auto& lender = hosts.front();

        if (watchingHost != lender.host)
        {
            unwatchAll();
            watchingHost = lender.host;
            watchingSupport = lender.support;
        }

        auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (wanted.begin(), wanted.end());

        for (auto it = watched.begin(); it != watched.end();)
        {
            if (! std::binary_search (wanted.begin(), wanted.end(), *it))
            {
                watchingSupport->unregister_fd (watchingHost, *it);
                it = watched.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (const int fd : wanted)
            if (std::find (watched.begin(), watched.end(), fd) == watched.end()
                && watchingSupport->register_fd (watchingHost, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                watched.push_back (fd);
    }

    void unwatchAll()
    {
        if (watchingHost != nullptr)
            for (const int fd : watched)
                watchingSupport->unregister_fd (watchingHost, fd);

        watched.clear();
        watchingHost = nullptr;
        watchingSupport = nullptr;
    }

    std::vector<Host> hosts;
    const clap_host_t* watchingHost = nullptr;
    const clap_host_posix_fd_support_t* watchingSupport = nullptr;
    std::vector<int> watched;
};
#endif
} // namespace

namespace
{
class EditorHolder final : public juce::Component
{
public:
    explicit EditorHolder (juce::AudioProcessorEditor& editor)
    {
        setOpaque (true);
        editor.setTopLeftPosition (0, 0);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

// One instance's share in the process's descriptor watch.
class OrvClapEventLoopFds
{
public:
#if JUCE_LINUX || JUCE_BSD
    OrvClapEventLoopFds (const clap_host_t& hostToUse, const clap_host_posix_fd_support_t& support)
        : host (hostToUse)
    {
        watch->join (host, support);
    }

    ~OrvClapEventLoopFds() { watch->leave (host); }

private:
    const clap_host_t& host;
    juce::SharedResourcePointer<SharedFdWatch> watch;
#endif
};

//==============================================================================
const clap_plugin_gui_t OrvClapGui::guiExtension {
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return guiOf (p)->isApiSupported (api, isFloating); },
    [] (const clap_plugin_t* p, const char** api, bool* isFloating) { return guiOf (p)->getPreferredApi (api, isFloating); },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return guiOf (p)->create (api, isFloating); },
    [] (const clap_plugin_t* p) { guiOf (p)->destroy(); },
    // The editor follows the display's scale as in the other formats; a host's factor would apply twice.
    [] (const clap_plugin_t*, double) { return false; },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (p)->getSize (*width, *height); },
    [] (const clap_plugin_t* p) { return guiOf (p)->canResize(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { return hints != nullptr && guiOf (p)->getResizeHints (*hints); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (p)->adjustSize (*width, *height); },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { return guiOf (p)->setSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return window != nullptr && guiOf (p)->setParent (*window); },
    // Transient parents and titles belong to floating windows, which we do not offer.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return guiOf (p)->show(); },
    [] (const clap_plugin_t* p) { return guiOf (p)->hide(); },
};

const clap_plugin_posix_fd_support_t OrvClapGui::fdExtension {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) { guiOf (p)->onFd (fd, flags); },
};

//==============================================================================
OrvClapGui::OrvClapGui (const clap_host_t& hostToUse, juce::AudioProcessor& processorToUse, std::function<bool()> takeLoop)
    : host (hostToUse), processor (processorToUse), takeHostLoop (std::move (takeLoop))
{
    hostGui = static_cast<const clap_host_gui_t*> (host.get_extension != nullptr ? host.get_extension (&host, CLAP_EXT_GUI) : nullptr);
    watchHostFds();
}

void OrvClapGui::watchHostFds()
{
#if JUCE_LINUX || JUCE_BSD
    // Descriptors are served on the host's main thread, so only while that thread is JUCE's.
    if (fds != nullptr || host.get_extension == nullptr || takeHostLoop == nullptr || ! takeHostLoop())
        return;

    if (auto* support = static_cast<const clap_host_posix_fd_support_t*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));
        support != nullptr && support->register_fd != nullptr && support->unregister_fd != nullptr)
        fds = std::make_unique<OrvClapEventLoopFds> (host, *support);
#endif
}

OrvClapGui::~OrvClapGui()
{
    destroy();
    fds.reset();
}

const void* OrvClapGui::getExtension (const char* id) const
{
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &guiExtension;

    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && fds != nullptr)
        return &fdExtension;

    return nullptr;
}

bool OrvClapGui::isApiSupported (const char* api, bool isFloating) const
{
#if JUCE_LINUX || JUCE_BSD
    return processor.hasEditor() && ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
#else
    juce::ignoreUnused (api, isFloating);
    return false;
#endif
}

bool OrvClapGui::getPreferredApi (const char** api, bool* isFloating) const
{
    if (! isApiSupported (CLAP_WINDOW_API_X11, false))
        return false;

    if (api != nullptr)
        *api = CLAP_WINDOW_API_X11;

    if (isFloating != nullptr)
        *isFloating = false;

    return true;
}

bool OrvClapGui::create (const char* api, bool isFloating)
{
    if (editor != nullptr || ! isApiSupported (api, isFloating))
        return false;

    // The host may have offered its timer only after this instance's init: take it now. Without
    // it no editor is made, and the host keeps its own window for the parameters.
    if (takeHostLoop == nullptr || ! takeHostLoop())
        return false;

    watchHostFds();
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    holder = std::make_unique<EditorHolder> (*editor);
    editor->addComponentListener (this);
    return true;
}

void OrvClapGui::destroy()
{
    if (editor == nullptr)
        return;

    editor->removeComponentListener (this);
    noticeWindowsTheHostDestroyed();

    // Our window is a child of the host's: it goes before the host destroys its own.
    if (holder->isOnDesktop())
        holder->removeFromDesktop();

    holder->removeChildComponent (editor.get());
    editor.reset();
    holder.reset();
}

bool OrvClapGui::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    width = (uint32_t) juce::jmax (0, editor->getWidth());
    height = (uint32_t) juce::jmax (0, editor->getHeight());
    return true;
}

bool OrvClapGui::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool OrvClapGui::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;

    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 0;
    hints.aspect_ratio_height = 0;

    if (auto* constrainer = editor->getConstrainer(); constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
    {
        // In whole numbers, as the host wants them: 1.314 is 1314 : 1000.
        constexpr uint32_t denominator = 1000;
        hints.preserve_aspect_ratio = true;
        hints.aspect_ratio_width = (uint32_t) juce::roundToInt (constrainer->getFixedAspectRatio() * denominator);
        hints.aspect_ratio_height = denominator;
    }

    return true;
}

bool OrvClapGui::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (! canResize())
        return false;

    const auto toInt = [] (uint32_t v) { return (int) juce::jmin (v, (uint32_t) std::numeric_limits<int>::max()); };

    // The size the host has room for (its window dragged or maximised): the nearest the editor
    // takes within it, never one that reaches past it, nor one whose host window would not fit
    // the work area of its screen.
    if (auto* ours = dynamic_cast<OrvComponent*> (editor.get()))
        ours->limitToScreen();

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto fitted = WindowFit::largestWithin (*constrainer, toInt (width), toInt (height));
        width = (uint32_t) juce::jmax (0, fitted.getWidth());
        height = (uint32_t) juce::jmax (0, fitted.getHeight());
    }
    return true;
}

bool OrvClapGui::setSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr || ! canResize())
        return false;

    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize ((int) width, (int) height);
    holder->setSize (editor->getWidth(), editor->getHeight());
    return true;
}

bool OrvClapGui::setParent (const clap_window_t& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;

    // As JUCE's own VST3 wrapper embeds: our window is created as a child of the host's (a window
    // given before, which the host may have destroyed meanwhile, is let go first).
    noticeWindowsTheHostDestroyed();
    holder->setTopLeftPosition (0, 0);
    const int flags = editor->wantsLayerBackedView() ? 0 : juce::ComponentPeer::windowRequiresSynchronousCoreGraphicsRendering;
    holder->addToDesktop (flags, (void*) (juce::pointer_sized_uint) window.x11);
    holder->setVisible (true);
    return true;
}

bool OrvClapGui::show()
{
    if (editor == nullptr)
        return false;

    holder->setVisible (true);
    return true;
}

bool OrvClapGui::hide()
{
    if (editor == nullptr)
        return false;

    noticeWindowsTheHostDestroyed();
    holder->setVisible (false);
    return true;
}

void OrvClapGui::onFd (int fd, clap_posix_fd_flags_t)
{
#if JUCE_LINUX || JUCE_BSD
    if (fds != nullptr)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#else
    juce::ignoreUnused (fd);
#endif
}

void OrvClapGui::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != editor.get() || holder == nullptr)
        return;

    holder->setSize (editor->getWidth(), editor->getHeight());

    // The editor's own corner changed its size: the host's window has to follow.
    if (! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&host, (uint32_t) editor->getWidth(), (uint32_t) editor->getHeight());
}
