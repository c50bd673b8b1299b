// Loads the built ORV-Nimbra.clap the way a CLAP host does and drives it through its life: entry,
// factory, descriptor, instance, ports, parameters, processing, state and teardown.

#include "tests/clap/ClapTestSupport.h"
#include "tests/support/DecayTime.h"
#include "tests/support/ParameterTexts.h"
#include "tests/support/ThreadWakeUps.h"
#include "tests/support/SameSamples.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Number of parameters the processor itself lists; with kEqBandParameters it fixes the total
// params->count must report, 49 + 230 = 279.
constexpr uint32_t kProcessorParameters = 49;
// Evaluates to 10 * 23 = 230 further parameters listed after the processor's own.
constexpr uint32_t kEqBandParameters = 10 * (15 + 8);
} // namespace

//==============================================================================
TEST (OrvClapEntry, ExportsACompatibleEntryWithOnePluginFactory)
{
    // The module is loaded once and shared by the tests; entry and factory are checked before
    // anything dereferences them.
    auto& module = testModule();
    ASSERT_NE (module.entry(), nullptr);
    EXPECT_TRUE (clap_version_is_compatible (module.entry()->clap_version));
    ASSERT_NE (module.factory(), nullptr);
    // An unknown factory id must give null rather than a default factory, so a host probing for
    // optional factories gets a clear no.
    EXPECT_EQ (module.entry()->get_factory ("clap.no-such-factory"), nullptr);
}

TEST (OrvClapFactory, DescribesOnePluginWithTheProductIdentity)
{
    auto* factory = testModule().factory();
    // With exactly one plugin, index 1 is already past the end and must return null instead of
    // reading out of range.
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    auto* desc = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (desc, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (desc->clap_version));
    EXPECT_STREQ (desc->id, kPluginId);
    EXPECT_STREQ (desc->name, "ORV-Nimbra");
    EXPECT_STREQ (desc->vendor, "ORV-Bilm Audio Line");
    EXPECT_STREQ (desc->version, "2.0.2");

    std::set<std::string> features;

    // features is a null-terminated array of C strings; a null array leaves the set empty, which
    // then fails the comparison below.
    for (auto** f = desc->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);

    // Comparing sets ignores the order the descriptor lists its features in, but any extra feature
    // fails the check.
    EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "reverb" }));
}

TEST (OrvClapFactory, RefusesAnUnknownPluginId)
{
    ClapHost host;
    auto* factory = testModule().factory();
    // create_plugin must refuse an id it does not describe by returning null, making no instance.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), "com.example.other"), nullptr);
}

//==============================================================================
TEST (OrvClapPlugin, OffersTheExtensionsOfAnAudioEffectWithAnEditor)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    // Each listed extension id must resolve to a non-null table; the streamed id names the one
    // that failed.
    for (const char* id : { CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY,
                            CLAP_EXT_TAIL, CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT, CLAP_EXT_TIMER_SUPPORT })
        EXPECT_NE (instance.plugin->get_extension (instance.plugin, id), nullptr) << id;

    EXPECT_NE (instance.plugin->get_extension (instance.plugin, "clap.gui"), nullptr);

    // The descriptor watch answers only hosts that offer one.
    EXPECT_EQ (instance.plugin->get_extension (instance.plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
}

TEST (OrvClapPlugin, HasStereoMainAndSideChainInputsAndAStereoOutput)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    // extension<T> returns the pointer as T; it is used without a null check because the extension
    // test asserts the audio ports extension exists.
    auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);

    struct Expected
    {
        bool isInput;
        uint32_t index;
        const char* name;
        bool isMain;
    };

    // Two inputs (main and side chain) and one output; the loop below walks exactly these three
    // ports.
    ASSERT_EQ (ports->count (instance.plugin, true), 2u);
    ASSERT_EQ (ports->count (instance.plugin, false), 1u);

    for (const auto& e : { Expected { true, 0, "Input", true }, Expected { true, 1, "Sidechain", false },
                           Expected { false, 0, "Output", true } })
    {
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (instance.plugin, e.index, e.isInput, &info));
        EXPECT_STREQ (info.name, e.name);
        EXPECT_EQ (info.channel_count, 2u) << e.name;
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO) << e.name;
        EXPECT_EQ ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, e.isMain) << e.name;
        // Main input and main output name each other as in-place pair 0, so a host may process
        // them in one buffer; the side chain has no partner and reports CLAP_INVALID_ID.
        EXPECT_EQ (info.in_place_pair, e.isMain ? 0u : CLAP_INVALID_ID) << e.name;
    }

    clap_audio_port_info_t info {};
    // Index 2 is one past the two inputs, so get must fail.
    EXPECT_FALSE (ports->get (instance.plugin, 2, true, &info));
}

