#pragma once

#include "plugin/clap/OrvClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvClapEventLoopFds;

// The processor's editor inside a CLAP host's window, and the host's event loop serving JUCE's
// file descriptors, for one plug-in instance.
//
// X11 windows embedded in a host window are offered. The editor is made only while the host
// serves JUCE's message loop (by watching our file descriptors, or else on its timer), which makes
// its main thread JUCE's message thread: otherwise JUCE's own background thread dispatches the
// messages, and components built on the host's thread would race with it. Hosts may ask what is
// supported before they offer their extensions (some ask a first instance that sees none of
// them), so the answer is given for the window system alone and create() decides: it takes the
// host's loop if the instance has none yet, and fails cleanly where the host still offers none,
// leaving the host its generic parameter window.
//
// When the host watches file descriptors for us (posix-fd-support), the X connection, JUCE's
// message queue and JUCE's timers are served the moment they are ready, and nothing else wakes
// the host; a host with only a timer pumps them on its ticks.
//
// Every call comes from the host's main thread.
class OrvClapGui final : private juce::ComponentListener
{
public:
    // takeHostLoop makes the host drive JUCE's message loop if it does not yet, and says whether
    // it does.
    OrvClapGui (const clap_host_t& host, juce::AudioProcessor& processor, std::function<bool()> takeHostLoop);
    ~OrvClapGui() override;

    // The extension this object answers for the given id, or null.
    const void* getExtension (const char* id) const;

    bool isApiSupported (const char* api, bool isFloating) const;
    bool getPreferredApi (const char** api, bool* isFloating) const;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();
    void onFd (int fd, clap_posix_fd_flags_t flags);

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void watchHostFds();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_posix_fd_support_t fdExtension;

    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    juce::AudioProcessor& processor;
    std::function<bool()> takeHostLoop;

    std::unique_ptr<OrvClapEventLoopFds> fds;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // The window that goes into the host's; the editor is its only child. Were the editor itself
    // the window, JUCE would hand its corner drags to the window manager, which ignores windows
    // inside another program's window.
    std::unique_ptr<juce::Component> holder;
    bool resizingForHost = false;
};
