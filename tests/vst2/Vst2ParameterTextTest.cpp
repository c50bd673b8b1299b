#include "tests/support/ParameterTexts.h"
#include "tests/vst2/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// The text the plug-in shows for the value its parameter holds (effGetParamDisplay).
std::string shownText (Vst2Instance& plugin, int index)
{
    char text[256] {};
    plugin.dispatch (vst24::effect::getParamDisplay, index, 0, text);
    return text;
}

// The text of a value the parameter does not hold, as hosts that label automation ask it.
std::string textOfValue (Vst2Instance& plugin, int index, double value)
{
    char text[256] {};
    plugin.dispatch (vst24::effect::vendorSpecific, vst24::effect::getParamDisplay, index, text, (float) value);
    return text;
}
} // namespace

// A host shows the text of the value a parameter holds and, labelling automation, of values it
// does not hold: each is that value's, the delay's with the sync switch as it stands; a text the
// user types (effString2Parameter) sets the value that shows it.
TEST (Vst2ParameterTexts, TheTextOfAValueIsThatValuesAndTypedTextSetsIt)
{
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    plugin.start (48000.0, 512);
    const int sync = plugin.parameterIndex ("Delay Sync");
    ASSERT_GE (sync, 0);

    for (const auto& row : orvtest::kParameterTextCases)
    {
        SCOPED_TRACE (std::string (row.name) + (row.delaySync ? ", synced, " : ", ") + std::to_string (row.value));
        const int index = plugin.parameterIndex (row.name);
        ASSERT_GE (index, 0);
        plugin.setParameter (sync, row.delaySync ? 1.0f : 0.0f);

        plugin.setParameter (index, (float) orvtest::kParameterElsewhere);
        EXPECT_EQ (textOfValue (plugin, index, row.value), row.text);

        plugin.setParameter (index, (float) row.value);
        EXPECT_EQ (shownText (plugin, index), row.text);

        plugin.setParameter (index, (float) orvtest::kParameterElsewhere);
        char typed[64] {};
        std::snprintf (typed, sizeof (typed), "%s", row.text);
        EXPECT_EQ (plugin.dispatch (vst24::effect::string2Parameter, index, 0, typed), 1);
        EXPECT_EQ (shownText (plugin, index), row.text) << "typed in, it set " << plugin.getParameter (index);
    }

    for (const auto& row : orvtest::kTypedTextCases)
    {
        SCOPED_TRACE (std::string (row.name) + (row.delaySync ? ", synced, typed " : ", typed ") + row.typed);
        const int index = plugin.parameterIndex (row.name);
        ASSERT_GE (index, 0);
        plugin.setParameter (sync, row.delaySync ? 1.0f : 0.0f);
        plugin.setParameter (index, (float) row.standsAt);
        char typed[64] {};
        std::snprintf (typed, sizeof (typed), "%s", row.typed);
        plugin.dispatch (vst24::effect::string2Parameter, index, 0, typed);
        EXPECT_EQ (shownText (plugin, index), row.shown) << "it set " << plugin.getParameter (index);
    }

    // Every parameter of the processor's own: the text asked for a value is the one the parameter
    // shows once it holds that value.
    ASSERT_GE (plugin.numParameters(), orvtest::kProcessorParameterCount);
    for (int index = 0; index < orvtest::kProcessorParameterCount; ++index)
        for (const auto probe : orvtest::kParameterTextProbes)
        {
            plugin.setParameter (index, probe < 0.5 ? 0.9f : 0.1f);
            const auto asked = textOfValue (plugin, index, probe);
            plugin.setParameter (index, (float) probe);
            EXPECT_EQ (asked, shownText (plugin, index)) << "parameter " << index << " at " << probe;
        }
}
