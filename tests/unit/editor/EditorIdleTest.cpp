// An editor nobody touches, while the host plays silence, asks for no painting; one its host hides
// or covers paints nothing, whatever changes; shown, it moves with the sound; closed, it leaves
// nothing behind that runs.
#include "EditorTestSupport.h"
#include "RepaintSpy.h"

#include "core/OrvConstants.h"
#include "editor/OrvColourThemeText.h"
#include "editor/OrvWaveformView.h"
#include "uikit/OrvLookAndFeel.h"

#include <gtest/gtest.h>

#include "support/X11HostWindow.h"

#include <functional>
#include <memory>

namespace
{
// The editor in a window of its own, the host feeding it blocks of silence between the messages.
struct IdleEditor
{
    explicit IdleEditor (bool grainsInTheMix)
    {
        fixture.processor->prepareToPlay (48000.0, 512);
        fixture.processor->getParams().getParameter ("grainreverbmix")->setValueNotifyingHost (grainsInTheMix ? 0.5f : 0.0f);
        auto& editor = fixture.open();
        editor.setTopLeftPosition (20, 20);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
    }

    ~IdleEditor()
    {
        if (fixture.editor != nullptr)
            fixture.editor->removeFromDesktop();
    }

    // Pumps the messages, with silence going through the processor, until the content's timer has
    // run the given number of times (or a generous bound has passed); calls `each` after every tick.
    template <typename Each>
    bool runTicks (int ticks, Each&& each)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto& content = fixture.editor->getContent();
        auto last = content.getTickCounter();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (ticks * OrvSubComponent::tickIntervalMs * 4 + 5000);
        for (int seen = 0; seen < ticks;)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            buffer.clear();
            fixture.processor->processBlock (buffer, midi);
            pumpMessages (10);
            if (content.getTickCounter() != last)
            {
                last = content.getTickCounter();
                ++seen;
                if (! each())
                    return true;
            }
        }
        return true;
    }

    EditorFixture fixture { "1.0" };
};

// Counts the ticks of a 20 ms timer of the test's own, the processor's period: the span over which
// an editor would have refreshed and painted several times.
class TickCounter final : private juce::Timer
{
public:
    TickCounter() { startTimer (20); }
    ~TickCounter() override { stopTimer(); }
    int ticks = 0;

private:
    void timerCallback() override { ++ticks; }
};

// The editor embedded in a window of a host's own, made with Xlib on a connection of the host's, as
// a DAW makes it; the host feeds the processor blocks of noise or silence between its messages. As
// in the format wrappers, the editor sits in an opaque window of the plug-in's inside the host's.
struct EmbeddedEditor
{
    explicit EmbeddedEditor (const char* scale = "0.6", bool whitePalette = false) : fixture (scale)
    {
        if (whitePalette)
            fixture.processor->getProperties().setSetting (orv::colourThemeSettingKey, orv::coloursToText (orv::whiteColourTheme));
        fixture.processor->prepareToPlay (48000.0, 512);
        auto& editor = fixture.open();
        host = std::make_unique<X11HostWindow> (editor.getWidth(), editor.getHeight(), "host of the editor");
        holder.setOpaque (true);
        holder.setSize (editor.getWidth(), editor.getHeight());
        holder.addAndMakeVisible (editor);
        holder.addToDesktop (0, (void*) (juce::pointer_sized_uint) host->id());
        holder.setVisible (true);
    }

    ~EmbeddedEditor()
    {
        holder.removeFromDesktop();
        holder.removeAllChildren();
        fixture.close();
    }

    juce::uint64 framesPainted() { return holder.getPeer()->getNumFramesPainted(); }

    // One turn of the host: a block through the processor, the messages, the window's own events.
    void turn()
    {
        buffer.clear();
        if (noise)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        fixture.processor->processBlock (buffer, midi);
        pumpMessages (5);
        host->drainEvents();
    }

    // Turns until the condition holds, within a bound.
    bool turnUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            turn();
        }
        return true;
    }

    // Turns for the given ticks of the test's 20 ms timer, calling `each` at every tick.
    bool turnForTicks (int count, const std::function<void()>& each = {})
    {
        TickCounter counter;
        int seen = 0;
        return turnUntil ([&]
                          {
                              for (; seen < counter.ticks; ++seen)
                                  if (each)
                                      each();
                              return seen >= count;
                          },
                          count * 20 * 10 + 5000);
    }

    bool showsTheEditor()
    {
        const auto image = host->grab();
        return image.isValid() && image.at (image.width / 2, image.height / 2) != 0;
    }

    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    EditorFixture fixture;
    std::unique_ptr<X11HostWindow> host;
    Holder holder;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Random random { 7 };
    bool noise = false;
};

