// What the editor costs the host while nobody touches it: the built plug-in is loaded as a host
// loads it, fed audio from a thread of its own at real-time pace, and the CPU time of every thread
// of the process except that audio thread is read over a span of wall time, in these states:
//
//   (a) the editor never opened                           silence in
//   (b) the editor open in a real window                  silence in
//   (e) hidden by the host: its window unmapped           silence in
//   (f) hidden by the host                                noise in
//   (c) the editor shown again                            noise in
//   (d) the editor opened, then closed again              silence in
//
// and, for reference, (r) a plain window of the host's of the same size, without the plug-in's view
// or audio: what the window machinery costs by itself. Hidden is how Ardour closes a plug-in's
// window: it unmaps its own window and keeps the editor, telling the plug-in nothing.
//
// The VST3 and the VST2 go through JUCE's hosting, in a window of JUCE's; the CLAP through the
// project's own CLAP host, in a plain Xlib window, on the timer it asks for and with its file
// descriptors watched, as a DAW runs it. The host's loop sleeps until something is due, as a DAW's
// does, and calls its own timers on its own thread, so what the figures show is what the plug-in
// asks for: "host" is the host's thread, "others" every other thread but the audio one (the
// plug-in's threads; the host has none of its own there). Needs an X display with a window manager:
//
//   xvfb-run -a -s "-screen 0 2560x1600x24" bash scripts/with-window-manager.sh \
//       build/benchmarks/orv_editor_cpu_benchmark [vst3|vst2|clap] [seconds per state, default 20] [scale, default 1.0]
//       [module, default the one this build made: another build's, for a before and after]
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/ScaleSetting.h"
#include "tools/clap-host/ClapAudioBlock.h"
#include "tools/clap-host/ClapEvents.h"
#include "tools/clap-host/ClapHost.h"
#include "tools/clap-host/ClapModule.h"
#include "tools/clap-host/ClapPluginInstance.h"

#include <clap/ext/gui.h>

// Xlib after the framework: its short macro names clash with the framework's.
#include "support/X11HostWindow.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
void waitForNextEventOnSystemQueue (int timeoutMs);
} // namespace juce::detail

namespace
{
// Both copies of the framework, the host's and the plug-in's, install an X error handler and put
// back what they found when they go; a host carries on after an error, and so does this one.
void keepForgivingErrorHandler()
{
    XSetErrorHandler (hostForgivingXErrorHandler);
}

// The temporary home, for a run stopped by a signal (Ctrl-C in the middle of a long measurement):
// the handler may only use calls that are safe there, so rm does the removing.
char homeToRemove[4096] {};

extern "C" void removeHomeAndStop (int signalNumber)
{
    if (homeToRemove[0] != 0)
        if (const pid_t child = fork(); child == 0)
        {
            char rm[] = "/bin/rm", flags[] = "-rf";
            char* const args[] = { rm, flags, homeToRemove, nullptr };
            execv (rm, args);
            _exit (127);
        }
        else if (child > 0)
            waitpid (child, nullptr, 0);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

struct ThreadTime
{
    juce::String name;
    double seconds = 0.0;
    juce::int64 switches = 0; // voluntary: how often the thread went to sleep, so roughly its wake-ups
};

// Every thread of this process with its name and the CPU time it has used (the scheduler's own
// nanosecond count where the kernel offers it, else the clock ticks of stat).
std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> result;
    const juce::File tasks ("/proc/self/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
    {
        const auto tid = task.getFileName().getIntValue();
        ThreadTime t;
        t.name = task.getChildFile ("comm").loadFileAsString().trim();
        const auto schedstat = task.getChildFile ("schedstat").loadFileAsString().trim();
        if (schedstat.isNotEmpty())
            t.seconds = (double) schedstat.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() * 1e-9;
        else
        {
            // Fields after the name, which is in brackets: utime is the 14th field, stime the 15th.
            const auto stat = task.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat, " ", "");
            if (fields.size() > 13)
                t.seconds = (double) (fields[12].getLargeIntValue() + fields[13].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
        }
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                t.switches = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        result[tid] = t;
    }
    return result;
}

int currentTid()
{
    return (int) syscall (SYS_gettid);
}

// The host's loop for the VST3 and the VST2: dispatches what is ready, calls the host's own timers
// (a timer the plug-in registered with the host's run loop among them) on this thread, and
// otherwise sleeps in poll until the next is due or something arrives, for the given time.
void runMessageLoop (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });
    while (! done)
    {
        keepForgivingErrorHandler();
        const auto msUntilNextTimer = juce::detail::TimersCalledByMessageLoop::callDueTimers();
        if (done)
            break;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true) && msUntilNextTimer != 0)
            juce::detail::waitForNextEventOnSystemQueue (msUntilNextTimer);
    }
}

