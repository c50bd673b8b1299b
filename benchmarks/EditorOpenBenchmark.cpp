// Time from a host's editor request to the first frame on screen: the built VST3 is loaded
// through JUCE's hosting, its editor is opened in a top-level window, and the clock stops when the
// X server holds the title's pixels. Needs an X display with a window manager (see
// scripts/with-window-manager.sh).
#include "support/MessagePump.h"
#include "support/PixelCounts.h"
#include "support/X11Desktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (found, ORV_VST3_PATH);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return formats.createPluginInstance (*found.getFirst(), 48000.0, 512, error);
}

// The title is light grey on a dark ground: enough light pixels in its region means it is drawn.
bool titleShown (juce::Component& window, float scale)
{
    const auto region = juce::Rectangle<float> (830.0f, 40.0f, 484.0f, 117.0f).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
    const auto image = x11test::grab (window, region);
    if (! image.isValid())
        return false;
    return pixelcount::lightGreyPixels (image.getWidth(), image.getHeight(), 0, 0, image.getWidth(), image.getHeight(),
                                        [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() & 0xffffffu; })
           > 100;
}

void BM_EditorOpenToFirstFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto instance = loadVst3();
    if (instance == nullptr)
    {
        state.SkipWithError ("the VST3 did not load");
        return;
    }

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        const auto scale = (float) editor->getWidth() / 1314.0f;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! titleShown (*editor, scale) && juce::Time::getMillisecondCounter() < end)
            pumpMessages (1);

        state.PauseTiming();
        editor.reset();
        pumpMessages (30);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpenToFirstFrame)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
