#include "HostFixture.h"
#include "support/ParameterTexts.h"

// What a host lists: the processor's own parameters first, in their fixed order, with their names
// and the texts of the "Default" preset it starts on; the VST3 adds its bypass parameter.
TEST_P (PluginKindTest, ListsTheProcessorParametersWithNamesAndDefaultTexts)
{
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    const auto& parameters = loaded.instance->getParameters();

    constexpr int processorParameters = 49;
    constexpr int eqBandParameters = 230;
    const int formatExtras = GetParam() == PluginKind::vst3 ? 1 : 0;
    EXPECT_EQ (parameters.size(), processorParameters + eqBandParameters + formatExtras);
    ASSERT_GE (parameters.size(), processorParameters);

    const std::tuple<int, const char*, const char*> spotChecks[] = {
        { 0, "On / Off", "0" },          { 3, "Wet", "-27.29 dB" },          { 4, "Dry", "+0.00 dB" },
        { 7, "Size", "85.00%" },         { 19, "Grain Window", "4 W" },      { 27, "Grain Delay Time Factor", "x1.00" },
        { 30, "Grain Tune 0", "0.00" },  { 45, "Grain Tune 15", "0.00" },    { 46, "Bits", "24 Bit" },
        { 47, "Sample Rate Divider", "OFF" }, { 48, "Wet Solo", "0" },   { 49, "Eq00Type", "0" },
        { 50, "Eq00Q", "0.707" },        { 52, "Eq00Frequency", "1000.00" }, { 53, "Eq00Octave", "12 dB" },
        { 54, "Eq00Mode", "STEREO" },    { 278, "Eq09Reserve13", "0" },
    };
    for (const auto& [index, name, text] : spotChecks)
    {
        EXPECT_EQ (parameters[index]->getName (64), name) << index;
        EXPECT_EQ (parameters[index]->getCurrentValueAsText(), text) << index;
    }

    if (GetParam() == PluginKind::vst3)
        EXPECT_TRUE (loaded.instance->getBypassParameter() != nullptr);
}

// The default a VST3 declares for each parameter (what a host's "reset to default" sets, and
// what Ardour shows and stores for an instance it has just inserted) is the value a new instance
// has, in the VST3 itself and in the VST2, which declares none.
TEST (ParameterDefaults, Vst3DeclaresTheValuesANewInstanceHasInEveryFormat)
{
    auto vst3 = loadPlugin (PluginKind::vst3);
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;
    auto vst2 = loadPlugin (PluginKind::vst2);
    ASSERT_NE (vst2.instance, nullptr) << vst2.error;

    // The VST3's own bypass parameter comes last; the VST2 has none.
    const auto& declared = vst3.instance->getParameters();
    const auto& started = vst2.instance->getParameters();
    ASSERT_EQ (declared.size(), started.size() + 1);

    int differing = 0;
    for (int i = 0; i < declared.size(); ++i)
    {
        const float declaredDefault = declared[i]->getDefaultValue();
        const auto name = declared[i]->getName (64);
        EXPECT_EQ (declaredDefault, declared[i]->getValue()) << name << " in the VST3";
        differing += declaredDefault != declared[i]->getValue() ? 1 : 0;

        if (i < started.size())
        {
            EXPECT_EQ (declaredDefault, started[i]->getValue())
                << name << ": the VST3 declares " << declared[i]->getText (declaredDefault, 64) << ", a new VST2 has "
                << started[i]->getCurrentValueAsText();
            differing += declaredDefault != started[i]->getValue() ? 1 : 0;
        }
    }
    EXPECT_EQ (differing, 0);
}