// Blocks of 512 samples at 48 kHz, handed to the plug-in at the pace a sound card would ask for.
class AudioFeed
{
public:
    // process: one block, noise or silence in.
    explicit AudioFeed (std::function<void (bool noise)> processBlock) : process (std::move (processBlock))
    {
        thread = std::thread ([this] { run(); });
        while (tid.load() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~AudioFeed()
    {
        running = false;
        thread.join();
    }

    std::atomic<bool> noise { false };
    std::atomic<int> tid { 0 };

    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

private:
    void run()
    {
        tid = currentTid();
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            process (noise.load());
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    std::function<void (bool)> process;
    std::atomic<bool> running { true };
    std::thread thread;
};

// One state's figures: shares of one core over the span, per thread and summed.
void measure (const char* label, int seconds, int audioTid, const std::function<void (int)>& runHostLoop)
{
    const auto before = threadTimes();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    runHostLoop (seconds * 1000);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    const auto after = threadTimes();

    const auto mainTid = (int) getpid();
    double host = 0.0, others = 0.0, audio = 0.0, hostWakeups = 0.0, otherWakeups = 0.0;
    juce::StringArray busiest;
    for (const auto& [tid, t] : after)
    {
        const auto it = before.find (tid);
        const auto used = t.seconds - (it != before.end() ? it->second.seconds : 0.0);
        const auto share = 100.0 * used / wall;
        const auto wakeups = (double) (t.switches - (it != before.end() ? it->second.switches : 0)) / wall;
        if (tid == audioTid)
            audio += share;
        else if (tid == mainTid)
        {
            host += share;
            hostWakeups += wakeups;
        }
        else
        {
            others += share;
            otherWakeups += wakeups;
        }
        if (tid != audioTid && tid != mainTid && (share >= 0.02 || wakeups >= 1.0))
            busiest.add (juce::String (tid) + " " + t.name.substring (0, 12) + " " + juce::String (share, 2) + " % " + juce::String (juce::roundToInt (wakeups)) + "/s");
    }
    std::printf ("%-38s %7.2f %7.2f %7.2f %7.2f %7d %7d   %s\n", label, host, others, host + others, audio, juce::roundToInt (hostWakeups),
                 juce::roundToInt (otherWakeups), busiest.joinIntoString (", ").toRawUTF8());
    std::fflush (stdout);
}

void printHeader (const juce::String& format, const juce::String& scale, int seconds)
{
    std::printf ("%s at scale %s, %d s per state; shares of one core in %%, wake-ups per second\n", format.toRawUTF8(), scale.toRawUTF8(), seconds);
    std::printf ("%-38s %7s %7s %7s %7s %7s %7s   %s\n", "state", "host", "others", "sum", "audio", "host/s", "other/s",
                 "other threads: id, name, share, wake-ups per second");
}

// The states after (a), the same for every format: how a format's host opens, hides, shows and
// closes its editor, and how it runs its loop.
struct EditorHost
{
    std::function<bool()> open;
    std::function<void (bool shown)> setShown;
    std::function<void()> close;
    std::function<void (int)> runLoop;
};

void measureEditorStates (EditorHost& host, AudioFeed& feed, int seconds)
{
    host.runLoop (2000);
    measure ("(a) editor never opened, silence", seconds, feed.tid, host.runLoop);

    if (! host.open())
    {
        std::fprintf (stderr, "no editor\n");
        return;
    }
    // The first frames, the fonts and the shadows are the opening's cost, not the idle one.
    host.runLoop (3000);
    measure ("(b) editor open, idle, silence", seconds, feed.tid, host.runLoop);

    // Hidden straight from silence: a reverb tail would still move the meters for a while.
    host.setShown (false);
    host.runLoop (2000);
    measure ("(e) hidden by the host, silence", seconds, feed.tid, host.runLoop);

    feed.noise = true;
    host.runLoop (1000);
    measure ("(f) hidden by the host, noise", seconds, feed.tid, host.runLoop);

    host.setShown (true);
    host.runLoop (1000);
    measure ("(c) editor shown again, noise", seconds, feed.tid, host.runLoop);

    feed.noise = false;
    host.close();
    host.runLoop (2000);
    measure ("(d) editor opened then closed, silence", seconds, feed.tid, host.runLoop);
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& format, const juce::String& path)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : formats.getFormats())
        if (f->getName() == format)
            f->findAllTypesForFile (found, path);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = formats.createPluginInstance (*found.getFirst(), AudioFeed::sampleRate, AudioFeed::blockSize, error);
    if (instance == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
    return instance;
}

// The VST3 or the VST2 through JUCE's hosting, its editor in a window of JUCE's.
int runJuceHosted (const juce::String& format, const juce::String& path, const juce::File& home, const juce::String& scale, int seconds)
{
    // The first load installs the banks and the settings file that the scale goes into.
    if (load (format, path) == nullptr)
    {
        std::fprintf (stderr, "the %s did not load from %s\n", format.toRawUTF8(), path.toRawUTF8());
        return 1;
    }
    storeScale (home, scale);
    auto plugin = load (format, path);
    if (plugin == nullptr)
        return 1;
    plugin->prepareToPlay (AudioFeed::sampleRate, AudioFeed::blockSize);

    printHeader (format, scale, seconds);
    {
        // What the host's own window of that size costs, for reading the figures with the editor
        // against: a plain window, no plug-in view in it.
        juce::Component plain;
        plain.setOpaque (false);
        plain.setBounds (40, 40, juce::roundToInt (1314.0 * scale.getDoubleValue()), juce::roundToInt (1000.0 * scale.getDoubleValue()));
        plain.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        plain.setVisible (true);
        runMessageLoop (1000);
        measure ("(r) the host's empty window alone", seconds, 0, runMessageLoop);
    }

    const int channels = juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, AudioFeed::blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    {
        AudioFeed feed ([&] (bool noise)
                        {
                            buffer.clear();
                            if (noise)
                                for (int ch = 0; ch < channels; ++ch)
                                    for (int i = 0; i < AudioFeed::blockSize; ++i)
                                        buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
                            plugin->processBlock (buffer, midi);
                        });

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        EditorHost host;
        host.runLoop = runMessageLoop;
        host.open = [&]
        {
            editor.reset (plugin->createEditorIfNeeded());
            if (editor == nullptr)
                return false;
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            std::printf ("    editor %d x %d\n", editor->getWidth(), editor->getHeight());
            return true;
        };
        // The host's own window, which holds the plug-in's, is unmapped and mapped again, at once
        // (JUCE's own calls would wait in its connection's buffer for the next flush), and the
        // plug-in is told nothing.
        host.setShown = [&] (bool shown)
        {
            if (auto* peer = editor->getPeer())
            {
                static Display* const display = XOpenDisplay (nullptr);
                const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
                if (shown)
                    XMapWindow (display, window);
                else
                    XUnmapWindow (display, window);
                XSync (display, 0);
            }
        };
        host.close = [&] { editor.reset(); };
        measureEditorStates (host, feed, seconds);
    }
    plugin->releaseResources();
    plugin.reset();
    runMessageLoop (200);
    return 0;
}

//==============================================================================
// The CLAP through the project's CLAP host: its timers run at the periods it asked for and its
// descriptors are watched, in a loop that sleeps in poll in between, as a DAW's main loop does.
// Without a timer of the plug-in's the loop wakes for its descriptors, and otherwise only every
// idlePassMs for its own idle pass (where it answers request_callback), the same in every state.
class ClapHostLoop
{
public:
    ClapHostLoop (ClapHost& h, const clap_plugin_t* p, X11HostWindow* w) : host (h), plugin (p), window (w) {}

    static constexpr int idlePassMs = 100;

    void run (int milliseconds)
    {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (Clock::now() < end)
        {
            const auto ticking = ! host.timers.empty();
            const auto period = std::chrono::milliseconds (ticking ? (int) host.timers.begin()->second : idlePassMs);
            const auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds> (nextTick - Clock::now()).count();
            if (untilTick > 0)
            {
                if (plugin != nullptr && ! host.fds.empty())
                    host.serviceFds (plugin, (int) untilTick);
                else
                    std::this_thread::sleep_until (nextTick);
            }
            else
            {
                if (plugin != nullptr)
                    host.runMainThreadWork (plugin);
                nextTick = std::max (nextTick + period, Clock::now());
            }
            if (window != nullptr)
                window->drainEvents();
        }
    }

    X11HostWindow* window = nullptr;

private:
    ClapHost& host;
    const clap_plugin_t* plugin;
    std::chrono::steady_clock::time_point nextTick = std::chrono::steady_clock::now();
};

int runClap (const juce::String& path, const juce::File& home, const juce::String& scale, int seconds)
{
    constexpr const char* pluginId = "com.orv-bilm-audio-line.orv-nimbra";
    ClapModule module (path.toStdString());
    {
        // The first instance installs the banks and the settings file that the scale goes into.
        ClapHost firstHost;
        ClapPluginInstance first (module, firstHost.get(), pluginId);
        if (! first)
        {
            std::fprintf (stderr, "the CLAP did not load from %s\n", path.toRawUTF8());
            return 1;
        }
    }
    storeScale (home, scale);

    printHeader ("CLAP", scale, seconds);
    {
        X11HostWindow plain (juce::roundToInt (1314.0 * scale.getDoubleValue()), juce::roundToInt (1000.0 * scale.getDoubleValue()),
                             "host window");
        ClapHost idleHost;
        ClapHostLoop loop (idleHost, nullptr, &plain);
        loop.run (1000);
        measure ("(r) the host's empty window alone", seconds, 0, [&] (int ms) { loop.run (ms); });
    }

    ClapHost host;
    host.offerFdSupport = true;
    ClapPluginInstance instance (module, host.get(), pluginId);
    const auto* plugin = instance.get();
    if (plugin == nullptr || ! instance.activate (AudioFeed::sampleRate, 1, AudioFeed::blockSize))
        return 1;
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ClapHostLoop loop (host, plugin, nullptr);

    ClapAudioBlock block;
    ClapInputEvents noEvents;
    ClapOutputEvents outEvents;
    bool processing = false;
    {
        AudioFeed feed ([&] (bool noise)
                        {
                            if (! std::exchange (processing, true))
                                instance.startProcessing();
                            constexpr auto frames = (uint32_t) AudioFeed::blockSize;
                            static_assert (frames <= ClapAudioBlock::capacity);
                            if (noise)
                                block.fillNoise (frames);
                            else
                                block.fillSilence (frames);
                            const auto process = block.process (frames, nullptr, noEvents, outEvents);
                            plugin->process (plugin, &process);
                        });

        std::unique_ptr<X11HostWindow> window;
        EditorHost editorHost;
        editorHost.runLoop = [&] (int ms) { loop.run (ms); };
        editorHost.open = [&]
        {
            uint32_t width = 0, height = 0;
            if (gui == nullptr || ! gui->create (plugin, CLAP_WINDOW_API_X11, false) || ! gui->get_size (plugin, &width, &height))
                return false;
            window = std::make_unique<X11HostWindow> ((int) width, (int) height, "ORV-Nimbra (CLAP)");
            loop.window = window.get();
            clap_window_t parent {};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = window->id();
            std::printf ("    editor %u x %u\n", width, height);
            return gui->set_parent (plugin, &parent) && gui->show (plugin);
        };
        // Unmapped and mapped again without a word to the plug-in, as Ardour hides a window.
        editorHost.setShown = [&] (bool shown) { window->setMapped (shown); };
        editorHost.close = [&]
        {
            gui->destroy (plugin);
            loop.window = nullptr;
            window.reset();
        };
        measureEditorStates (editorHost, feed, seconds);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String kind = argc > 1 ? juce::String (argv[1]).toLowerCase() : "vst3";
    const int seconds = argc > 2 ? juce::jmax (1, std::atoi (argv[2])) : 20;
    const juce::String scale = argc > 3 ? juce::String (argv[3]) : "1.0";
    const auto defaultPath = kind == "vst2" ? juce::String (ORV_VST2_PATH) : kind == "clap" ? juce::String (ORV_CLAP_PATH) : juce::String (ORV_VST3_PATH);
    const juce::String path = argc > 4 ? juce::String (argv[4]) : defaultPath;

    // Settings and presets of a fresh user: a stored theme or scale must not skew the figures. As
    // in the tests, XDG_CONFIG_HOME goes, or the settings would follow it out of that home; the
    // home goes again however the run ends.
    struct TemporaryHome
    {
        TemporaryHome() { folder.createDirectory(); }
        ~TemporaryHome() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orv-editor-cpu", "");
    };
    const TemporaryHome temporaryHome;
    const auto& home = temporaryHome.folder;
    std::strncpy (homeToRemove, home.getFullPathName().toRawUTF8(), sizeof (homeToRemove) - 1);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removeHomeAndStop);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        keepForgivingErrorHandler();
        // The host calls its own timers on its own thread, as a DAW's loop does: JUCE's timer
        // thread of the host's sleeps, and what wakes is the plug-in's.
        juce::detail::TimersCalledByMessageLoop::begin();
        if (kind == "clap")
            status = runClap (path, home, scale, seconds);
        else
            status = runJuceHosted (kind == "vst2" ? "VST" : "VST3", path, home, scale, seconds);
        juce::detail::TimersCalledByMessageLoop::end();
    }
    return status;
}
