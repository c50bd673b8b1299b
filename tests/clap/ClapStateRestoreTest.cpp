// A CLAP host that opens a project loads each plug-in's saved state. The plug-in must not answer
// with the state's values as if the user had moved them: no parameter event and no gesture goes
// out, during the load or at the next flush, and nothing else is asked of the host, neither then
// nor on its main thread afterwards: not a rescan of the values, which the host reads itself once
// its load is done (qtractor took the rescan for a change and opened every project modified), nor
// a mark of the state as changed. The values it reads are the state's.

#include "tests/clap/ClapTestSupport.h"
#include "tests/support/DeclaredDocuments.h"
#include "tests/support/StateChunk.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

TEST (OrvClapState, LoadSendsNoParameterEventsAndAsksNothingOfTheHost)
{
    ClapHost host;
    ClapInstance source (host);
    ASSERT_NE (source.plugin, nullptr);

    // Every plug-in parameter moved within its range, and one EQ band in use.
    constexpr uint32_t processorParameters = 49;
    ClapInputEvents in;
    ClapOutputEvents out;
    std::minstd_rand random (29);
    std::uniform_real_distribution<double> position (0.05, 0.95);
    auto* params = source.params();

    for (uint32_t i = 0; i < processorParameters; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (source.plugin, i, &info));
        in.addParamValue (0, info.id, info.min_value + position (random) * (info.max_value - info.min_value));
    }

    for (const auto& [name, value] : { std::pair { "Eq00Type", 3.0 }, std::pair { "Eq00Gain", 6.0 }, std::pair { "Eq00On", 1.0 } })
        in.addParamValue (0, source.parameter (name).id, value);

    params->flush (source.plugin, in.get(), out.get());
    const auto saved = saveState (source);
    ASSERT_FALSE (saved.empty());

    ClapInstance target (host);
    ASSERT_NE (target.plugin, nullptr);
    host.runMainThreadWork (target.plugin);
    const int flushRequestsBefore = host.flushRequests.load();
    const int rescansBefore = host.paramRescans.load();
    const int dirtyMarksBefore = host.dirtyMarks.load();
    const int callbackRequestsBefore = host.callbackRequests.load();
    const int restartRequestsBefore = host.restartRequests.load();

    ClapInStream stream (saved);
    ASSERT_TRUE (target.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (target.plugin, &stream.stream));

    const auto expectNothingAsked = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (host.flushRequests.load(), flushRequestsBefore);
        EXPECT_EQ (host.paramRescans.load(), rescansBefore) << "rescan flags " << host.lastRescanFlags.load();
        EXPECT_EQ (host.dirtyMarks.load(), dirtyMarksBefore);
        EXPECT_EQ (host.restartRequests.load(), restartRequestsBefore);
    };
    expectNothingAsked ("during the load");
    EXPECT_EQ (host.callbackRequests.load(), callbackRequestsBefore);

    in.clear();
    out.clear();
    target.params()->flush (target.plugin, in.get(), out.get());
    EXPECT_TRUE (out.values.empty()) << out.values.size() << " values";
    EXPECT_TRUE (out.gestures.empty()) << out.gestures.size() << " gestures";

    // Nothing left over for the main thread either, whose messages the load may have posted.
    for (int i = 0; i < 10; ++i)
        host.runMainThreadWork (target.plugin);
    expectNothingAsked ("on the main thread afterwards");

    for (uint32_t i = 0; i < params->count (source.plugin); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (source.plugin, i, &info));
        EXPECT_NEAR (target.value (info.id), source.value (info.id), 1.0e-5 * (1.0 + std::abs (source.value (info.id))))
            << info.name;
    }
}

