/*
 * Tests the processor core as a host meets it: which bus layouts it accepts, what it answers to
 * the host's queries, and how it takes a track colour from the host's track properties. Each test
 * makes its own core, so no state passes from one test to another.
 */
#include "core/OrvCore.h"

#include <gtest/gtest.h>

using Set = juce::AudioChannelSet;

namespace
{
// The buses are added in a fixed order (main input, side-chain, output), so input bus 1 is always
// the side-chain.
juce::AudioProcessor::BusesLayout layout (Set mainIn, Set sideChain, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (mainIn);
    l.inputBuses.add (sideChain);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (OrvCore, AcceptsStereoMainWithAnySideChainAndRejectsOtherMains)
{
    OrvCore core;
    const struct
    {
        Set mainIn, sideChain, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::create5point1(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), Set::stereo(), false },
        { Set::stereo(), Set::stereo(), Set::mono(), false },
    };
    // The three layout descriptions go into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (core.checkBusesLayoutSupported (layout (c.mainIn, c.sideChain, c.out)), c.accepted)
            << c.mainIn.getDescription() << " / " << c.sideChain.getDescription() << " / " << c.out.getDescription();

    // A layout with no input buses at all is refused, even with a stereo output.
    juce::AudioProcessor::BusesLayout noInputs;
    noInputs.outputBuses.add (Set::stereo());
    EXPECT_FALSE (core.checkBusesLayoutSupported (noInputs));
}

TEST (OrvCore, AnswersHostQueries)
{
    OrvCore core;
    EXPECT_EQ (core.getName(), "ORV-Nimbra");
    EXPECT_EQ (core.getNumPrograms(), 1);
    EXPECT_EQ (core.getProgramName (0), "default");
    EXPECT_EQ (core.getProgramName (5), "default");
    EXPECT_EQ (core.getInputChannelName (0), "1");
    EXPECT_EQ (core.getOutputChannelName (1), "2");
    EXPECT_TRUE (std::isinf (core.getTailLengthSeconds()));
    EXPECT_FALSE (core.supportsDoublePrecisionProcessing());
    EXPECT_EQ (core.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (core.getBus (true, 1)->isEnabled());
}

TEST (OrvCore, TakesTheHostTrackColourOrFallsBackToGrey)
{
    OrvCore core;
    // Before any track properties arrive the colour is 0. Properties without a colour give the
    // grey fallback, and a colour the host sets is taken as it is.
    EXPECT_EQ (core.getTrackColour(), 0u);

    juce::AudioProcessor::TrackProperties properties;
    core.updateTrackProperties (properties);
    EXPECT_EQ (core.getTrackColour(), 0xFFAAAAAAu);

    properties.colour = juce::Colour (0xFF123456);
    core.updateTrackProperties (properties);
    EXPECT_EQ (core.getTrackColour(), 0xFF123456u);
}
