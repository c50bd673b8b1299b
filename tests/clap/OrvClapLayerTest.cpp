// The CLAP layer around a probe processor that logs what it receives: where blocks are split, at
// which sample notes arrive, what the play head says and which parameter changes go back to the
// host. The probe's state chunk carries its log.

#include "tests/clap/ClapTestSupport.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace
{
// Probe sample rate; at 120 bpm one beat is 24000 samples.
constexpr double kSampleRate = 48000.0;

// One log record: a block fills samples, channels, ppq, gain and sideChainHeard; a MIDI record
// uses samples as its position and fills status and data1.
struct Logged
{
    bool isBlock = false;
    int samples = 0, channels = 0;
    double ppq = 0.0, gain = 0.0;
    int sideChainHeard = 0, status = 0, data1 = 0;
};

// The log is read by saving the probe's state and parsing whitespace-separated records; a "ticks"
// record sets the timer count instead of joining the log, and each save holds the whole log so
// far.
std::vector<Logged> readLog (const ClapInstance& instance, int* timerTicks = nullptr)
{
    const auto bytes = saveState (instance);
    std::istringstream lines (std::string (bytes.begin(), bytes.end()));
    std::vector<Logged> log;
    std::string kind;

    while (lines >> kind)
    {
        if (kind == "ticks")
        {
            int ticks = 0;
            lines >> ticks;

            if (timerTicks != nullptr)
                *timerTicks = ticks;

            continue;
        }

        Logged r;
        r.isBlock = kind == "block";

        if (r.isBlock)
            lines >> r.samples >> r.channels >> r.ppq >> r.gain >> r.sideChainHeard;
        else
            lines >> r.samples >> r.status >> r.data1;

        log.push_back (r);
    }

    return log;
}

// host is declared before instance, so it is built first, as the instance's constructor needs it.
struct ActiveProbe
{
    ActiveProbe() : instance (host)
    {
        EXPECT_NE (instance.plugin, nullptr);
        EXPECT_TRUE (instance.plugin->activate (instance.plugin, kSampleRate, 1, kMaxFrames));
        EXPECT_TRUE (instance.plugin->start_processing (instance.plugin));
    }

    // Processing is stopped and the plug-in deactivated before the members are destroyed.
    ~ActiveProbe()
    {
        instance.plugin->stop_processing (instance.plugin);
        instance.plugin->deactivate (instance.plugin);
    }

    // Each call sends fresh noise with whatever events are queued in `in`; it does not clear the
    // queue, so callers do between blocks.
    void process (uint32_t frames, const clap_event_transport_t* transport)
    {
        audio.fillNoise (frames);
        const auto block = audio.process (frames, transport, in, out);
        EXPECT_EQ (instance.plugin->process (instance.plugin, &block), CLAP_PROCESS_CONTINUE);
    }

    ClapHost host;
    ClapInstance instance;
    ClapAudioBlock audio;
    ClapInputEvents in;
    ClapOutputEvents out;
};

void expectBlock (const Logged& r, int samples, double ppq, double gain)
{
    EXPECT_TRUE (r.isBlock);
    EXPECT_EQ (r.samples, samples);
    EXPECT_EQ (r.channels, 4) << "main pair and side-chain pair";
    EXPECT_EQ (r.sideChainHeard, 1);
    EXPECT_NEAR (r.ppq, ppq, 1.0e-6);
    EXPECT_NEAR (r.gain, gain, 1.0e-6);
}

void expectMidi (const Logged& r, int position, int status, int data1)
{
    EXPECT_FALSE (r.isBlock);
    EXPECT_EQ (r.samples, position);
    EXPECT_EQ (r.status, status);
    EXPECT_EQ (r.data1, data1);
}
} // namespace

//==============================================================================
class OrvClapLayerSplit : public testing::TestWithParam<bool>
{
};

TEST_P (OrvClapLayerSplit, ParameterEventsSplitTheBlockAndNotesKeepTheirSample)
{
    // Whether the note at sample 200 is queued before or after the parameter change at the same
    // sample, the log must come out the same.
    const bool noteBeforeParameter = GetParam();
    ActiveProbe probe;
    const auto gain = probe.instance.parameter ("Probe Gain");
    const auto transport = playingTransport (0.0, 0.0);

    probe.in.addNote (100, CLAP_EVENT_NOTE_ON, 0, 60, 0.5);

    if (noteBeforeParameter)
        probe.in.addNote (200, CLAP_EVENT_NOTE_ON, 2, 62, 1.0);

    probe.in.addParamValue (200, gain.id, 0.5);

    if (! noteBeforeParameter)
        probe.in.addNote (200, CLAP_EVENT_NOTE_ON, 2, 62, 1.0);

    probe.in.addMidi (kMaxFrames - 1, 0xb0, 7, 10);
    probe.process (kMaxFrames, &transport);

    // 200 samples at 48 kHz and 120 bpm are 200 / 24000 beats.
    const auto log = readLog (probe.instance);
    // Five records: a 200-sample block, the first note, the rest of the block after the split, the
    // note at 200 at offset 0 of that piece, and the controller at kMaxFrames - 201 within it.
    ASSERT_EQ (log.size(), 5u);
    expectBlock (log[0], 200, 0.0, 0.0);
    expectMidi (log[1], 100, 0x90, 60);
    expectBlock (log[2], kMaxFrames - 200, 200.0 / 24000.0, 0.5);
    // CLAP channel 2 arrives as note-on status 0x92.
    expectMidi (log[3], 0, 0x92, 62);
    expectMidi (log[4], kMaxFrames - 201, 0xb0, 7);
}