// A host that shows the values from a copy of its own (a generic parameter view) and read them
// before it loads a state: the plug-in asks it once to read them again, on its main thread and not
// during the load, and marks nothing as changed. A host that read the new values itself by then, or
// loads a state whose values are those it saw, is asked nothing.
TEST (OrvClapState, AHostThatSawOtherValuesBeforeItsLoadIsAskedToReadThemAgain)
{
    ClapHost host;
    ClapInstance source (host);
    ASSERT_NE (source.plugin, nullptr);
    ClapInputEvents in;
    ClapOutputEvents out;
    in.addParamValue (0, source.parameter ("Size").id, 0.25);
    in.addParamValue (0, source.parameter ("Mode").id, 2.0);
    source.params()->flush (source.plugin, in.get(), out.get());
    const auto moved = saveState (source);

    struct Case
    {
        const char* name;
        bool stateMovesValues;
        bool hostReadsAgainBeforeItsMainThreadTurn;
        int rescans;
    };

    for (const auto& c : { Case { "other values", true, false, 1 }, Case { "read again by the host", true, true, 0 },
                           Case { "the same values", false, false, 0 } })
    {
        SCOPED_TRACE (c.name);
        ClapInstance target (host);
        ASSERT_NE (target.plugin, nullptr);
        const auto state = c.stateMovesValues ? moved : saveState (target);
        const auto readEveryValue = [&]
        {
            for (uint32_t i = 0; i < target.params()->count (target.plugin); ++i)
            {
                clap_param_info_t info {};
                ASSERT_TRUE (target.params()->get_info (target.plugin, i, &info));
                target.value (info.id);
            }
        };
        readEveryValue();
        host.runMainThreadWork (target.plugin);
        const int rescansBefore = host.paramRescans.load();
        const int dirtyMarksBefore = host.dirtyMarks.load();

        ClapInStream stream (state);
        ASSERT_TRUE (target.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (target.plugin, &stream.stream));
        EXPECT_EQ (host.paramRescans.load(), rescansBefore) << "asked during the load";

        if (c.hostReadsAgainBeforeItsMainThreadTurn)
            readEveryValue();
        for (int i = 0; i < 10; ++i)
            host.runMainThreadWork (target.plugin);

        EXPECT_EQ (host.paramRescans.load() - rescansBefore, c.rescans);
        if (c.rescans > 0)
            EXPECT_EQ (host.lastRescanFlags.load(), (uint32_t) CLAP_PARAM_RESCAN_VALUES);
        EXPECT_EQ (host.dirtyMarks.load(), dirtyMarksBefore);
        if (c.stateMovesValues)
            EXPECT_NEAR (target.value (target.parameter ("Size").id), 0.25, 1.0e-6);
    }
}

// A project's state for the plug-in larger than a preset file may be (a state padded with a
// comment to 16 MB, say) is read no further than one byte past the limit and refused, as the other
// formats refuse such a chunk, and the host is told that the load failed; one of exactly the limit
// loads. A state that declares a document type is refused as any state that does not parse is.
TEST (OrvClapState, AStateLargerThanAPresetFileMayBeOrDeclaringADocumentTypeIsRefused)
{
    constexpr size_t kLimit = 4 * 1024 * 1024; // the largest preset file
    const std::string loadable = "<orv version=\"3\"><program size=\"0.25\"/></orv>";
    const auto chunkOf = orvtest::stateChunkOf;
    const auto paddedTo = [&] (size_t textBytes) { return loadable + "<!--" + std::string (textBytes - loadable.size() - 7, 'x') + "-->"; };

    ClapHost host;
    ClapInstance fresh (host), loaded (host), target (host);
    ASSERT_NE (target.plugin, nullptr);
    const auto* state = target.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto size = target.parameter ("Size");
    {
        ClapInStream stream (chunkOf (loadable));
        ASSERT_TRUE (state->load (loaded.plugin, &stream.stream));
        ASSERT_NE (loaded.value (size.id), fresh.value (size.id));
    }

    const struct
    {
        std::string name;
        std::vector<char> chunk;
        bool loads;
        bool told; // what the load answers
    } cases[] = {
        { "at the limit", chunkOf (paddedTo (kLimit)), true, true },
        { "one byte past the limit", chunkOf (paddedTo (kLimit + 1)), false, false },
        { "padded to 16 MB", chunkOf (paddedTo (16 * kLimit / 4)), false, false },
        { "declaring a document type", chunkOf (declareddocuments::document (declareddocuments::shapes().front(), loadable)), false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClapInputEvents in;
        ClapOutputEvents out;
        in.addParamValue (0, size.id, size.min_value + 0.9 * (size.max_value - size.min_value));
        target.params()->flush (target.plugin, in.get(), out.get());
        ASSERT_NE (target.value (size.id), fresh.value (size.id));

        // As much as is asked for in each call, as a host's stream over memory gives it.
        ClapMemoryInStream stream (c.chunk);
        EXPECT_EQ (state->load (target.plugin, &stream.stream), c.told);
        EXPECT_LE (stream.position, kLimit + 10);
        EXPECT_EQ (target.value (size.id), (c.loads ? loaded : fresh).value (size.id));
        host.runMainThreadWork (target.plugin);
    }
}