TEST (OrvClapPlugin, TakesNotesOnOneInputAndSendsNone)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* notes = instance.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);

    ASSERT_EQ (notes->count (instance.plugin, true), 1u);
    EXPECT_EQ (notes->count (instance.plugin, false), 0u);

    clap_note_port_info_t info {};
    ASSERT_TRUE (notes->get (instance.plugin, 0, true, &info));
    // Both dialect bits are required, since the processing tests send notes as CLAP note events
    // and as raw MIDI bytes.
    EXPECT_NE (info.supported_dialects & CLAP_NOTE_DIALECT_CLAP, 0u);
    EXPECT_NE (info.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
}

TEST (OrvClapPlugin, ReportsNoLatencyAndAnEndlessTail)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, kMaxFrames));

    // Latency and tail are read only after activation at 48 kHz, for blocks of 1 up to kMaxFrames
    // frames.
    EXPECT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 0u);
    // A tail of INT32_MAX or more counts as endless, so the host keeps processing after the input
    // falls silent.
    EXPECT_GE (instance.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL)->get (instance.plugin), (uint32_t) INT32_MAX);

    instance.plugin->deactivate (instance.plugin);
}

TEST (OrvClapPlugin, RunsTheMessageLoopOnAHostTimerAndReleasesIt)
{
    ClapHost host;

    {
        ClapInstance instance (host);
        ASSERT_NE (instance.plugin, nullptr);
        // Creating the instance must register exactly one timer; timers maps each timer id to its
        // period in milliseconds.
        ASSERT_EQ (host.timers.size(), 1u);
        // A 33 ms period gives about 30 ticks a second; anything longer fails.
        EXPECT_LE (host.timers.begin()->second, 33u); // at least 30 Hz

        for (int i = 0; i < 5; ++i)
            host.runTimers (instance.plugin);
    }

    // Destroying the instance at the end of the block above must unregister its timer, leaving the
    // map empty.
    EXPECT_TRUE (host.timers.empty());
}

// A host that drives the loop with its timer, the plug-in switched on and left alone: the plug-in's
// timers run on the host's timer, and no thread of the plug-in's wakes in between (JUCE's timer
// thread, posting every 20 ms tick and waiting for its return, woke about 270 times a second).
TEST (OrvClapPlugin, LeftAloneOnAHostTimerWakesNoThreadOfItsOwn)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, kMaxFrames));
    ASSERT_EQ (host.timers.size(), 1u);
    // The loop below paces itself on the period the plug-in asked for, as a host would.
    const auto period = std::chrono::milliseconds (host.timers.begin()->second);

    // Ten warm-up ticks let start-up work finish first, so one-off wake-ups are not charged to the
    // idle plug-in.
    for (int tick = 0; tick < 10; ++tick)
    {
        host.runMainThreadWork (instance.plugin);
        std::this_thread::sleep_for (period);
    }

    // sleepsOfOtherThreads counts wake-ups of threads other than this one; only the difference
    // over the measured window is used.
    const auto before = sleepsOfOtherThreads();
    // With a 33 ms period, 60 ticks last about two seconds.
    constexpr int kTicks = 60;
    for (int tick = 0; tick < kTicks; ++tick)
    {
        host.runMainThreadWork (instance.plugin);
        std::this_thread::sleep_for (period);
    }
    const auto wakeUps = sleepsOfOtherThreads() - before;

    // Five wake-ups are allowed as slack; a thread of its own ticking every 20 ms would wake about
    // a hundred times in the same window.
    EXPECT_LE (wakeUps, 5) << "the plug-in's threads woke " << wakeUps << " times in " << kTicks << " host ticks";
    instance.plugin->deactivate (instance.plugin);
}

