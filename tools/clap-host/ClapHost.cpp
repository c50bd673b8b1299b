/*
 * Builds the callback tables a CLAP plug-in calls back into, and records each call as a counter or
 * a stored value for tests to read. Every callback reaches its ClapHost through host_data, so the
 * object must outlive any use of get(). getExtension hands out the tables; timer support and
 * posix-fd support are handed out only while their flags are set. runTimers, runMainThreadWork and
 * serviceFds act as the host's main loop: they walk the timers and descriptors the plug-in
 * registered and call the plug-in's own timer, main-thread and fd entry points.
 */
#include "tools/clap-host/ClapHost.h"

#include <poll.h>

#include <cstring>
#include <utility>
#include <vector>

ClapHost::ClapHost (bool offerTimers, std::string name)
    : offerTimerSupport (offerTimers), hostName (std::move (name))
{
    host.clap_version = CLAP_VERSION;
    // Each static lambda below recovers this object from h through from(); copying is deleted, so
    // the pointer cannot end up pointing at a stale copy.
    host.host_data = this;
    // The name points into hostName's buffer, so it stays valid only while hostName is left
    // unchanged.
    host.name = hostName.c_str();
    host.vendor = "ORV-Bilm Audio Line";
    host.url = "";
    host.version = "1.0";
    host.get_extension = getExtension;
    // The lambdas capture nothing, so they convert to the plain function pointers the C structs
    // need; all their state lives in the object reached through h.
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h)
    {
        ++from (h).callbackRequests;
        // Many requests between two runMainThreadWork calls lead to one on_main_thread call, while
        // callbackRequests still counts each request.
        from (h).callbackPending = true;
    };

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
    {
        ++from (h).paramRescans;
        from (h).lastRescanFlags = flags;
        // A rescan with both the values and text flags set adds one to paramRescans and one to
        // textRescans; one without the text flag adds only to paramRescans.
        if ((flags & CLAP_PARAM_RESCAN_TEXT) != 0)
            ++from (h).textRescans;
    };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h) { ++from (h).flushRequests; };

    state.mark_dirty = [] (const clap_host_t* h) { ++from (h).dirtyMarks; };

    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t periodMs, clap_id* id)
    {
        auto& self = from (h);
        *id = self.nextTimerId++;
        // Ids start at 1 and only grow, so an id freed by unregister_timer is never handed out
        // again; the stored period is not used by runTimers.
        self.timers[*id] = periodMs;
        return true;
    };
    // Unregistering an id that is not registered reports false, because erase removes nothing.
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id) { return from (h).timers.erase (id) == 1; };

    trackInfo.get = [] (const clap_host_t* h, clap_track_info_t* info)
    {
        auto& self = from (h);
        ++self.trackInfoQueries;
        *info = {};
        // The struct is zeroed first, so every field the flags leave out stays zero; strncpy
        // copies at most size-1 bytes, so the last byte keeps its zero and the name stays
        // terminated.
        info->flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
        std::strncpy (info->name, "Reverb Bus", sizeof (info->name) - 1);
        info->color = self.trackColour;
        return true;
    };

    // The main thread is the one that constructed this host, because mainThread is set at
    // construction.
    threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).mainThread; };
    threadCheck.is_audio_thread = [] (const clap_host_t*) { return true; };

    gui.resize_hints_changed = [] (const clap_host_t* h) { ++from (h).resizeHintChanges; };
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        auto& self = from (h);
        ++self.resizeRequests;
        // Without a handler every resize request is refused, though it is still counted.
        return self.onResizeRequest != nullptr && self.onResizeRequest (width, height);
    };
    gui.request_show = [] (const clap_host_t* h) { ++from (h).showRequests; return true; };
    gui.request_hide = [] (const clap_host_t* h) { ++from (h).hideRequests; return true; };
    gui.closed = [] (const clap_host_t* h, bool) { ++from (h).guiClosings; };

    fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    { return from (h).fds.emplace (fd, flags).second; };
    fdSupport.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = from (h);
        const auto it = self.fds.find (fd);

        // Only a descriptor that is already registered can have its flags changed.
        if (it == self.fds.end())
            return false;

        it->second = flags;
        return true;
    };
    fdSupport.unregister_fd = [] (const clap_host_t* h, int fd) { return from (h).fds.erase (fd) == 1; };
}

// Compares id against each extension id in turn and returns the matching table, or null for any
// other id. The timer and fd tables depend on the flags at the moment of the query, so a plug-in
// that asks during init sees the settings made before it was created.
const void* ClapHost::getExtension (const clap_host_t* h, const char* id)
{
    auto& self = from (h);

    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &self.params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &self.state;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offerTimerSupport)
        return &self.timerSupport;
    if (std::strcmp (id, CLAP_EXT_TRACK_INFO) == 0)
        return &self.trackInfo;
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &self.threadCheck;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &self.gui;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && self.offerFdSupport)
        return &self.fdSupport;

    return nullptr;
}

void ClapHost::runTimers (const clap_plugin_t* plugin)
{
    // A plug-in without the timer extension gets no calls, and timerCalls stays unchanged.
    auto* support = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));

    if (support == nullptr)
        return;

    const auto ids = timers; // a callback may register or unregister timers

    for (const auto& [id, period] : ids)
    {
        ++timerCalls;
        // Timers fire in ascending id order; a timer registered inside a callback is not in the
        // copy, so it first fires on the next call.
        support->on_timer (plugin, id);
    }
}

void ClapHost::runMainThreadWork (const clap_plugin_t* plugin)
{
    // Timers run before the pending main-thread callback.
    runTimers (plugin);

    // exchange reads the flag and clears it in one step, so a request made during on_main_thread
    // sets the flag again and is served on the next call rather than lost.
    if (callbackPending.exchange (false))
        plugin->on_main_thread (plugin);
}

int ClapHost::serviceFds (const clap_plugin_t* plugin, int timeoutMs)
{
    auto* support = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));

    // Returns at once when there is nothing to service, so timeoutMs never blocks in that case.
    if (support == nullptr || fds.empty())
        return 0;

    std::vector<pollfd> watched;

    for (const auto& [fd, flags] : fds)
    {
        // A descriptor registered with neither flag is polled with no events; poll still reports
        // errors and hang-ups for it in revents.
        short events = 0;

        if ((flags & CLAP_POSIX_FD_READ) != 0)
            events |= POLLIN;
        if ((flags & CLAP_POSIX_FD_WRITE) != 0)
            events |= POLLOUT;

        watched.push_back ({ fd, events, 0 });
    }

    // A timeout and a failing poll both return 0 with no callbacks; a negative timeoutMs makes
    // poll wait without limit.
    if (poll (watched.data(), (nfds_t) watched.size(), timeoutMs) <= 0)
        return 0;

    int ready = 0;

    for (const auto& p : watched)
    {
        clap_posix_fd_flags_t flags = 0;

        if ((p.revents & POLLIN) != 0)
            flags |= CLAP_POSIX_FD_READ;
        if ((p.revents & POLLOUT) != 0)
            flags |= CLAP_POSIX_FD_WRITE;
        // Error conditions are passed on even when not asked for; a descriptor registered for
        // reading whose peer hung up can arrive as READ together with ERROR.
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            flags |= CLAP_POSIX_FD_ERROR;

        // A callback may drop descriptors; only those still registered are handed over.
        if (flags != 0 && fds.count (p.fd) == 1)
        {
            ++ready;
            ++fdCallbacks;
            support->on_fd (plugin, p.fd, flags);
        }
    }

    // Counts only descriptors actually handed to on_fd, so one dropped by an earlier callback is
    // not included.
    return ready;
}
