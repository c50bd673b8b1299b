#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"
#include "editor/OrvFdnVisualizer.h"
#include "uikit/OrvLookAndFeel.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvMeterComponent.h"

#include "BenchmarkLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Paint cost of the widgets that repaint most: a knob whose shadows are already cut (what a
// knob costs each time its cached image is invalidated) and a meter, which blurs its glow on
// every paint of the editor's 40 ms timer. Scale 1.5 is a large editor window.
namespace
{

struct MeasuredKnob : OrvKnobComponent
{
    MeasuredKnob() : OrvKnobComponent ("SIZE") {}
    int blurs() const { return bodyShadow.getBlurCount() + trackShadow.getBlurCount() + arcShadow.getBlurCount(); }
};

float scaleOf (const benchmark::State& state)
{
    return (float) state.range (0) / 100.0f;
}

template <typename Paint>
void paintLoop (benchmark::State& state, juce::Component& component, Paint&& paint)
{
    const auto scale = scaleOf (state);
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) component.getWidth() * scale),
                       (int) std::ceil ((float) component.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void KnobPaintShadowsCached (benchmark::State& state)
{
    DefaultThemeLookAndFeel lookAndFeel;
    MeasuredKnob knob;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 115, 130);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.6, juce::dontSendNotification);

    // One paint at this scale cuts the masks; the measured paints reuse them.
    {
        juce::Image warm (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (warm);
        g.addTransform (juce::AffineTransform::scale (scaleOf (state)));
        knob.paint (g);
    }
    const auto blursBefore = knob.blurs();
    paintLoop (state, knob, [&knob] (juce::Graphics& g) { knob.paint (g); });
    state.counters["blurs"] = (double) (knob.blurs() - blursBefore);
    knob.setLookAndFeel (nullptr);
}

void MeterPaint (benchmark::State& state)
{
    DefaultThemeLookAndFeel lookAndFeel;
    OrvMeterComponent meter;
    meter.setLookAndFeel (&lookAndFeel);
    meter.setBounds (0, 0, 200, 24);
    meter.level = 0.7f;
    paintLoop (state, meter, [&meter] (juce::Graphics& g) { meter.paint (g); });
    meter.setLookAndFeel (nullptr);
}

// The impulse view as a move of a slider or of SIZE repaints it: the preview network prepared,
// 1,501 samples run and the picture drawn anew. The cached case is a repaint with nothing changed.
void ImpulseViewRepaint (benchmark::State& state)
{
    DefaultThemeLookAndFeel lookAndFeel;
    OrvFdnVisualizer view;
    view.setLookAndFeel (&lookAndFeel);
    view.setBounds (0, 0, 1298, 234);
    bool flip = false;
    paintLoop (state, view, [&view, &flip] (juce::Graphics& g)
               {
                   view.setAmount ((flip = ! flip) ? 0.6f : 0.61f);
                   view.paint (g);
               });
    state.counters["runs"] = (double) view.getResponseRuns();
    view.setLookAndFeel (nullptr);
}

void ImpulseViewRepaintCached (benchmark::State& state)
{
    DefaultThemeLookAndFeel lookAndFeel;
    OrvFdnVisualizer view;
    view.setLookAndFeel (&lookAndFeel);
    view.setBounds (0, 0, 1298, 234);
    view.setAmount (0.6f);
    paintLoop (state, view, [&view] (juce::Graphics& g) { view.paint (g); });
    state.counters["runs"] = (double) view.getResponseRuns();
    view.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (ImpulseViewRepaint)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
BENCHMARK (ImpulseViewRepaintCached)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (KnobPaintShadowsCached)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
BENCHMARK (MeterPaint)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