namespace
{
// Bytes no state reader takes, in the form each format's host keeps a project's chunk (JUCE's VST2
// host takes a VST2 bank; its VST3 host an XML wrapper around the component's bytes, which the
// plug-in keeps as a VST2 bank), so that they reach the plug-in's reader. The VST2 host hands a bank
// over only to the plug-in whose id it names.
juce::MemoryBlock refusedChunkFor (PluginKind kind, int pluginId)
{
    juce::MemoryOutputStream plugin;
    juce::Random random (23);
    for (int i = 0; i < 512; ++i)
        plugin.writeByte ((char) random.nextInt (256));

    juce::MemoryOutputStream bank;
    bank.write ("CcnK", 4);
    bank.writeIntBigEndian (0);
    bank.write ("FBCh", 4);
    bank.writeIntBigEndian (kind == PluginKind::vst2 ? 1 : 2); // the newest each reader takes
    bank.writeIntBigEndian (pluginId);
    bank.writeIntBigEndian (1);
    bank.writeIntBigEndian (1);
    bank.writeIntBigEndian (0);
    bank.writeRepeatedByte (0, 124);
    bank.writeIntBigEndian ((int) plugin.getDataSize());
    bank << plugin.getMemoryBlock();

    if (kind == PluginKind::vst2)
        return bank.getMemoryBlock();

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (bank.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}
} // namespace

// A chunk the plug-in refuses resets what it holds: every parameter, the EQ bands' included, ends
// where a new instance starts.
TEST_P (PluginKindTest, ARefusedChunkLeavesEveryParameterAtTheValueOfANewInstance)
{
    auto fresh = loadPlugin (GetParam());
    ASSERT_NE (fresh.instance, nullptr) << fresh.error;
    auto moved = loadPlugin (GetParam());
    ASSERT_NE (moved.instance, nullptr) << moved.error;

    // The VST3's own bypass is the wrapper's, which keeps it through a refused state.
    constexpr int pluginParameters = 49 + 230;
    const auto& parameters = moved.instance->getParameters();
    const auto& expected = fresh.instance->getParameters();
    ASSERT_GE (parameters.size(), pluginParameters);
    ASSERT_EQ (parameters.size(), expected.size());

    juce::Random random (31);
    for (int i = 0; i < pluginParameters; ++i)
        parameters[i]->setValueNotifyingHost (parameters[i]->getValue() < 0.5f ? 0.6f + 0.4f * random.nextFloat()
                                                                                : 0.4f * random.nextFloat());

    const auto chunk = refusedChunkFor (GetParam(), moved.description.uniqueId);
    moved.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (int i = 0; i < pluginParameters; ++i)
        EXPECT_EQ (parameters[i]->getValue(), expected[i]->getValue())
            << parameters[i]->getName (64) << ": " << parameters[i]->getCurrentValueAsText() << " where a new instance has "
            << expected[i]->getCurrentValueAsText();
}

namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

// Values a host sets reach the processor with its next block.
void runABlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> block (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 64);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
}
} // namespace

// A host that labels automation points, or shows a value it has not sent yet, asks for the text of
// a value (getParamStringByValue): it is that value's, wherever the parameter stands, the delay's
// with the sync switch as it stands; the text read back (getParamValueByString) shows the same, and
// what a user types lands on the value that shows it, or leaves the parameter where it stood.
TEST (ParameterTexts, Vst3TextOfAValueIsThatValuesAndReadsBack)
{
    auto loaded = loadPlugin (PluginKind::vst3, 48000.0, 64);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    plugin.prepareToPlay (48000.0, 64);
    auto* sync = parameterNamed (plugin, "Delay Sync");
    ASSERT_NE (sync, nullptr);

    for (const auto& row : orvtest::kParameterTextCases)
    {
        SCOPED_TRACE (juce::String (row.name) + (row.delaySync ? ", synced, " : ", ") + juce::String (row.value));
        auto* parameter = parameterNamed (plugin, row.name);
        ASSERT_NE (parameter, nullptr);
        sync->setValueNotifyingHost (row.delaySync ? 1.0f : 0.0f);
        parameter->setValueNotifyingHost ((float) orvtest::kParameterElsewhere);
        runABlock (plugin);

        EXPECT_EQ (parameter->getText ((float) row.value, 128), row.text);
        const float readBack = parameter->getValueForText (row.text);
        EXPECT_EQ (parameter->getText (readBack, 128), row.text) << "read back as " << readBack;
    }

    for (const auto& row : orvtest::kTypedTextCases)
    {
        SCOPED_TRACE (juce::String (row.name) + (row.delaySync ? ", synced, typed " : ", typed ") + row.typed);
        auto* parameter = parameterNamed (plugin, row.name);
        ASSERT_NE (parameter, nullptr);
        sync->setValueNotifyingHost (row.delaySync ? 1.0f : 0.0f);
        parameter->setValueNotifyingHost ((float) row.standsAt);
        runABlock (plugin);
        const float value = parameter->getValueForText (row.typed);
        EXPECT_EQ (parameter->getText (value, 128), row.shown) << "read as " << value;
    }

    // Every parameter of the processor's own: the text of a value does not depend on where it stands.
    const auto& parameters = plugin.getParameters();
    ASSERT_GE (parameters.size(), orvtest::kProcessorParameterCount);
    for (int i = 0; i < orvtest::kProcessorParameterCount; ++i)
    {
        auto* parameter = parameters[i];
        juce::StringArray texts[2];
        for (int stand = 0; stand < 2; ++stand)
        {
            parameter->setValueNotifyingHost (stand == 0 ? 0.1f : 0.9f);
            runABlock (plugin);
            for (const auto probe : orvtest::kParameterTextProbes)
                texts[stand].add (parameter->getText ((float) probe, 128));
        }
        EXPECT_EQ (texts[0], texts[1]) << parameter->getName (64) << ": " << texts[0].joinIntoString (", ")
                                       << " standing low, " << texts[1].joinIntoString (", ") << " standing high";
    }
    plugin.releaseResources();
}
