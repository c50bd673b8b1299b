// An editor nobody touches, while the host plays silence, asks for no painting; closed, it leaves
// nothing behind that runs.
#include "EditorTestSupport.h"
#include "RepaintSpy.h"

#include "uikit/OrvLookAndFeel.h"

#include <gtest/gtest.h>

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
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (ticks * OrvSubComponent::timerIntervalMs * 4 + 5000);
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
