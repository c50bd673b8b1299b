/*
 * Builds the processor's parameters and the tree state that owns them. The constructor passes
 * createParameterLayout's result straight to the tree state. While the layout is built, each
 * addIntParameter or addFloatParameter call also records the new parameter in parameterMap under
 * its ID, and getParameter reads that map later. Several text functions capture this and look up
 * other parameters in the map when they run, so they rely on the map being filled during the build
 * and on this object outliving the tree state.
 */
#include "core/Params.h"

#include "core/ParameterText.h"
#include "eq/OrvEqStateHandler.h"
#include "eq/TypedParameterValue.h"

namespace
{
// The version hint given to every ParameterID made here.
constexpr int kParameterVersion = 1;
}

Params::Params (juce::AudioProcessor& p) : processor (p)
{
    // Keeps at most 100 undo units, and at least the last 100 transactions however many units they
    // take.
    undoManager.setMaxNumberOfStoredUnits (100, 100);
    // createParameterLayout runs here as an argument, so parameterMap is already full by the time
    // the tree state exists.
    treeState = std::make_unique<juce::AudioProcessorValueTreeState> (processor, &undoManager,
                                                                      juce::Identifier ("ORV-Nimbra"),
                                                                      createParameterLayout());
}

Params::~Params()
{
    // Reset in the body, so the tree state is destroyed before any member or base class of this
    // object is.
    treeState.reset();
}

juce::RangedAudioParameter* Params::getParameter (const juce::String& parameterId)
{
    // The lambdas in createParameterLayout test the result for null, so an ID not in the map has
    // to read as null here.
    return parameterMap[parameterId];
}

std::unique_ptr<juce::AudioParameterInt> Params::addIntParameter (const juce::String& id, const juce::String& name,
                                                                  int maximum, IntToText valueToText,
                                                                  TextToInt textToValue)
{
    // Only the functions actually given replace the framework's own texts; the switches pass
    // neither.
    auto attributes = juce::AudioParameterIntAttributes();
    if (valueToText)
        attributes = attributes.withStringFromValueFunction (std::move (valueToText));
    if (textToValue)
        attributes = attributes.withValueFromStringFunction (std::move (textToValue));

    // Every int parameter runs from 0 to maximum and starts at 0, so each switch made with a
    // maximum of 1 is off by default.
    auto parameter = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, kParameterVersion }, name, 0,
                                                                maximum, 0, attributes);
    // The raw pointer stays in the map after ownership passes to the layout and then to the tree
    // state.
    parameterMap.set (id, parameter.get());
    return parameter;
}

std::unique_ptr<juce::AudioParameterFloat> Params::addFloatParameter (const juce::String& id, const juce::String& name,
                                                                      float minimum, float maximum, float defaultValue,
                                                                      FloatToText valueToText,
                                                                      TextToFloat textToValue)
{
    // The wrapped text-to-value function is installed even when textToValue is empty, as it is for
    // the grain window.
    auto attributes = juce::AudioParameterFloatAttributes().withValueFromStringFunction (
        orv::typedValueOrStanding (std::move (textToValue), parameterMap, id));
    if (valueToText)
        attributes = attributes.withStringFromValueFunction (std::move (valueToText));

    // A linear range with no skew or step, so for 0 to 1 the normalised value equals the value
    // itself.
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, kParameterVersion }, name,
                                                                  juce::NormalisableRange<float> (minimum, maximum),
                                                                  defaultValue, attributes);
    parameterMap.set (id, parameter.get());
    return parameter;
}

