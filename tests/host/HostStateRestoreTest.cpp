#include "HostFixture.h"

#include <map>

// A host that opens a project hands each plug-in its saved state. What comes back to the host
// through JUCE's VST3 hosting must not read as a user's edits: no gesture at all, and no parameter
// reported more than once (the host rereads each value once after the plug-in says they changed).
namespace
{
struct HostSideCount : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++values[index]; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int total() const
    {
        int n = 0;
        for (const auto& [index, count] : values)
            n += count;
        return n;
    }

    std::map<int, int> values;
    int gestures = 0;
};

juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}
} // namespace

TEST (Vst3Host, StateRestoreReportsNoGestureAndEachValueAtMostOnce)
{
    auto source = loadPlugin (PluginKind::vst3);
    ASSERT_NE (source.instance, nullptr) << source.error;

    // Every plug-in parameter away from its default, and one EQ band in use.
    constexpr int processorParameters = 49;
    juce::Random random (23);
    for (int i = 0; i < processorParameters; ++i)
        source.instance->getParameters()[i]->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());
    for (const auto& [name, value] : { std::pair { "Eq00Type", 3.0f / 7.0f }, std::pair { "Eq00Gain", 0.7f },
                                       std::pair { "Eq00On", 1.0f } })
        if (auto* parameter = findByName (*source.instance, name))
            parameter->setValueNotifyingHost (value);

    juce::MemoryBlock chunk;
    source.instance->getStateInformation (chunk);

    auto target = loadPlugin (PluginKind::vst3);
    ASSERT_NE (target.instance, nullptr) << target.error;
    HostSideCount count;
    target.instance->addListener (&count);

    target.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (count.gestures, 0);
    for (const auto& [index, times] : count.values)
        EXPECT_EQ (times, 1) << target.instance->getParameters()[index]->getName (64);

    // Compared as the texts a host shows: the host's copy of a stepped value is the value it sent.
    const auto& restored = target.instance->getParameters();
    for (int i = 0; i < restored.size(); ++i)
        EXPECT_EQ (restored[i]->getCurrentValueAsText(), source.instance->getParameters()[i]->getCurrentValueAsText())
            << restored[i]->getName (64);

    // The state it already holds, restored again: nothing moves, so nothing at all is reported.
    count.values.clear();
    count.gestures = 0;
    target.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (count.total(), 0);
    EXPECT_EQ (count.gestures, 0);

    target.instance->removeListener (&count);
}
