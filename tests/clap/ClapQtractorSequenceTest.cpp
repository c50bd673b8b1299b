// qtractor 0.9.31 as traced at the plug-in's boundary: a value set in its own parameter window is
// queued for the next process() call; the first time the plug-in runs after activate() (a Play, or
// a monitored track) the host calls flush() and then start_processing() and process(), and a flush
// of qtractor's empties that queue before it hands the plug-in an empty list. A value the host does
// hand over, in any of these calls, is applied at once and not echoed, and the plug-in asks for no
// flush meanwhile: one would have qtractor empty its queue of values still waiting.

#include "tests/clap/ClapTestSupport.h"

#include <clap/ext/params.h>
#include <clap/process.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
enum class HandedOver
{
    inTheFlushBeforeStart,
    inTheFirstBlockAfterStart,
    inABlockWhileProcessing,
};

struct Case
{
    const char* name;
    HandedOver when;
    bool playing;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

class QtractorSequence : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (QtractorSequence, AValueTheHostHandsOverIsAppliedAndNothingIsAskedOfTheHost)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    const auto size = instance.parameter ("Size");
    const auto dry = instance.parameter ("Dry");
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, kMaxFrames));
    host.runMainThreadWork (plugin);
    const int flushRequestsBefore = host.flushRequests.load();
    const int callbacksBefore = host.callbackRequests.load();

    ClapAudioBlock audio;
    ClapInputEvents in, none;
    ClapOutputEvents out;
    in.addParamValue (0, size.id, size.min_value);
    in.addParamValue (0, dry.id, dry.min_value);
    const auto transport = playingTransport (0.0, 0.0);
    const auto* blockTransport = GetParam().playing ? &transport : nullptr;

    const auto runBlock = [&] (const ClapInputEvents& events)
    {
        audio.fillNoise (kMaxFrames);
        const auto block = audio.process (kMaxFrames, blockTransport, events, out);
        EXPECT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
    };

    const auto when = GetParam().when;
    instance.params()->flush (plugin, (when == HandedOver::inTheFlushBeforeStart ? in : none).get(), out.get());
    ASSERT_TRUE (plugin->start_processing (plugin));
    runBlock (when == HandedOver::inTheFirstBlockAfterStart ? in : none);

    if (when == HandedOver::inABlockWhileProcessing)
    {
        for (int b = 0; b < 4; ++b)
            runBlock (none);
        runBlock (in);
    }

    runBlock (none);
    EXPECT_DOUBLE_EQ (instance.value (size.id), size.min_value);
    EXPECT_DOUBLE_EQ (instance.value (dry.id), dry.min_value);
    EXPECT_TRUE (out.values.empty()) << out.values.size() << " values echoed";

    host.runMainThreadWork (plugin);
    EXPECT_EQ (host.flushRequests.load(), flushRequestsBefore);
    EXPECT_EQ (host.callbackRequests.load(), callbacksBefore);

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}

INSTANTIATE_TEST_SUITE_P (
    Qtractor, QtractorSequence,
    testing::Values (Case { "FlushBeforeTheFirstStartStopped", HandedOver::inTheFlushBeforeStart, false },
                     Case { "FlushBeforeTheFirstStartOnPlay", HandedOver::inTheFlushBeforeStart, true },
                     Case { "FirstBlockAfterStartStopped", HandedOver::inTheFirstBlockAfterStart, false },
                     Case { "FirstBlockAfterStartOnPlay", HandedOver::inTheFirstBlockAfterStart, true },
                     Case { "BlockOfAMonitoredTrack", HandedOver::inABlockWhileProcessing, false },
                     Case { "BlockWhilePlaying", HandedOver::inABlockWhileProcessing, true }),
    [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
