#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Records every repaint that a component or anything inside it asks for, and lets it through:
// the framework hands a component's repaint requests, and those of its children, to the
// component's cached image before they reach the window.
class RepaintSpy
{
public:
    explicit RepaintSpy (juce::Component& c) : component (&c)
    {
        c.setCachedComponentImage (new Recorder (*this, c));
    }

    ~RepaintSpy()
    {
        if (component != nullptr)
            component->setCachedComponentImage (nullptr);
    }

    int count() const noexcept { return requests; }
    const juce::RectangleList<int>& areas() const noexcept { return requested; }

    void reset()
    {
        requests = 0;
        requested.clear();
    }

private:
    struct Recorder : juce::CachedComponentImage
    {
        Recorder (RepaintSpy& s, juce::Component& c) : spy (s), owner (c) {}

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

        bool invalidateAll() override
        {
            note (owner.getLocalBounds());
            return true;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            note (area);
            return true;
        }

        void releaseResources() override {}

        void note (juce::Rectangle<int> area)
        {
            ++spy.requests;
            spy.requested.add (area);
        }

        RepaintSpy& spy;
        juce::Component& owner;
    };

    juce::Component::SafePointer<juce::Component> component;
    int requests = 0;
    juce::RectangleList<int> requested;

    JUCE_DECLARE_NON_COPYABLE (RepaintSpy)
};
