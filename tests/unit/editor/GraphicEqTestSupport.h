#pragma once

#include "EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/X11Desktop.h"

#include "core/OrvConstants.h"
#include "uikit/OrvColourIds.h"
#include "uikit/OrvLookAndFeel.h"
#include "eq/EqParameterKeys.h"
#include "eqeditor/OrvNimbraGraphicEq.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

// Pumps the message loop until the condition holds, at most for the bound; returns the condition.
template <typename Condition>
bool waitUntil (Condition&& condition, int boundMs = 5000)
{
    return pumpUntil (std::forward<Condition> (condition), boundMs);
}

// The theme as the editor content writes it into its look-and-feel.
inline void applyTheme (juce::LookAndFeel& laf, const orv::ColourTheme& theme)
{
    const juce::Colour base ((juce::uint32) theme[0]), text ((juce::uint32) theme[1]);
    laf.setColour (OrvColourIds::backgroundColourId, base);
    laf.setColour (OrvColourIds::textColourId, text);
    laf.setColour (OrvColourIds::accent1ColourId, juce::Colour ((juce::uint32) theme[2]));
    laf.setColour (OrvColourIds::accent2ColourId, juce::Colour ((juce::uint32) theme[3]));
    laf.setColour (OrvColourIds::panelColourId, base.getBrightness() > 0.5f
                                                    ? juce::Colour (0xff282828).interpolatedWith (text, 0.3f)
                                                    : juce::Colour (0xff202020).interpolatedWith (base, 0.1f).withSaturation (0.2f));
}

// Counts value changes and gesture starts and ends of the parameters it listens to.
struct ParameterCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float) override { ++values[index]; ++totalValues; }
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }

    std::map<int, int> values, begins, ends;
    int totalValues = 0;

    int totalBegins() const { int n = 0; for (auto& [k, v] : begins) n += v; return n; }
    int totalEnds() const { int n = 0; for (auto& [k, v] : ends) n += v; return n; }
};

/*  A processor and a graphic EQ over its five user bands, on the desktop of the test display at the
    size the main window gives it. Pointer events go through the view's peer with a clock of their
    own, so a double click is one by its time stamps and never by how fast the test runs. */
struct GraphicEqFixture
{
    static constexpr int kWidth = 1274;
    static constexpr int kHeight = 316;

    explicit GraphicEqFixture (const orv::ColourTheme& theme = orv::defaultColourTheme)
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        applyTheme (lookAndFeel, theme);
        // Every band starts off, whatever the default preset left.
        for (auto& band : bands())
            band.reset();
        bands().getReference (0).visibleDecibelRange = 34.0f;
        pumpMessages (60);
    }

    ~GraphicEqFixture()
    {
        close();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    OrvNimbraGraphicEq& open (bool onDesktop = true)
    {
        view = std::make_unique<OrvNimbraGraphicEq> (bands());
        view->setLookAndFeel (&lookAndFeel);
        view->useMainWindowColours();
        view->setBounds (100, 100, kWidth, kHeight);
        if (onDesktop)
        {
            view->addToDesktop (0);
            view->setVisible (true);
            waitUntil ([this] { return view->isShowing() && view->getPeer() != nullptr; });
            parkThePointerAway();
        }
        return *view;
    }

    void close() { view.reset(); }

    // The tests send the pointer's events through the peer. The display's own pointer is left
    // where the last test that moved it put it, maybe over this window: then every window that
    // another test maps or unmaps over it makes the server send this one crossing and motion
    // events at that place, which close the band's panel in the middle of a test. In the far
    // corner of the screen it lies outside every window the tests place.
    static void parkThePointerAway()
    {
        auto* d = x11test::display();
        if (d == nullptr)
            return;
        const auto screen = DefaultScreen (d);
        x11test::movePointer ({ DisplayWidth (d, screen) - 1, DisplayHeight (d, screen) - 1 });
        XSync (d, 0);
    }

    juce::Array<EqSetting>& bands() { return processor->getEngine().getUserBands(); }

    // The tree state records parameter changes for undo on a timer of its own; copying the state
    // records whatever is pending now, so an undo test never depends on how fast the machine is.
    void syncTreeState() { processor->getParams().treeState->copyState(); }
    EqSetting& band (int i) { return bands().getReference (i); }

    juce::RangedAudioParameter& parameter (int bandIndex, const juce::String& key)
    {
        auto* p = processor->getParams().getParameter (makeBandPrefix (bandIndex) + key);
        jassert (p != nullptr);
        return *p;
    }

    float hostValue (int bandIndex, const juce::String& key)
    {
        auto& p = parameter (bandIndex, key);
        return p.convertFrom0to1 (p.getValue());
    }

    void listenToBands (ParameterCounter& counter, bool add = true)
    {
        for (int b = 0; b < bands().size(); ++b)
            for (auto* key : { &EqParameterKeys::type, &EqParameterKeys::q, &EqParameterKeys::gain, &EqParameterKeys::frequency,
                               &EqParameterKeys::octave, &EqParameterKeys::mode, &EqParameterKeys::on, &EqParameterKeys::enabled,
                               &EqParameterKeys::dynamicEnabled })
                add ? parameter (b, *key).addListener (&counter) : parameter (b, *key).removeListener (&counter);
    }

    // A band switched on through the setters, as a user or a preset would leave it.
    void makeBand (int i, int type, float frequency, float gain, float q = 0.70710677f, int mode = 0, bool enabled = true)
    {
        auto& b = band (i);
        b.changeOn (true);
        b.setType (type);
        b.setEnabled (enabled);
        b.setFrequency (frequency);
        b.setGain (gain);
        b.setQ (q);
        b.setMode (mode);
    }

    // Pointer events through the peer, in view coordinates.
    void send (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 advanceMs = 30)
    {
        clock += advanceMs;
        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = view->getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, clock);
    }

    void moveTo (juce::Point<float> at, juce::ModifierKeys keys = {}) { send (at, keys); }
    void press (juce::Point<float> at, juce::ModifierKeys keys = {}, bool right = false, juce::int64 advanceMs = 30)
    {
        send (at, keys);
        send (at, keys.withFlags (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier), advanceMs);
    }
    void release (juce::Point<float> at, juce::ModifierKeys keys = {}) { send (at, keys, 10); }

    // A single click, far enough in time from any other not to pair with it.
    void click (juce::Point<float> at, juce::ModifierKeys keys = {}, bool right = false)
    {
        clock += 2000;
        press (at, keys, right);
        release (at, keys);
    }

    void doubleClick (juce::Point<float> at)
    {
        clock += 2000;
        press (at);
        release (at);
        press (at, {}, false, 40);
        release (at);
    }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {}, int steps = 10,
               bool releaseAtEnd = true)
    {
        clock += 2000;
        press (from);
        const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * ((float) i / (float) steps), held);
        if (releaseAtEnd)
            release (to, keys);
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        moveTo (at);
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        clock += 30;
        if (auto* peer = view->getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, clock, details);
    }

    juce::Image snapshot() { return view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f); }

    ScopedTempHome home;
    std::unique_ptr<OrvCore> processor = std::make_unique<OrvCore>();
    OrvLookAndFeel lookAndFeel;
    std::unique_ptr<OrvNimbraGraphicEq> view;
    juce::int64 clock = juce::Time::currentTimeMillis();
};