// A window of another program's laid over the host's, unmanaged, so that it covers it exactly.
class CoveringWindow
{
public:
    explicit CoveringWindow (X11HostWindow& below)
    {
        display = XOpenDisplay (nullptr);
        int x = 0, y = 0, width = 0, height = 0;
        below.screenOrigin (x, y);
        below.size (width, height);
        XSetWindowAttributes attributes {};
        attributes.override_redirect = 1;
        attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
        window = XCreateWindow (display, DefaultRootWindow (display), x - 10, y - 10, (unsigned) width + 20, (unsigned) height + 20, 0,
                                CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (display, window);
        XSync (display, 0);
    }

    ~CoveringWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, 0);
        XCloseDisplay (display);
    }

    void remove()
    {
        XUnmapWindow (display, window);
        XSync (display, 0);
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
};
} // namespace

TEST (EditorIdleOnScreen, AnEditorLeftAloneWithSilencePlayingAsksForNoPainting)
{
    for (const bool grains : { true, false })
    {
        IdleEditor idle (grains);
        ASSERT_TRUE (idle.fixture.editor->isShowing());
        RepaintSpy spy (idle.fixture.editor->getContent());

        // Settled once a stretch of ticks (longer than the scope's fade and a slow pass of the
        // timer) goes by without a request: the opening's pictures and fades are over.
        int quietTicks = 0;
        juce::Rectangle<int> lastAsked;
        ASSERT_TRUE (idle.runTicks (600, [&]
                                    {
                                        quietTicks = spy.count() == 0 ? quietTicks + 1 : 0;
                                        if (spy.count() > 0)
                                            lastAsked = spy.areas().getBounds();
                                        spy.reset();
                                        return quietTicks < 2 * OrvSubComponent::ticksPerSlowPass;
                                    }));
        EXPECT_GE (quietTicks, 2 * OrvSubComponent::ticksPerSlowPass)
            << "grains " << (grains ? "in" : "out of") << " the mix: still repainting " << lastAsked.toString();

        // A change the host makes shows, and only where it is.
        spy.reset();
        idle.fixture.processor->getParams().getParameter ("size")->setValueNotifyingHost (0.9f);
        ASSERT_TRUE (idle.runTicks (3, [] { return true; }));
        EXPECT_GT (spy.count(), 0);
        const auto size = idle.fixture.editor->getContent().componentFor ("SIZE")->getBounds();
        EXPECT_TRUE (size.contains (spy.areas().getBounds())) << spy.areas().getBounds().toString();
    }
}

