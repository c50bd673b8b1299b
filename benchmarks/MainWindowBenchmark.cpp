// How much the main window costs: the paint of the whole content at scale 1.0 in the software
// renderer, and the share of one core the message thread takes with the window open and idle
// (grains in the mix, and dimmed). Needs an X display (run under xvfb-run).
//
//     build/benchmarks/orv_main_window_benchmark [seconds per idle run, default 5]

#include "core/OrvCore.h"
#include "editor/OrvComponent.h"
#include "editor/OrvSubComponent.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double medianPaintMs (OrvSubComponent& content, int runs)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        juce::Graphics g (image);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        content.paintEntireComponent (g, true);
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

double idleShare (double seconds)
{
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();
    pumpMessages ((int) (seconds * 1000.0));
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    return (threadCpuSeconds() - cpuStart) / wall;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 5.0;
    // Settings and presets of a fresh user, so a stored theme or scale does not skew the figures.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orv-editor-benchmark", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<OrvCore>();
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->getProperties().setSetting (processor->getProperties().scaleKey, "1.0");
    auto* mix = processor->getParams().getParameter ("grainreverbmix");
    mix->setValueNotifyingHost (0.5f);

    // The loop that delivers the messages polls, so it costs something by itself: measured alone
    // first, the figures with the window open are read against it.
    std::printf ("message thread, no window (the polling loop alone): %.1f %% of a core\n", 100.0 * idleShare (seconds));

    std::unique_ptr<OrvComponent> editor (static_cast<OrvComponent*> (processor->createEditor()));
    auto& content = editor->getContent();
    content.tick();
    medianPaintMs (content, 3); // shadows and caches warm up
    std::printf ("paint of the whole content at 1.0: %.2f ms (median of 30)\n", medianPaintMs (content, 30));

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    pumpMessages (1000);
    std::printf ("message thread, idle, grains active: %.1f %% of a core\n", 100.0 * idleShare (seconds));

    mix->setValueNotifyingHost (0.0f);
    processor->getParams().getParameter ("graininput")->setValueNotifyingHost (0.0f);
    pumpMessages (500);
    std::printf ("message thread, idle, grains dimmed: %.1f %% of a core\n", 100.0 * idleShare (seconds));

    editor->removeFromDesktop();
    editor.reset();
    processor.reset();
    home.deleteRecursively();
    return 0;
}