TEST (OrvClapPlugin, CanLiveWithoutHostTimers)
{
    // false builds a host without timer support, so the plug-in must register no timer and find
    // another way to run its loop.
    ClapHost host (false);
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_TRUE (host.timers.empty());
}

TEST (OrvClapPlugin, AsksTheHostForItsTrackOnInitAndOnChange)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_EQ (host.trackInfoQueries.load(), 1);

    // The colour is changed before the notification so changed() has something new to read; the
    // count rising to 2 shows it queried the host again.
    host.trackColour = { 0xff, 0x10, 0x20, 0x30 };
    instance.extension<clap_plugin_track_info_t> (CLAP_EXT_TRACK_INFO)->changed (instance.plugin);
    EXPECT_EQ (host.trackInfoQueries.load(), 2);
}

//==============================================================================
TEST (OrvClapParams, ListsEveryProcessorAndEqBandParameterOnceWithAStableId)
{
    ClapHost host;
    // Two separate instances are compared so that ids are shown not to depend on the instance,
    // which a host needs to match automation saved earlier.
    ClapInstance first (host), second (host);
    ASSERT_NE (first.plugin, nullptr);
    ASSERT_NE (second.plugin, nullptr);

    auto* params = first.params();
    ASSERT_EQ (params->count (first.plugin), kProcessorParameters + kEqBandParameters);

    std::set<clap_id> ids;

    // For each index both instances must agree on the id, and the range must keep min <= default
    // <= max.
    for (uint32_t i = 0; i < params->count (first.plugin); ++i)
    {
        clap_param_info_t info {}, again {};
        ASSERT_TRUE (params->get_info (first.plugin, i, &info));
        ASSERT_TRUE (second.params()->get_info (second.plugin, i, &again));
        EXPECT_EQ (info.id, again.id) << info.name;
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        EXPECT_GT (std::strlen (info.name), 0u);
        EXPECT_LE (info.min_value, info.default_value) << info.name;
        EXPECT_LE (info.default_value, info.max_value) << info.name;
        ids.insert (info.id);
    }

    // The set is as large as the count only if no id repeats.
    EXPECT_EQ (ids.size(), (size_t) params->count (first.plugin));

    clap_param_info_t info {};
    // The count itself is one past the last valid index, so get_info must fail there.
    EXPECT_FALSE (params->get_info (first.plugin, params->count (first.plugin), &info));
}

TEST (OrvClapParams, IntegerParametersAreSteppedAndFloatsKeepTheirRange)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    struct Expected
    {
        const char* name;
        bool stepped;
        double min, max, def;
    };

    for (const auto& e : { Expected { "Mode", true, 0.0, 2.0, 0.0 }, Expected { "Freeze", true, 0.0, 1.0, 0.0 },
                           Expected { "Grain Sequence Length", true, 0.0, 15.0, 0.0 },
                           Expected { "Grain Tune 3", false, -24.0, 24.0, 0.0 }, Expected { "Size", false, 0.0, 1.0, 0.85 } })
    {
        const auto info = instance.parameter (e.name);
        // Stepped goes with integer ranges such as Mode 0..2; continuous parameters such as Grain
        // Tune keep their plain range of -24..24 rather than a 0..1 one.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped) << e.name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << e.name;
        EXPECT_DOUBLE_EQ (info.min_value, e.min) << e.name;
        EXPECT_DOUBLE_EQ (info.max_value, e.max) << e.name;
        // The default is compared within 1e-6 because a default such as 0.85 stored as float does
        // not convert to the exact double.
        EXPECT_NEAR (info.default_value, e.def, 1.0e-6) << e.name;
    }
}