juce::AudioProcessorValueTreeState::ParameterLayout Params::createParameterLayout()
{
    namespace T = orv::ParameterText;

    // The int argument, the framework's maximum text length, is ignored by every text function
    // here.
    const auto percent = [] (float x, int) { return T::percentText (x); };
    const auto percentValue = [] (const juce::String& s) { return T::percentValue (s); };
    const auto decibels = [] (float x, int) { return T::decibelText (x); };
    const auto decibelValue = [] (const juce::String& s) { return T::decibelValue (s); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto addInt = [&] (const juce::String& id, const juce::String& name, int maximum,
                             IntToText toText = {}, TextToInt toValue = {})
    { layout.add (addIntParameter (id, name, maximum, std::move (toText), std::move (toValue))); };
    // Always the range 0 to 1; only the grain tunes are built with another range.
    const auto addFloat = [&] (const juce::String& id, const juce::String& name, float defaultValue,
                               FloatToText toText, TextToFloat toValue = {})
    { layout.add (addFloatParameter (id, name, 0.0f, 1.0f, defaultValue, std::move (toText), std::move (toValue))); };

    addInt (bypassId, "On / Off", 1);
    addInt (freezeId, "Freeze", 1);
    addInt (modeId, "Mode", 2);
    // Typing 0 dB reads back as 1, the dry default: decibelValue turns 0 dB into the gain 1, and
    // log(19 + 1) / log(20) is 1.
    addFloat (wetId, "Wet", 0.2f, decibels, decibelValue);
    addFloat (dryId, "Dry", 1.0f, decibels, decibelValue);
    // The delay's text depends on the sync switch as it stands; a parameter's value is an atomic
    // that any thread may read while another sets it.
    const auto delaySynced = [this]
    {
        // Looked up each time a text is asked for, not when the lambda is made: delaySyncId is
        // added after the delay, so it is not yet in the map at this point.
        auto* sync = parameterMap[delaySyncId];
        // getValue is normalised; for a 0 to 1 switch anything above 0.5 means 1, sync on.
        return sync != nullptr && sync->getValue() > 0.5f;
    };
    const auto standing = [this] (const juce::String& id)
    {
        // The value delayValue and grainSyncTimeValue fall back on for a note value they do not
        // offer; 0 when the ID is missing.
        auto* parameter = parameterMap[id];
        return parameter != nullptr ? parameter->getValue() : 0.0f; // both run from 0 to 1
    };
    // Both directions read the sync switch at call time, so one value shows seconds or a note
    // value depending on the switch.
    addFloat (delayId, "Delay", 0.0f, [delaySynced] (float x, int) { return T::delayText (x, delaySynced()); },
              [this, delaySynced, standing] (const juce::String& s)
              { return T::delayValue (s, delaySynced(), standing (delayId)); });
    addInt (delaySyncId, "Delay Sync", 1);
    addFloat (sizeId, "Size", 0.85f, percent, percentValue);
    addFloat (detuneId, "Detune", 0.5f, percent, percentValue);
    addFloat (diffuseId, "Diffuse", 0.9f, percent, percentValue);
    addFloat (diffuseFeedbackId, "Diffuse FDBK", 0.0f, percent, percentValue);
    addFloat (stereoId, "Stereo width", 1.0f, percent, percentValue);
    addFloat (duckingId, "Ducking", 0.0f, percent, percentValue);
    addFloat (sideChainId, "Side Chain", 0.0f, percent, percentValue);
    addFloat (gateId, "Gate", 0.0f, percent, percentValue);
    addInt (grainInputId, "Grain Input", 2, [] (int n, int) { return T::integerText (n); },
            [] (const juce::String& s) { return T::integerValue (s); });
    addFloat (grainSizeId, "Grain Size", 0.4f, percent, percentValue);
    addFloat (grainDensityId, "Grain Density", 0.5f, percent, percentValue);
    addFloat (grainDetuneId, "Grain Detune", 0.0f, percent, percentValue);
    addFloat (grainWindowId, "Grain Window", 0.25f, [] (float x, int) { return T::windowText (x); });
    addInt (grainSyncId, "Grain Sync", 1);
    addFloat (grainSyncTimeId, "Grain Sync Time", 0.0f, [] (float x, int) { return T::grainSyncTimeText (x); },
              [this, standing] (const juce::String& s) { return T::grainSyncTimeValue (s, standing (grainSyncTimeId)); });
    addInt (grainMidiTriggerId, "Grain MIDI trigger", 1);
    addFloat (grainReverbMixId, "Grain / Reverb Mix", 0.5f, percent, percentValue);
    addInt (grainPlayModeId, "Grain Play Mode", 1);
    // Values 0 to 15 show as 1 to 16.
    addInt (grainSequenceLengthId, "Grain Sequence Length", 15, [] (int n, int) { return T::stepCountText (n); });
    addFloat (grainDelayFeedbackId, "Grain Delay Feedback", 0.5f, percent, percentValue);
    addFloat (grainDelayTimeFactorId, "Grain Delay Time Factor", 0.5f, [] (float x, int) { return T::timeFactorText (x); },
              [] (const juce::String& s) { return T::timeFactorValue (s); });
    addFloat (grainDelayColorId, "Grain Delay Color", 0.5f, [] (float x, int) { return T::colourPercentText (x); },
              [] (const juce::String& s) { return T::colourPercentValue (s); });
    addInt (eqBypassId, "Eq Bypass", 1);

    // Each step gets its own ID and a range of -24 to 24 semitones; typed text goes through
    // integerValue, which stops at the first non-digit, so "3.7" reads as 3 and "-2.5" as -2.
    for (int step = 0; step < kNumGrainSteps; ++step)
        layout.add (addFloatParameter (grainTuneId (step), "Grain Tune " + juce::String (step), -24.0f, 24.0f, 0.0f,
                                       [] (float x, int) { return T::semitoneText (x); },
                                       [] (const juce::String& s) { return static_cast<float> (T::integerValue (s)); }));

    // The 49 parameters added up to here match kNumProcessorParameters. The default 1 shows as 24
    // Bit: 1 × 22 + 2.5 = 24.5, cut to 24.
    addFloat (bitsId, "Bits", 1.0f, [] (float x, int) { return T::bitsText (x); },
              [] (const juce::String& s) { return T::bitsValue (s); });
    addFloat (sampleRateId, "Sample Rate Divider", 1.0f, [] (float x, int) { return T::sampleRateText (x); },
              [] (const juce::String& s) { return T::sampleRateValue (s); });
    addInt (wetSoloId, "Wet Solo", 1);

    // The EQ's parameters come after all of the processor's own, into the same map and layout.
    OrvEqStateHandler::registerAudioParameters (parameterMap, layout);
    return layout;
}
