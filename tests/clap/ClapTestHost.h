#pragma once

#include "plugin/clap/OrvClapExtensions.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <atomic>
#include <map>
#include <thread>

// A minimal CLAP host for the tests: it answers the extensions the plug-in asks for (params,
// state, timer support, track info, thread check) and counts what the plug-in asks of it.
class ClapTestHost
{
public:
    explicit ClapTestHost (bool offerTimerSupport = true);

    const clap_host_t* get() const noexcept { return &host; }

    // Runs every registered timer once, as the host's main loop would.
    void runTimers (const clap_plugin_t* plugin);

    bool offerTimerSupport;
    clap_color_t trackColour { 0xff, 0x20, 0x80, 0xc0 };

    std::map<clap_id, uint32_t> timers; // id -> period in ms
    std::atomic<int> paramRescans { 0 }, flushRequests { 0 }, dirtyMarks { 0 }, trackInfoQueries { 0 },
        callbackRequests { 0 }, restartRequests { 0 };
    std::atomic<uint32_t> lastRescanFlags { 0 };
    std::thread::id mainThread = std::this_thread::get_id();

private:
    static ClapTestHost& from (const clap_host_t* h) { return *static_cast<ClapTestHost*> (h->host_data); }
    static const void* getExtension (const clap_host_t* h, const char* id);

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_state_t state {};
    clap_host_timer_support_t timerSupport {};
    clap_host_track_info_t trackInfo {};
    clap_host_thread_check_t threadCheck {};
    clap_id nextTimerId = 1;
};