TEST (OrvClapParams, ValueTextsAreTheProcessorTexts)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    struct Case
    {
        const char* name;
        double value;
        const char* text;
    };

    // Values are plain values in each parameter's own range, e.g. Grain Tune 0 at -12.0, and Grain
    // Sequence Length at 15.0 is shown as 16.
    for (const auto& c : { Case { "Sample Rate Divider", 1.0, "OFF" }, Case { "Sample Rate Divider", 0.5, "24000Hz" },
                           Case { "Bits", 0.5, "13 Bit" }, Case { "Wet", 0.5, "-14.76 dB" }, Case { "Grain Window", 0.0, "1 W" },
                           Case { "Grain Tune 0", -12.0, "-12.00" }, Case { "Grain Sequence Length", 15.0, "16" } })
        EXPECT_EQ (instance.text (instance.parameter (c.name).id, c.value), c.text) << c.name << " at " << c.value;
}

TEST (OrvClapParams, TextsReadBackAsValues)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    struct Case
    {
        const char* name;
        const char* text;
        double value;
    };

    // Texts parse to plain values: "7.9" lands on 7.0 rather than 7.9 for Grain Tune 0, "30" is
    // held to the range maximum 24.0, and "50%" gives 0.5 on Size.
    for (const auto& c : { Case { "Sample Rate Divider", "24000", 0.5 }, Case { "Grain Tune 0", "7.9", 7.0 },
                           Case { "Grain Tune 0", "30", 24.0 }, Case { "Size", "50%", 0.5 } })
    {
        // Seeded with -1 so a call that reports success without writing fails the comparison.
        double value = -1.0;
        ASSERT_TRUE (instance.params()->text_to_value (instance.plugin, instance.parameter (c.name).id, c.text, &value));
        EXPECT_NEAR (value, c.value, 1.0e-5) << c.name << " from " << c.text;
    }
}

// A host that labels automation points, or shows a value it has not sent yet, asks for the text of
// a value (value_to_text): it is that value's, wherever the parameter stands, the delay's with the
// sync switch as it stands; the text read back (text_to_value) shows the same, and what a user
// types lands on the value that shows it, or leaves the parameter where it stood.
TEST (OrvClapParams, TheTextOfAValueIsThatValuesAndReadsBack)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto sync = instance.parameter ("Delay Sync");
    // setValue sends one value event through flush, the path a host uses for changes outside
    // processing; the instance stays inactive throughout.
    const auto setValue = [&] (clap_id id, double value)
    {
        ClapInputEvents in;
        ClapOutputEvents out;
        in.addParamValue (0, id, value);
        instance.params()->flush (instance.plugin, in.get(), out.get());
    };

    for (const auto& row : orvtest::kParameterTextCases)
    {
        SCOPED_TRACE (std::string (row.name) + (row.delaySync ? ", synced, " : ", ") + std::to_string (row.value));
        const auto id = instance.parameter (row.name).id;
        // Sync is set before each row because the delay's text depends on it; the parameter is
        // then moved to kParameterElsewhere so the text cannot come from where it stands.
        setValue (sync.id, row.delaySync ? 1.0 : 0.0);
        setValue (id, orvtest::kParameterElsewhere);

        EXPECT_EQ (instance.text (id, row.value), row.text);
        double readBack = -1.0;
        ASSERT_TRUE (instance.params()->text_to_value (instance.plugin, id, row.text, &readBack));
        // Round trip: the value read back must render as the same text, whether or not it equals
        // the row's value.
        EXPECT_EQ (instance.text (id, readBack), row.text) << "read back as " << readBack;
    }

    for (const auto& row : orvtest::kTypedTextCases)
    {
        SCOPED_TRACE (std::string (row.name) + (row.delaySync ? ", synced, typed " : ", typed ") + row.typed);
        const auto id = instance.parameter (row.name).id;
        setValue (sync.id, row.delaySync ? 1.0 : 0.0);
        // standsAt places the parameter before typing; the check is on the text the result shows,
        // not on the number text_to_value returned.
        setValue (id, row.standsAt);
        double value = -1.0;
        ASSERT_TRUE (instance.params()->text_to_value (instance.plugin, id, row.typed, &value));
        EXPECT_EQ (instance.text (id, value), row.shown) << "read as " << value;
    }

    // Every parameter of the processor's own: the text of a value does not depend on where it stands.
    const auto parameters = instance.instance.parameters();
    // The first kProcessorParameterCount entries are taken as the processor's own parameters, so
    // at least that many must be listed.
    ASSERT_GE (parameters.size(), (size_t) orvtest::kProcessorParameterCount);
    for (int i = 0; i < orvtest::kProcessorParameterCount; ++i)
    {
        const auto& info = parameters[(size_t) i];
        // plain maps 0..1 onto the parameter's range, e.g. 0.5 on -24..24 gives 0.
        const auto plain = [&info] (double normalised) { return info.min_value + normalised * (info.max_value - info.min_value); };
        std::string texts[2];
        for (int stand = 0; stand < 2; ++stand)
        {
            // Stand 0 puts the parameter at 10% of its range, stand 1 at 90%; the probe texts
            // joined for each stand must be equal.
            setValue (info.id, plain (stand == 0 ? 0.1 : 0.9));
            for (const auto probe : orvtest::kParameterTextProbes)
                texts[stand] += instance.text (info.id, plain (probe)) + "; ";
        }
        EXPECT_EQ (texts[0], texts[1]) << info.name << ", standing low against high";
    }
}

