// What the editor costs the host while nobody touches it: the built plug-in is loaded through
// JUCE's hosting, fed audio from a thread of its own at real-time pace, and the CPU time of every
// thread of the process except that audio thread is read over a span of wall time, in four states:
//
//   (a) the editor never opened            silence in
//   (b) the editor open in a real window   silence in
//   (c) the editor open                    noise in
//   (d) the editor closed again            silence in
//
// and, for reference, (r) a plain window of the host's of the same size, without the plug-in's view
// or audio: what the framework's window machinery costs by itself.
//
// The host's message loop sleeps until something is due, as a DAW's does, so what the figures show
// is what the plug-in asks for. Needs an X display with a window manager:
//
//   xvfb-run -a -s "-screen 0 2560x1600x24" bash scripts/with-window-manager.sh \
//       build/benchmarks/orv_editor_cpu_benchmark [vst3|vst2] [seconds per state, default 20] [scale, default 1.0]
//       [module, default the one this build made: another build's, for a before and after]
#include "support/ScaleSetting.h"
#include "support/X11Desktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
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

// The host's loop: sleeps in poll until an event or a message is due, for the given time.
void runMessageLoop (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });
    while (! done)
    {
        x11test::keepForgivingErrorHandler();
        juce::detail::dispatchNextMessageOnSystemQueue (false);
    }
}

// Blocks of 512 samples at 48 kHz, handed to the plug-in at the pace a sound card would ask for.
class AudioFeed
{
public:
    explicit AudioFeed (juce::AudioPluginInstance& p) : plugin (p)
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

private:
    void run()
    {
        tid = currentTid();
        const int channels = juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear();
            if (noise)
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            plugin.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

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
    auto instance = formats.createPluginInstance (*found.getFirst(), 48000.0, 512, error);
    if (instance == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
    return instance;
}

// One state's figures: shares of one core over the span, per thread and summed.
void measure (const char* label, int seconds, int audioTid)
{
    const auto before = threadTimes();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    runMessageLoop (seconds * 1000);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    const auto after = threadTimes();

    const auto mainTid = (int) getpid();
    double host = 0.0, others = 0.0, audio = 0.0, hostWakeups = 0.0;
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
            others += share;
        if (tid != audioTid && tid != mainTid && (share >= 0.02 || wakeups >= 1.0))
            busiest.add (juce::String (tid) + " " + t.name.substring (0, 12) + " " + juce::String (share, 2) + " % " + juce::String (juce::roundToInt (wakeups)) + "/s");
    }
    std::printf ("%-34s %8.2f %8.2f %8.2f %8.2f %8d   %s\n", label, host, others, host + others, audio, juce::roundToInt (hostWakeups),
                 busiest.joinIntoString (", ").toRawUTF8());
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String kind = argc > 1 ? juce::String (argv[1]).toLowerCase() : "vst3";
    const int seconds = argc > 2 ? juce::jmax (1, std::atoi (argv[2])) : 20;
    const juce::String scale = argc > 3 ? juce::String (argv[3]) : "1.0";
    const auto format = kind == "vst2" ? juce::String ("VST") : juce::String ("VST3");
    const juce::String path = argc > 4 ? juce::String (argv[4]) : juce::String (kind == "vst2" ? ORV_VST2_PATH : ORV_VST3_PATH);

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
        x11test::keepForgivingErrorHandler();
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
        plugin->prepareToPlay (48000.0, 512);

        std::printf ("%s at scale %s, %d s per state; shares of one core in %%\n", format.toRawUTF8(), scale.toRawUTF8(), seconds);
        std::printf ("%-34s %8s %8s %8s %8s %8s   %s\n", "state", "host", "others", "sum", "audio", "host/s",
                     "other threads: id, name, share, wake-ups per second");
        {
            // What the host's own window of that size costs, for reading the figures with the
            // editor against: a plain window, no plug-in view in it.
            juce::Component plain;
            plain.setOpaque (false);
            plain.setBounds (40, 40, juce::roundToInt (1314.0 * scale.getDoubleValue()), juce::roundToInt (1000.0 * scale.getDoubleValue()));
            plain.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            plain.setVisible (true);
            runMessageLoop (1000);
            measure ("(r) the host's empty window alone", seconds, 0);
        }
        {
            AudioFeed feed (*plugin);
            runMessageLoop (2000);
            measure ("(a) editor never opened, silence", seconds, feed.tid);

            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            if (editor == nullptr)
            {
                std::fprintf (stderr, "no editor\n");
                status = 1;
            }
            else
            {
                editor->setTopLeftPosition (40, 40);
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                editor->setVisible (true);
                // The first frames, the fonts and the shadows are the opening's cost, not the idle one.
                runMessageLoop (3000);
                std::printf ("    editor %d x %d\n", editor->getWidth(), editor->getHeight());
                measure ("(b) editor open, idle, silence", seconds, feed.tid);

                feed.noise = true;
                runMessageLoop (1000);
                measure ("(c) editor open, noise", seconds, feed.tid);
                feed.noise = false;

                editor.reset();
                runMessageLoop (2000);
                measure ("(d) editor closed, silence", seconds, feed.tid);
            }
        }
        plugin->releaseResources();
        plugin.reset();
        runMessageLoop (200);
    }
    return status;
}
