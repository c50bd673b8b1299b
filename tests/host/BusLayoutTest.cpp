/*
 * Loads the built plug-in through JUCE's hosting for each plug-in format and checks its buses: one
 * stereo output, a stereo main input, and a side-chain input. The VST3 branch also checks bus
 * names, that the side chain starts disabled, and that enabling all buses brings it up in stereo;
 * the other format is checked on layouts only. A separate VST3 test expects mono to be refused on
 * either main bus but accepted on the side chain.
 */
#include "HostFixture.h"

using Set = juce::AudioChannelSet;

TEST_P (PluginKindTest, DeclaresMainStereoAndADisabledSideChain)
{
    auto loaded = loadPlugin (GetParam());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    // This is GE rather than EQ because side-chain channels may be counted among the inputs.
    EXPECT_GE (plugin.getTotalNumInputChannels(), 2);

    if (GetParam() == PluginKind::vst3)
    {
        // VST2 knows channel counts, not buses: its host side splits them into stereo pairs.
        ASSERT_EQ (plugin.getBusCount (false), 1);
        EXPECT_EQ (plugin.getBus (false, 0)->getCurrentLayout(), Set::stereo());
        EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 0), Set::stereo());
        ASSERT_EQ (plugin.getBusCount (true), 2);
        EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (plugin.getBus (true, 1)->getName(), "Sidechain");
        EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
        EXPECT_FALSE (plugin.getBus (true, 1)->isEnabled());

        // enableAllBuses must succeed for the side chain to report a stereo layout afterwards.
        EXPECT_TRUE (plugin.enableAllBuses());
        EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 1), Set::stereo());
    }
    else
    {
        // The pins carry the speaker arrangement of their bus; read as mono pins, a host would
        // feed and read one channel of the main bus.
        ASSERT_EQ (plugin.getBusCount (false), 1);
        EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), Set::stereo());
        ASSERT_EQ (plugin.getBusCount (true), 2);
        EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 0), Set::stereo());
        EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 1), Set::stereo());
    }
}

TEST (Vst3Host, RejectsAMonoMainInputOrOutput)
{
    auto loaded = loadPlugin (PluginKind::vst3);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    // Each case starts again from the current layout, so only one bus differs at a time.
    auto layout = plugin.getBusesLayout();
    layout.getChannelSet (true, 0) = Set::mono();
    EXPECT_FALSE (plugin.checkBusesLayoutSupported (layout));

    layout = plugin.getBusesLayout();
    layout.getChannelSet (false, 0) = Set::mono();
    EXPECT_FALSE (plugin.checkBusesLayoutSupported (layout));

    layout = plugin.getBusesLayout();
    // A mono side chain is expected to be accepted, unlike a mono main bus.
    layout.getChannelSet (true, 1) = Set::mono();
    EXPECT_TRUE (plugin.checkBusesLayoutSupported (layout));
}