TEST (OrvClapParams, FlushSetsValuesWhileInactiveWithoutEchoingThem)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto rate = instance.parameter ("Sample Rate Divider");
    const auto mode = instance.parameter ("Mode");

    ClapInputEvents in;
    ClapOutputEvents out;
    // 0.5 on the divider is the value shown as 24000Hz above; 2.0 is the top of Mode's range.
    in.addParamValue (0, rate.id, 0.5);
    in.addParamValue (0, mode.id, 2.0);
    instance.params()->flush (instance.plugin, in.get(), out.get());

    EXPECT_DOUBLE_EQ (instance.value (rate.id), 0.5);
    EXPECT_DOUBLE_EQ (instance.value (mode.id), 2.0);
    EXPECT_EQ (instance.text (rate.id, instance.value (rate.id)), "24000Hz");
    // Flushing an inactive instance applies the values but must neither echo them into the output
    // queue nor ask the host for another flush.
    EXPECT_TRUE (out.values.empty());
    EXPECT_EQ (host.flushRequests.load(), 0);
}

//==============================================================================
class OrvClapProcess : public testing::TestWithParam<double>
{
};

TEST_P (OrvClapProcess, NoiseWithANoteAndARunningTransportComesOutFinite)
{
    const double sampleRate = GetParam();
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    const auto rate = instance.parameter ("Sample Rate Divider");
    const auto trigger = instance.parameter ("Grain MIDI trigger");

    ASSERT_TRUE (plugin->activate (plugin, sampleRate, 1, kMaxFrames));
    ASSERT_TRUE (plugin->start_processing (plugin));

    ClapAudioBlock audio;
    ClapInputEvents in;
    ClapOutputEvents out;
    double beats = 0.0, seconds = 0.0;
    double energy = 0.0;
    bool allFinite = true;
    // Block sizes cycle through full, 1, 100, full and 37 frames, so single-frame and odd sizes
    // run between full blocks.
    const uint32_t blockSizes[] { kMaxFrames, 1, 100, kMaxFrames, 37 };
    // The count is reckoned in full blocks, so with the smaller sizes mixed in the audio covers
    // less than that.
    const int numBlocks = (int) (sampleRate / kMaxFrames) + 1; // about a second

    for (int b = 0; b < numBlocks; ++b)
    {
        const uint32_t frames = blockSizes[(size_t) b % std::size (blockSizes)];
        const auto transport = playingTransport (beats, seconds);
        audio.fillNoise (frames);
        in.clear();
        out.values.clear();

        // Block 2 switches the MIDI trigger on at sample 0, adds a note and a divider change at
        // the block's middle, and a raw MIDI note-on on its last frame, all in time order.
        if (b == 2)
        {
            in.addParamValue (0, trigger.id, 1.0);
            in.addNote (frames / 2, CLAP_EVENT_NOTE_ON, 0, 60, 0.8);
            in.addParamValue (frames / 2, rate.id, 0.5);
            // Status 0x90 is a MIDI note-on on the first channel, here key 64 at velocity 100.
            in.addMidi (frames - 1, 0x90, 64, 100);
        }

        // Block 6 releases key 60 at its first sample.
        if (b == 6)
            in.addNote (0, CLAP_EVENT_NOTE_OFF, 0, 60, 0.0);

        const auto block = audio.process (frames, &transport, in, out);
        EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
        // Changes that arrived from the host must not be sent back as output events.
        EXPECT_TRUE (out.values.empty()) << "host values must not come back";

        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float s = audio.out[(size_t) c][i];
                // The bound of 100 also catches output that runs away while still finite.
                allFinite = allFinite && std::isfinite (s) && std::abs (s) < 100.0f;
                energy += (double) s * s;
            }

        // The transport moves on by the frames just processed; 2 beats per second is 120 bpm.
        seconds += frames / sampleRate;
        beats += frames / sampleRate * 2.0;
    }

    EXPECT_TRUE (allFinite);
    EXPECT_GT (energy, 0.0);
    // Values set by events inside process must still stand on the instance afterwards.
    EXPECT_DOUBLE_EQ (instance.value (rate.id), 0.5);
    EXPECT_DOUBLE_EQ (instance.value (trigger.id), 1.0);

    // Teardown runs stop_processing, reset, deactivate in that order.
    plugin->stop_processing (plugin);
    plugin->reset (plugin);
    plugin->deactivate (plugin);
}