TEST (EditorIdleOnScreen, ClosingLeavesNoLookAndFeelOrFontsOfTheEditorBehind)
{
    IdleEditor idle (true);
    EXPECT_NE (dynamic_cast<OrvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    idle.fixture.editor->removeFromDesktop();
    idle.fixture.close();
    pumpMessages (50);
    EXPECT_EQ (dynamic_cast<OrvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

// A DAW closes a plug-in's window by unmapping its own (Ardour keeps the editor for the rest of the
// session) and tells the plug-in nothing; or another window covers it whole. Meanwhile the sound
// plays and the host automates a knob: nothing of it is painted, and the whole editor is painted
// once it shows again.
TEST (EditorHiddenByTheHostOnScreen, PaintsNothingWhileUnmappedOrCoveredAndAllOfItOnceShownAgain)
{
    enum class Hiding
    {
        unmapped,
        covered
    };

    for (const auto hiding : { Hiding::unmapped, Hiding::covered })
    {
        SCOPED_TRACE (hiding == Hiding::unmapped ? "the host's window unmapped" : "covered by another window");
        EmbeddedEditor e;
        ASSERT_TRUE (e.host->isOpen());
        ASSERT_TRUE (e.turnUntil ([&] { return e.framesPainted() > 0 && e.showsTheEditor(); })) << "the editor never showed";

        std::unique_ptr<CoveringWindow> cover;
        if (hiding == Hiding::unmapped)
            e.host->setMapped (false);
        else
            cover = std::make_unique<CoveringWindow> (*e.host);

        // A few ticks to notice; from then on, with sound and a moving knob, not one frame.
        e.noise = true;
        ASSERT_TRUE (e.turnForTicks (5));
        const auto framesWhileHidden = e.framesPainted();
        auto* size = e.fixture.processor->getParams().getParameter ("size");
        float value = 0.1f;
        ASSERT_TRUE (e.turnForTicks (50, [&]
                                     {
                                         value = value > 0.85f ? 0.1f : value + 0.05f;
                                         size->setValueNotifyingHost (value);
                                     }));
        EXPECT_EQ (e.framesPainted(), framesWhileHidden) << "painted while the host did not show the editor";

        if (hiding == Hiding::unmapped)
            e.host->setMapped (true);
        else
            cover->remove();
        EXPECT_TRUE (e.turnUntil ([&] { return e.framesPainted() > framesWhileHidden && e.showsTheEditor(); }))
            << "the editor did not paint again once shown";
    }
}

// Shown, with sound playing: the meter, the waveform strip and the scope move on the editor's own
// tick, and what they show reaches the window.
TEST (EditorIdleOnScreen, MetersWaveformAndScopeMoveWithTheSoundWhileShown)
{
    EmbeddedEditor e;
    ASSERT_TRUE (e.turnUntil ([&] { return e.framesPainted() > 0 && e.showsTheEditor(); })) << "the editor never showed";

    auto& content = e.fixture.editor->getContent();
    auto& waveform = content.getWaveformView();
    const auto writeIndexBefore = waveform.getWriteIndex();
    const auto framesBefore = e.framesPainted();
    const auto scopeShowsDots = [&]
    {
        const auto& plot = waveform.getScope().getPlot();
        for (int y = 0; y < plot.getHeight(); y += 3)
            for (int x = 0; x < plot.getWidth(); x += 3)
                if (plot.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    };

    e.noise = true;
    EXPECT_TRUE (e.turnUntil ([&]
                              {
                                  return content.getOutputMeter().level > 0.0f && waveform.getWriteIndex() != writeIndexBefore
                                         && scopeShowsDots() && e.framesPainted() > framesBefore + 3;
                              }))
        << "meter " << content.getOutputMeter().level << ", waveform at " << waveform.getWriteIndex() << " from " << writeIndexBefore
        << ", frames " << e.framesPainted() - framesBefore;
}

// Shown again after the host hid it, at both sizes and in both palettes, with a knob the host moved
// meanwhile: the window holds the whole editor as it paints now, not a part or an old picture.
// Pictures for people go to the screenshot folder.
TEST (EditorHiddenByTheHostOnScreen, ShownAgainAtEitherScaleInEitherPaletteAllOfItIsThere)
{
    for (const char* scale : { "0.6", "1.0" })
        for (const bool white : { false, true })
        {
            const auto name = juce::String ("hidden-then-shown-") + juce::String (scale).replaceCharacter ('.', '_') + (white ? "-white" : "");
            SCOPED_TRACE (name);
            EmbeddedEditor e (scale, white);
            ASSERT_TRUE (e.turnUntil ([&] { return e.framesPainted() > 0 && e.showsTheEditor(); })) << "the editor never showed";

            e.host->setMapped (false);
            ASSERT_TRUE (e.turnForTicks (5));
            e.fixture.processor->getParams().getParameter ("size")->setValueNotifyingHost (0.3f);
            ASSERT_TRUE (e.turnForTicks (5));
            const auto framesWhileHidden = e.framesPainted();

            e.host->setMapped (true);
            ASSERT_TRUE (e.turnUntil ([&] { return e.framesPainted() > framesWhileHidden && e.showsTheEditor(); }));
            ASSERT_TRUE (e.turnForTicks (5));

            const auto onScreen = e.host->grab();
            ASSERT_TRUE (onScreen.isValid());
            onScreen.writePng (screenshotFolder().getChildFile (name + ".png").getFullPathName().toStdString());
            const auto painted = e.holder.createComponentSnapshot (e.holder.getLocalBounds(), false);
            int differing = 0;
            for (int y = 0; y < painted.getHeight() && y < onScreen.height; ++y)
                for (int x = 0; x < painted.getWidth() && x < onScreen.width; ++x)
                {
                    const auto p = painted.getPixelAt (x, y);
                    const auto q = onScreen.at (x, y);
                    if (std::abs ((int) p.getRed() - (int) ((q >> 16) & 0xff)) > 8 || std::abs ((int) p.getGreen() - (int) ((q >> 8) & 0xff)) > 8
                        || std::abs ((int) p.getBlue() - (int) (q & 0xff)) > 8)
                        ++differing;
                }
            EXPECT_LT (differing, painted.getWidth() * painted.getHeight() / 100)
                << differing << " pixels on screen differ from what the editor paints now";
        }
}
