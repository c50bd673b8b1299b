#pragma once

#include "plugin/clap/OrvClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

// The host side a plug-in talks back to: it answers the extensions a plug-in asks for (params,
// state, timer support, track info, thread check, gui, and on request posix-fd-support) and counts
// what the plug-in asks of it, so tests can check the traffic. The thread that constructs it is
// the main thread.
class ClapHost
{
public:
    explicit ClapHost (bool offerTimerSupport = true, std::string name = "ORV-Nimbra test host");

    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    const clap_host_t* get() const noexcept { return &host; }

    // Runs every registered timer once, as the host's main loop would.
    void runTimers (const clap_plugin_t* plugin);

    // What a host's main loop does between blocks: the timers, and on_main_thread when the plug-in
    // asked for it since the last call.
    void runMainThreadWork (const clap_plugin_t* plugin);

    // Waits up to the given time for one of the descriptors the plug-in registered to become
    // ready and hands every ready one to the plug-in's on_fd; returns how many were ready.
    int serviceFds (const clap_plugin_t* plugin, int timeoutMs);

    bool offerTimerSupport;
    bool offerFdSupport = false; // set before the plug-in is created

    // The plug-in asks for its window to change size; the answer is what request_resize returns.
    std::function<bool (uint32_t width, uint32_t height)> onResizeRequest;
    clap_color_t trackColour { 0xff, 0x20, 0x80, 0xc0 };

    std::map<clap_id, uint32_t> timers; // id -> period in ms
    std::atomic<int> paramRescans { 0 }, flushRequests { 0 }, dirtyMarks { 0 }, trackInfoQueries { 0 },
        callbackRequests { 0 }, restartRequests { 0 }, resizeRequests { 0 }, showRequests { 0 }, hideRequests { 0 },
        guiClosings { 0 }, resizeHintChanges { 0 }, fdCallbacks { 0 }, timerCalls { 0 };
    std::map<int, clap_posix_fd_flags_t> fds; // descriptor -> flags, as the plug-in registered them
    std::atomic<uint32_t> lastRescanFlags { 0 };
    // Rescans that ask the host to render the values' texts again.
    std::atomic<int> textRescans { 0 };
    std::thread::id mainThread = std::this_thread::get_id();

private:
    static ClapHost& from (const clap_host_t* h) { return *static_cast<ClapHost*> (h->host_data); }
    static const void* getExtension (const clap_host_t* h, const char* id);

    std::string hostName;
    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_state_t state {};
    clap_host_timer_support_t timerSupport {};
    clap_host_track_info_t trackInfo {};
    clap_host_thread_check_t threadCheck {};
    clap_host_gui_t gui {};
    clap_host_posix_fd_support_t fdSupport {};
    clap_id nextTimerId = 1;
    std::atomic<bool> callbackPending { false };
};
