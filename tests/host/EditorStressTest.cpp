#include "HostFixture.h"
#include "HostedWindowSupport.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// A validator's round, over and over, as a host's UI thread runs it beside a busy audio thread and
// a thread of the host's that saves and restores the state: an instance loaded (the module with it
// when no other instance holds it), its editor opened in a window of the host's and drawn, at times
// with a second instance's editor open beside it, the editor closed, the instance deleted (the
// module goes with the last one). In the VST3 every step registers or unregisters the plug-in's
// descriptors with the host's run loop, and JUCE's own message thread of the plug-in stops and
// starts as instances come and go. Run under AddressSanitizer and ThreadSanitizer
// (scripts/tsan.sh), nothing may be used after it went or from the wrong thread.
namespace
{
constexpr int kRounds = 24;

class HostedEditorStress : public PluginKindTest
{
};

// Audio on one thread, the state saved and restored on another, until stopped.
class BusyHostThreads
{
public:
    explicit BusyHostThreads (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.prepareToPlay (48000.0, 512);
        audio = std::thread ([this] { runAudio(); });
        state = std::thread ([this] { runState(); });
    }

    // JUCE's hosting takes the message manager's lock to save and restore a VST3's state: the
    // message loop keeps running until both threads are done.
    ~BusyHostThreads()
    {
        stop = true;
        x11test::waitFor ([this] { return finished == 2; }, 30000, pump);
        audio.join();
        state.join();
        plugin.releaseResources();
    }

    std::atomic<bool> outputFinite { true };

private:
    void runAudio()
    {
        juce::AudioBuffer<float> buffer (std::max (2, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())), 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (! stop)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int s = 0; s < buffer.getNumSamples(); ++s)
                    buffer.setSample (c, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

            plugin.processBlock (buffer, midi);

            for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
                if (! std::isfinite (buffer.getSample (c, 0)))
                    outputFinite = false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        ++finished;
    }

    void runState()
    {
        while (! stop)
        {
            juce::MemoryBlock saved;
            plugin.getStateInformation (saved);
            plugin.setStateInformation (saved.getData(), (int) saved.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }

        ++finished;
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 };
    std::thread audio, state;
};

// The plug-in's editor in a top-level window of the host's, drawn at least once.
std::unique_ptr<juce::AudioProcessorEditor> openDrawnEditor (juce::AudioPluginInstance& instance, int left)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
        return editor;

    editor->setTopLeftPosition (left, 40);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    if (! x11test::waitFor ([&] { return distinctColours (x11test::grab (*editor)) > 8; }, 30000, pump))
        editor.reset();

    return editor;
}
} // namespace

TEST_P (HostedEditorStress, EditorsOpenAndCloseWhileInstancesComeAndGoBesideBusyHostThreads)
{
    ScopedTempHome home;
    x11test::keepForgivingErrorHandler();

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto loaded = loadPlugin (GetParam());
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;

        // Every third round a second instance keeps the module and the host's loop busy meanwhile.
        LoadedPlugin beside;
        std::unique_ptr<juce::AudioProcessorEditor> besideEditor;
        if (round % 3 == 1)
        {
            beside = loadPlugin (GetParam());
            ASSERT_NE (beside.instance, nullptr) << beside.error;
            besideEditor = openDrawnEditor (*beside.instance, 900);
            ASSERT_NE (besideEditor, nullptr);
        }

        {
            BusyHostThreads busy (*loaded.instance);
            auto editor = openDrawnEditor (*loaded.instance, 40);
            ASSERT_NE (editor, nullptr);
            pump (60);
            editor.reset();
            pump (20);
            EXPECT_TRUE (busy.outputFinite.load());
        }

        loaded.instance.reset();
        pump (10);
        besideEditor.reset();
        beside.instance.reset();
        pump (10);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorStress, ::testing::Values (PluginKind::vst3, PluginKind::vst2), kindTestName);
