#include "core/OrvCore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace
{
// What a format wrapper hears from the processor, and so what its host gets.
struct HostSide : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++values[index]; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++parameterNotices;
        if (details.nonParameterStateChanged && details.programChanged)
            ++stateNotices;
    }

    int valueCount() const
    {
        int n = 0;
        for (const auto& [index, count] : values)
            n += count;
        return n;
    }

    std::map<int, int> values;
    int gestureBegins = 0, gestureEnds = 0, parameterNotices = 0, stateNotices = 0;
};

// What a listener inside the plug-in hears of one parameter (an editor's attachment, a binding).
struct InsideListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    int count = 0;
};

class HostStateRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A state far from the target's: every plug-in parameter moved, one EQ band in use.
        juce::Random random (3);
        for (auto* parameter : source->getParameters())
            if (parameter->getParameterIndex() < Params::kNumProcessorParameters)
                parameter->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());
        for (const auto& [id, value] : { std::pair { "Eq00BandType", 3.0f }, std::pair { "Eq00BandGain", 6.0f },
                                         std::pair { "Eq00BandOn", 1.0f } })
        {
            auto* parameter = source->getParams().getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        source->getStateInformation (chunk);

        target->addListener (&host);
        for (auto* parameter : target->getParameters())
            parameter->addListener (&inside.emplace_back());
    }

    void TearDown() override
    {
        target->removeListener (&host);
        for (int i = 0; i < target->getParameters().size(); ++i)
            target->getParameters()[i]->removeListener (&inside[(size_t) i]);
    }

    ScopedTempHome home;
    std::unique_ptr<OrvCore> source = std::make_unique<OrvCore>();
    std::unique_ptr<OrvCore> target = std::make_unique<OrvCore>();
    juce::MemoryBlock chunk;
    HostSide host;
    std::deque<InsideListener> inside;
};
} // namespace

// The host's own restore (its project's chunk): every listener inside the plug-in hears every
// value, the host hears none of them and no gesture, and is told once that the values changed.
TEST_F (HostStateRestore, HostChunkReachesEveryInsideListenerAndTheHostOnlyOnce)
{
    target->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (host.valueCount(), 0);
    EXPECT_EQ (host.gestureBegins, 0);
    EXPECT_EQ (host.gestureEnds, 0);
    EXPECT_EQ (host.parameterNotices, 1);
    EXPECT_EQ (host.stateNotices, 0) << "the host's own load is no change to save";

    const auto& parameters = target->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_GE (inside[(size_t) i].count, 1) << parameters[i]->getName (64);
        EXPECT_NEAR (parameters[i]->getValue(), source->getParameters()[i]->getValue(), 1.0e-6)
            << parameters[i]->getName (64);
    }

    // Afterwards the host hears the plug-in's own changes again.
    parameters[0]->setValueNotifyingHost (1.0f - parameters[0]->getValue());
    EXPECT_EQ (host.valueCount(), 1);
}

// A preset the user loads inside the plug-in is an edit: the host hears every value that moved.
TEST_F (HostStateRestore, UserPresetLoadStillReportsEachChange)
{
    const auto file = home.get().getChildFile ("Far Away.orvnimbra");
    ASSERT_TRUE (source->savePreset (file.getFullPathName()));

    juce::Array<float> before;
    for (auto* parameter : target->getParameters())
        before.add (parameter->getValue());

    target->loadPreset (file.getFullPathName());

    const auto& parameters = target->getParameters();
    int moved = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i]->getValue() == before[i])
            continue;
        ++moved;
        EXPECT_GE (host.values[i], 1) << parameters[i]->getName (64);
    }
    EXPECT_GE (moved, 30);
    EXPECT_GT (host.gestureBegins, 0);
    EXPECT_EQ (host.gestureBegins, host.gestureEnds);
}

// A listener goes as it came: removed, it hears nothing more.
TEST_F (HostStateRestore, RemovedHostListenerHearsNothing)
{
    HostSide other;
    target->addListener (&other);
    target->addListener (&other);
    target->getParameters()[1]->setValueNotifyingHost (0.5f);
    EXPECT_EQ (other.valueCount(), 1);

    target->removeListener (&other);
    target->getParameters()[1]->setValueNotifyingHost (0.25f);
    EXPECT_EQ (other.valueCount(), 1);
}

// The chunk does not say which file its sound came from: after a restore no preset file is the
// current one (the name is the chunk's), so nothing can be saved or renamed over the file this
// instance happened to open with.
TEST_F (HostStateRestore, ARestoreLeavesNoCurrentPresetFile)
{
    const auto file = home.get().getChildFile ("Opened With.orvnimbra");
    ASSERT_TRUE (target->savePreset (file.getFullPathName()));
    ASSERT_EQ (target->getCurrentPresetPath(), file.getFullPathName());
    source->setCurrentPresetName ("Big Hall");
    source->getStateInformation (chunk);

    target->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (target->getCurrentPresetPath(), "");
    EXPECT_EQ (target->getCurrentPresetName(), "Big Hall");

    // Bytes that are no chunk at all reset the sound: no file holds that either.
    target->loadPreset (file.getFullPathName());
    const char junk[] = "not a chunk";
    target->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (target->getCurrentPresetPath(), "");
}

// Every way the plug-in's own side changes the preset name or the delay-network setting, which no
// parameter carries, tells the host once; a host's restore and a name set to what it was do not.
TEST_F (HostStateRestore, ChangesOfStateNoParameterCarriesAreToldToTheHost)
{
    const auto file = home.get().getChildFile ("Told.orvnimbra");
    ASSERT_TRUE (source->savePreset (file.getFullPathName()));

    struct Step
    {
        const char* what;
        std::function<void()> run;
        int notices;
    };

    const Step steps[] = {
        { "a preset loaded", [&] { target->loadPreset (file.getFullPathName()); }, 1 },
        { "the same preset again", [&] { target->loadPreset (file.getFullPathName()); }, 1 },
        { "saved under another name", [&] { ASSERT_TRUE (target->savePreset (home.get().getChildFile ("Other.orvnimbra").getFullPathName())); }, 1 },
        { "saved under its own name", [&] { ASSERT_TRUE (target->savePreset (home.get().getChildFile ("Other.orvnimbra").getFullPathName())); }, 0 },
        { "renamed", [&] { target->setCurrentPresetName ("Renamed"); }, 1 },
        { "given its own name", [&] { target->setCurrentPresetName ("Renamed"); }, 0 },
        { "a missing file", [&] { target->loadPreset (home.get().getChildFile ("Missing.orvnimbra").getFullPathName()); }, 0 },
        { "the host's restore", [&] { target->setStateInformation (chunk.getData(), (int) chunk.getSize()); }, 0 },
    };

    for (const auto& step : steps)
    {
        host.stateNotices = 0;
        step.run();
        EXPECT_EQ (host.stateNotices, step.notices) << step.what;
    }
}