TEST_P (OrvClapProcess, RunsWithoutATransportOrEvents)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    ASSERT_TRUE (plugin->activate (plugin, GetParam(), 1, kMaxFrames));

    ClapAudioBlock audio;
    ClapInputEvents in;
    ClapOutputEvents out;
    bool allFinite = true;

    for (int b = 0; b < 20; ++b)
    {
        audio.fillNoise (kMaxFrames);
        // A null transport and empty event lists stand for a host with no play head and nothing to
        // send.
        const auto block = audio.process (kMaxFrames, nullptr, in, out);
        EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);

        for (int c = 0; c < 2; ++c)
            for (float s : audio.out[(size_t) c])
                allFinite = allFinite && std::isfinite (s) && s != 12345.0f;
    }

    EXPECT_TRUE (allFinite);
    plugin->deactivate (plugin);
}

// Each case runs at 44100 and 96000 Hz; the name generator gives names such as 44100Hz.
INSTANTIATE_TEST_SUITE_P (SampleRates, OrvClapProcess, testing::Values (44100.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

// A host may process blocks longer than the largest it activated the plug-in for: they come out as
// the same samples do in blocks of the size activated for, a parameter change in a later piece of
// the block taking effect at the same sample.
namespace
{
// One case: the largest block the instance is activated for, and the size of the blocks actually
// sent.
struct LongBlocks
{
    const char* name;
    uint32_t activatedFor, block;
};

class OrvClapLongBlocks : public testing::TestWithParam<LongBlocks>
{
};

// PrintTo lets gtest show a case by its name instead of its raw bytes.
void PrintTo (const LongBlocks& c, std::ostream* os) { *os << c.name; }

// Noise through an instance activated for blocks of activatedFor, in blocks of block, with a note and
// a parameter change past the first piece of a long block; the output, channel after channel.
std::vector<float> renderNoise (uint32_t activatedFor, uint32_t block, uint32_t length)
{
    constexpr uint32_t kNoteAt = 700, kChangeAt = 1800;
    ClapHost host;
    // Seeding before the instance exists gives each render the same rand() sequence, which the
    // sample-by-sample comparison needs.
    std::srand (3);
    ClapInstance instance (host);
    EXPECT_NE (instance.plugin, nullptr);
    // An empty vector on failure makes the comparison fail instead of crashing on a null plugin.
    if (instance.plugin == nullptr)
        return {};
    auto* plugin = instance.plugin;
    const auto trigger = instance.parameter ("Grain MIDI trigger");
    const auto divider = instance.parameter ("Sample Rate Divider");
    // The maximum frame count passed here is activatedFor, while the loop below may send larger
    // blocks.
    EXPECT_TRUE (plugin->activate (plugin, 48000.0, 1, activatedFor));
    EXPECT_TRUE (plugin->start_processing (plugin));

    ClapAudioBlock audio;
    ClapInputEvents in;
    ClapOutputEvents out;
    std::vector<float> output[2];
    for (uint32_t start = 0; start < length; start += block)
    {
        in.clear();
        if (start == 0)
            in.addParamValue (0, trigger.id, 1.0);
        // Each event lands in the block that holds its absolute sample, at the matching offset:
        // with blocks of 256 the note at 700 goes into the block starting at 512, at offset 188.
        if (kNoteAt >= start && kNoteAt < start + block)
            in.addNote (kNoteAt - start, CLAP_EVENT_NOTE_ON, 0, 60, 0.8);
        if (kChangeAt >= start && kChangeAt < start + block)
            in.addParamValue (kChangeAt - start, divider.id, 0.5);

        audio.fillNoise (block);
        const auto processData = audio.process (block, nullptr, in, out);
        EXPECT_EQ (plugin->process (plugin, &processData), CLAP_PROCESS_CONTINUE);
        for (int c = 0; c < 2; ++c)
            output[c].insert (output[c].end(), audio.out[(size_t) c].begin(), audio.out[(size_t) c].begin() + block);
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    // Left then right channel are joined into one vector for the comparison.
    output[0].insert (output[0].end(), output[1].begin(), output[1].end());
    return output[0];
}

// Both cases send blocks of kMaxFrames to instances activated for half and a quarter of that.
const LongBlocks longBlocks[] = {
    { "TwiceTheSizeActivatedFor", kMaxFrames / 2, kMaxFrames },
    { "FourTimesTheSizeActivatedFor", kMaxFrames / 4, kMaxFrames },
};
} // namespace

TEST_P (OrvClapLongBlocks, SoundAsTheSameSamplesInBlocksOfTheSizeActivatedFor)
{
    constexpr uint32_t kLength = 48 * kMaxFrames; // half a second and a little more
    const auto& c = GetParam();
    // The reference render never sends a block larger than the size activated for.
    const auto expected = renderNoise (c.activatedFor, c.activatedFor, kLength);
    const auto got = renderNoise (c.activatedFor, c.block, kLength);
    orvtest::expectTheSameSamples (expected, got, (size_t) kLength);
}

INSTANTIATE_TEST_SUITE_P (OrvClapProcess, OrvClapLongBlocks, testing::ValuesIn (longBlocks),
                          [] (const testing::TestParamInfo<LongBlocks>& info) { return std::string (info.param.name); });

// A host that moves its project to another rate deactivates the plug-in and activates it again at
// the new one: the reverb then rings as long as in an instance activated at that rate from the start.
TEST (OrvClapProcess, ActivatedAgainAtANewRateRingsAsAtThatRateFromTheStart)
{
    constexpr double rate = 96000.0;
    // impulseTail sends a unit impulse on both main channels at the start of the first block, then
    // silence for about two seconds, and measures the decay of the mono sum in seconds.
    const auto impulseTail = [&] (const clap_plugin_t* plugin) {
        ClapAudioBlock audio;
        ClapInputEvents in;
        ClapOutputEvents out;
        std::vector<float> tail;
        // (int) (2 * 96000) / kMaxFrames full blocks, about two seconds at 96 kHz.
        for (int b = 0; b < (int) (2.0 * rate) / (int) kMaxFrames; ++b)
        {
            for (int c = 0; c < 2; ++c)
            {
                std::fill (audio.mainIn[c].begin(), audio.mainIn[c].end(), 0.0f);
                // The side chain stays silent so only the impulse feeds the reverb.
                std::fill (audio.sideIn[c].begin(), audio.sideIn[c].end(), 0.0f);
                audio.mainIn[c][0] = b == 0 ? 1.0f : 0.0f;
            }
            const auto block = audio.process (kMaxFrames, nullptr, in, out);
            EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
            for (uint32_t i = 0; i < kMaxFrames; ++i)
                tail.push_back (0.5f * (audio.out[0][i] + audio.out[1][i]));
        }
        return orv::test::decaySeconds (tail, rate, 0.3);
    };

    // The engine draws its random modulation from rand(): both instances draw the same.
    ClapHost host;
    // The same seed before each instance gives both the same random modulation.
    std::srand (3);
    ClapInstance fromTheStart (host);
    ASSERT_NE (fromTheStart.plugin, nullptr);
    ASSERT_TRUE (fromTheStart.plugin->activate (fromTheStart.plugin, rate, 1, kMaxFrames));
    ASSERT_TRUE (fromTheStart.plugin->start_processing (fromTheStart.plugin));
    const double expected = impulseTail (fromTheStart.plugin);
    fromTheStart.plugin->stop_processing (fromTheStart.plugin);
    fromTheStart.plugin->deactivate (fromTheStart.plugin);
    // A reference decay outside 1 to 60 seconds means the measurement cannot serve as a yardstick,
    // so the test stops here.
    ASSERT_GT (expected, 1.0);
    ASSERT_LT (expected, 60.0) << "no tail to measure";

    std::srand (3);
    ClapInstance moved (host);
    ASSERT_NE (moved.plugin, nullptr);
    auto* plugin = moved.plugin;
    // The moved instance first runs one block at 44100 Hz so its state is built for that rate
    // before the change.
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 1, kMaxFrames));
    ASSERT_TRUE (plugin->start_processing (plugin));
    {
        ClapAudioBlock audio;
        ClapInputEvents in;
        ClapOutputEvents out;
        const auto block = audio.process (kMaxFrames, nullptr, in, out);
        EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
    }
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);

    // Deactivate then activate at 96000 Hz is the sequence a host uses when its project rate
    // changes.
    ASSERT_TRUE (plugin->activate (plugin, rate, 1, kMaxFrames));
    ASSERT_TRUE (plugin->start_processing (plugin));
    const double decay = impulseTail (plugin);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);

    // The two decay times must agree within 5 percent.
    EXPECT_NEAR (decay / expected, 1.0, 0.05) << "decay " << decay << " s against " << expected << " s";
}