INSTANTIATE_TEST_SUITE_P (EventOrder, OrvClapLayerSplit, testing::Bool(),
                          [] (const auto& info) { return info.param ? "NoteFirst" : "ParameterFirst"; });

TEST (OrvClapLayer, ABlockWithoutEventsIsOneCall)
{
    ActiveProbe probe;
    const auto transport = playingTransport (4.0, 2.0);
    probe.process (kMaxFrames, &transport);

    const auto log = readLog (probe.instance);
    ASSERT_EQ (log.size(), 1u);
    // The block's ppq is the transport's beat position, 4.0.
    expectBlock (log[0], kMaxFrames, 4.0, 0.0);
}

TEST (OrvClapLayer, ATransportEventMovesThePlayHeadFromItsSample)
{
    ActiveProbe probe;
    const auto transport = playingTransport (0.0, 0.0);
    probe.in.addTransport (256, playingTransport (8.0, 4.0));
    probe.process (kMaxFrames, &transport);

    const auto log = readLog (probe.instance);
    ASSERT_EQ (log.size(), 2u);
    expectBlock (log[0], 256, 0.0, 0.0);
    // The transport event splits the block at 256, and the second piece reports the new position
    // of 8 beats.
    expectBlock (log[1], 256, 8.0, 0.0);
}

TEST (OrvClapLayer, AFreeRunningHostGivesTheProcessorNoPosition)
{
    ActiveProbe probe;
    probe.process (64, nullptr);

    const auto log = readLog (probe.instance);
    ASSERT_EQ (log.size(), 1u);
    // -1 is how the probe logs a block with no position.
    EXPECT_EQ (log[0].ppq, -1.0);
}

TEST (OrvClapLayer, TheProcessorsOwnChangesGoToTheHostAndTheHostsDoNotComeBack)
{
    ActiveProbe probe;
    const auto gain = probe.instance.parameter ("Probe Gain");
    const auto controller = probe.instance.parameter ("Probe CC");

    probe.in.addParamValue (0, gain.id, 0.25);
    probe.in.addMidi (10, 0xb0, 1, 127);
    probe.process (kMaxFrames, nullptr);

    // Only the controller change the processor made comes back, as Probe CC at 1.0 from value 127;
    // the gain the host set is not echoed.
    ASSERT_EQ (probe.out.values.size(), 1u);
    EXPECT_EQ (probe.out.values[0].param_id, controller.id);
    EXPECT_DOUBLE_EQ (probe.out.values[0].value, 1.0);
    EXPECT_EQ (probe.host.flushRequests.load(), 0) << "process() hands the change over itself";
    EXPECT_DOUBLE_EQ (probe.instance.value (gain.id), 0.25);

    // Nothing noted since: the next block sends nothing.
    probe.in.clear();
    probe.out.values.clear();
    probe.process (kMaxFrames, nullptr);
    EXPECT_TRUE (probe.out.values.empty());
}

//==============================================================================
TEST (OrvClapLayer, JuceTimersTickOnlyWhenTheHostTimerRuns)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    // Starting at -1 makes a missing "ticks" record fail the check.
    int ticks = -1;

    // 30 ms pass with no host timer run, long enough for a timer of the plug-in's own to have
    // ticked.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    readLog (instance, &ticks);
    EXPECT_EQ (ticks, 0) << "nobody but the host timer may run the message loop";

    for (int i = 0; i < 10; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // Ten host timer runs, 5 ms apart, must drive the ticks.
        host.runTimers (instance.plugin);
    }

    readLog (instance, &ticks);
    EXPECT_GT (ticks, 0);
}

TEST (OrvClapLayer, JuceTimersTickWithoutHostTimersToo)
{
    // A host without timer support.
    ClapHost host (false);
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    int ticks = 0;

    // JUCE's own message thread serves a host without timer support; give it up to two seconds.
    for (int i = 0; i < 200 && ticks == 0; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        readLog (instance, &ticks);
    }

    EXPECT_GT (ticks, 0);
}
