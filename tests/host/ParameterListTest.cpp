#include "HostFixture.h"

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
