#include "core/OrvConstants.h"
#include "core/OrvCore.h"
#include "uikit/OrvColourIds.h"
#include "uikit/OrvLookAndFeel.h"
#include "eqeditor/OrvNimbraGraphicEq.h"

#include "BenchmarkLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Paint cost of the graphic EQ at the main window's size: five bands at the steepest slope, two of
// them with dynamics on. "Moving" is a paint after a band moved (its curve is worked out again and
// its glow blurred); "Still" is a paint with nothing moved (the read-out or the panel changed).
namespace
{

struct Scene
{
    Scene()
    {
        auto& bands = processor.getEngine().getUserBands();
        const struct
        {
            int type;
            float frequency, gain;
            bool dynamic;
        } setup[] = {
            { EqSetting::highPass, 40.0f, 0.0f, false },  { EqSetting::lowShelf, 120.0f, 4.0f, true },
            { EqSetting::bell, 900.0f, -5.0f, true },     { EqSetting::highShelf, 6000.0f, 3.0f, false },
            { EqSetting::lowPass, 15000.0f, 0.0f, false },
        };
        for (int i = 0; i < 5; ++i)
        {
            auto& b = bands.getReference (i);
            b.reset();
            b.changeOn (true);
            b.setEnabled (true);
            b.setType (setup[i].type);
            b.setFrequency (setup[i].frequency);
            b.setGain (setup[i].gain);
            b.setSlope (5);
            b.setMode (i == 3 ? 1 : 0);
            b.setDynamicEnabled (setup[i].dynamic);
        }
        view = std::make_unique<OrvNimbraGraphicEq> (bands);
        view->setLookAndFeel (&lookAndFeel);
        view->setBounds (0, 0, 1274, 316);
    }

    ~Scene() { view.reset(); }

    DefaultThemeLookAndFeel lookAndFeel;
    OrvCore processor;
    std::unique_ptr<OrvNimbraGraphicEq> view;
};

void paintView (benchmark::State& state, bool moving)
{
    Scene scene;
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, (int) std::ceil (1274.0f * scale), (int) std::ceil (316.0f * scale), true);
    auto& band = scene.processor.getEngine().getUserBands().getReference (2);
    int step = 0;
    for (auto _ : state)
    {
        if (moving)
            band.setGain (-5.0f + (float) (++step % 7));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        scene.view->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void GraphicEqPaintOneBandMoving (benchmark::State& state) { paintView (state, true); }
void GraphicEqPaintStill (benchmark::State& state) { paintView (state, false); }
} // namespace

BENCHMARK (GraphicEqPaintOneBandMoving)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);
BENCHMARK (GraphicEqPaintStill)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);
