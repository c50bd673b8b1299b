// A host resets a parameter to the default the plug-in declares, and shows that default as the
// value of a plug-in it has just inserted: both must be the value a new instance has, or a reset
// moves the sound away from the preset the instance opened with. A state the plug-in refuses puts
// every parameter back to those same values, the EQ bands' included.

#include "tests/clap/ClapTestSupport.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<double> valuesOf (const ClapInstance& instance)
{
    std::vector<double> values;
    for (const auto& info : instance.instance.parameters())
        values.push_back (instance.value (info.id));
    return values;
}

// Every parameter moved somewhere else within its range, so that a reset that misses one shows.
void moveEveryParameter (const ClapInstance& instance)
{
    ClapInputEvents in;
    ClapOutputEvents out;
    std::minstd_rand random (41);
    std::uniform_real_distribution<double> position (0.1, 0.9);

    for (const auto& info : instance.instance.parameters())
    {
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const double current = instance.value (info.id);
        double value = info.min_value + position (random) * (info.max_value - info.min_value);

        if (stepped)
            value = current < info.max_value ? info.max_value : info.min_value;

        in.addParamValue (0, info.id, value);
    }

    instance.params()->flush (instance.plugin, in.get(), out.get());
}

std::vector<char> wrappedDocument (const std::string& text)
{
    // The framework's wrapper of a document in a chunk: magic, length, the text and its end.
    std::vector<char> chunk (8 + text.size() + 1, 0);
    const uint32_t magic = 0x21324356, length = (uint32_t) text.size() + 1;
    std::memcpy (chunk.data(), &magic, 4);
    std::memcpy (chunk.data() + 4, &length, 4);
    std::memcpy (chunk.data() + 8, text.data(), text.size());
    return chunk;
}
} // namespace

TEST (OrvClapParams, EveryDeclaredDefaultIsTheValueOfANewInstance)
{
    ClapHost host;
    ClapInstance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    int differing = 0;
    for (const auto& info : instance.instance.parameters())
    {
        const double value = instance.value (info.id);
        EXPECT_EQ (info.default_value, value) << info.name << ": declares " << instance.text (info.id, info.default_value)
                                              << ", starts at " << instance.text (info.id, value);
        differing += info.default_value != value ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
}

TEST (OrvClapState, ARefusedStateLeavesEveryParameterAtTheValueOfANewInstance)
{
    ClapHost host;
    ClapInstance fresh (host);
    ASSERT_NE (fresh.plugin, nullptr);
    const auto parameters = fresh.instance.parameters();
    const auto newInstanceValues = valuesOf (fresh);

    std::vector<char> garbage (512);
    std::minstd_rand random (7);
    for (auto& byte : garbage)
        byte = (char) (random() & 0xff);

    const struct
    {
        const char* what;
        std::vector<char> chunk;
    } refused[] = {
        { "random bytes", garbage },
        { "no bytes at all", {} },
        { "a document that is not a state", wrappedDocument ("<foo a=\"1\"/>") },
    };

    for (const auto& [what, chunk] : refused)
    {
        SCOPED_TRACE (what);
        ClapInstance instance (host);
        ASSERT_NE (instance.plugin, nullptr);
        moveEveryParameter (instance);

        ClapInStream stream (chunk);
        instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance.plugin, &stream.stream);

        for (size_t i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (instance.value (parameters[i].id), newInstanceValues[i])
                << parameters[i].name << ": " << instance.text (parameters[i].id, instance.value (parameters[i].id))
                << " where a new instance has " << instance.text (parameters[i].id, newInstanceValues[i]);
    }
}