//==============================================================================
TEST (OrvClapState, SavedStateLoadsIntoAFreshInstanceAndSavesTheSame)
{
    ClapHost host;
    ClapInstance source (host);
    ASSERT_NE (source.plugin, nullptr);

    ClapInputEvents in;
    ClapOutputEvents out;

    // Four values spread over stepped and continuous parameters of different ranges.
    for (const auto& [name, value] : { std::pair { "Sample Rate Divider", 0.5 }, std::pair { "Mode", 2.0 },
                                       std::pair { "Grain Tune 5", -7.0 }, std::pair { "Size", 0.25 } })
        in.addParamValue (0, source.parameter (name).id, value);

    source.params()->flush (source.plugin, in.get(), out.get());
    // saveState writes the instance's state through the state extension into a byte vector.
    const auto saved = saveState (source);
    ASSERT_FALSE (saved.empty());

    ClapInstance target (host);
    ASSERT_NE (target.plugin, nullptr);
    // The rescan count is taken just before load so only rescans the load itself asks for are
    // counted.
    const int rescansBefore = host.paramRescans.load();
    ClapInStream stream (saved);
    ASSERT_TRUE (target.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (target.plugin, &stream.stream));

    // The host reads the values itself once its load is done.
    EXPECT_EQ (host.paramRescans.load(), rescansBefore);

    auto* params = source.params();

    for (uint32_t i = 0; i < params->count (source.plugin); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (source.plugin, i, &info));
        // Every parameter is compared, not only the four changed, so defaults must survive the
        // round trip too.
        EXPECT_NEAR (target.value (info.id), source.value (info.id), 1.0e-6) << info.name;
    }

    // Saving the loaded instance must give byte-for-byte the same state.
    EXPECT_EQ (saveState (target), saved);
}

TEST (OrvClapState, ReportsAStreamThatFails)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    // An empty stream set to fail; load must report the failure by returning false.
    ClapInStream stream ({}, true);
    EXPECT_FALSE (instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance.plugin, &stream.stream));
}
