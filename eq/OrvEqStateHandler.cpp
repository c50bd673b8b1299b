/*
 * Declares each band's host parameters and keeps the band objects in step with them.
 * registerAudioParameters builds, per band, parameters whose IDs are the band prefix plus a key,
 * and records each one in the shared ParameterMap. The constructor then listens to the bound keys
 * and gives every band a notifier built from that same map, so the map must be filled first. When
 * a parameter changes, parameterChanged parses band and key from the ID and writes the band field.
 * It then sets the dirty and change flags and reports the move to the band's multi-selection
 * listener through tellMultiSelection. Dynamic threshold, attack and release travel normalised in
 * 0..1 and are converted both here and in the text functions.
 */
#include "eq/OrvEqStateHandler.h"

#include "eq/EqParameterKeys.h"
#include "eq/TypedParameterValue.h"

#include <cmath>

namespace K = EqParameterKeys;

namespace
{
// Version hint passed to every ParameterID built below.
constexpr int kParameterVersion = 1;

// The number at the start of a typed text, read as a double and rounded to float.
float typedNumber (const juce::String& text)
{
    // getDoubleValue reads the leading number and ignores trailing units, so "-12.5dB" gives -12.5
    // and text without a number gives 0.
    return static_cast<float> (text.getDoubleValue());
}

juce::String slopeText (int index)
{
    static const char* const texts[] = { "12 dB", "24 dB", "36 dB", "48 dB", "72 dB", "96 dB" };
    // Indices 0..5 match the Octave parameter's range; anything else shows Invalid.
    return juce::isPositiveAndBelow (index, 6) ? texts[index] : "Invalid";
}

juce::String modeText (int index)
{
    static const char* const texts[] = { "STEREO", "LEFT", "RIGHT", "MID", "SIDE" };
    // Indices 0..4 match the Mode parameter's range.
    return juce::isPositiveAndBelow (index, 5) ? texts[index] : "Invalid";
}

juce::String frequencyText (float x)
{
    // Below 10 kHz two decimals show (440 gives 440.00); from 10 kHz up the value rounds to whole
    // hertz, so 12345.6 shows 12346.
    return x < 10000.0f ? juce::String (x, 2) : juce::String ((int) std::floor (x + 0.5f));
}

// The three dynamic times and the threshold are stored normalised; their texts show dB and ms.
juce::String thresholdText (float x) { return juce::String (std::max (x, 0.0f) * 100.0f - 100.0f, 1) + "dB"; }
float thresholdValue (const juce::String& t) { return std::min (typedNumber (t), 0.0f) * 0.01f + 1.0f; }
// Attack is x squared seconds, so x = 0.5 shows 250.0ms.
juce::String attackText (float x) { return juce::String (x * x * 1000.0f, 1) + "ms"; }
// Typed milliseconds become seconds, negatives become 0, then the square root is taken: 250 gives
// 0.5.
float attackValue (const juce::String& t) { return std::sqrt (std::max (typedNumber (t) * 0.001f, 0.0f)); }
// Release spans 10 to 1000 ms as x squared times 990 plus 10, so x = 0.5 shows 257.5ms.
juce::String releaseText (float x) { return juce::String (x * x * 990.0f + 10.0f, 1) + "ms"; }
float releaseValue (const juce::String& t)
{
    // Inverts releaseText: seconds s give x = sqrt((100s - 1) / 99), and 0.10050378 is 1/sqrt(99);
    // times under 10 ms are held at 10 ms, giving 0. Typing 257.5 gives sqrt(24.75)/sqrt(99) =
    // 0.5.
    return std::sqrt (std::max (typedNumber (t) * 0.001f, 0.01f) * 100.0f - 1.0f) * 0.10050378f;
}

// Builds one band's parameters; each is entered in the ParameterMap under its full ID and handed
// to the layout, which owns it from then on.
struct BandParameterFactory
{
    OrvEqStateHandler::ParameterMap& map;
    juce::AudioProcessorValueTreeState::ParameterLayout& layout;
    juce::String prefix;

    template <typename Parameter>
    void enter (std::unique_ptr<Parameter> parameter)
    {
        // Taken before the move, since the unique_ptr is empty afterwards; the map holds only a
        // non-owning pointer.
        map.set (parameter->getParameterID(), parameter.get());
        layout.add (std::move (parameter));
    }

    void addInt (const juce::String& key, const juce::String& label, int maximum, int defaultValue, bool meta = false,
                 std::function<juce::String (int, int)> toText = {})
    {
        // Integer parameters run from 0 to maximum; a text function is attached only when one is
        // given.
        auto attributes = juce::AudioParameterIntAttributes().withMeta (meta);
        if (toText)
            attributes = attributes.withStringFromValueFunction (std::move (toText));
        enter (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { prefix + key, kParameterVersion },
                                                          prefix + label, 0, maximum, defaultValue, attributes));
    }

    void addFloat (const juce::String& key, const juce::String& label, juce::NormalisableRange<float> range,
                   float defaultValue, std::function<juce::String (float, int)> toText,
                   std::function<float (const juce::String&)> toValue = {})
    {
        // Float parameters are always meta; toValue may be empty and reaches the attributes only
        // through orv::typedValueOrStanding, together with the map and this ID.
        const auto id = prefix + key;
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withMeta (true)
                                    .withStringFromValueFunction (std::move (toText))
                                    .withValueFromStringFunction (orv::typedValueOrStanding (std::move (toValue), map, id));
        enter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, kParameterVersion },
                                                            prefix + label, range, defaultValue, attributes));
    }
};
} // namespace

void OrvEqStateHandler::registerAudioParameters (ParameterMap& parameterMap,
                                                 juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // A host resets a parameter to its declared default and shows that default for an instance it
    // has just made, so each default is the value a new instance holds: its bands are those of the
    // "Default" preset it opens with, switched off and given by the preset reader's values for what
    // the preset does not say (their dynamics). The bands without a binding take the same, so every
    // band's parameters start alike.
    using Band = EqSetting::DocumentDefaults;
    constexpr int kNewInstanceBandEnabled = 0;

    // Parameters exist for all kNumParameterBands bands even when fewer bands exist;
    // parameterChanged ignores the extra ones.
    for (int band = 0; band < K::kNumParameterBands; ++band)
    {
        BandParameterFactory f { parameterMap, layout, makeBandPrefix (band) };

        // Type has eight values, 0..7; parameterChanged decides through keepsSlope, keepsGain and
        // allowsDynamics what each one clears.
        f.addInt (K::type, "Type", 7, 0);
        // Q, gain, frequency and dynamic range are held in natural units; only threshold, attack
        // and release below are normalised.
        f.addFloat (K::q, "Q", { 0.025f, 40.0f, 1e-7f, K::qSkew }, Band::q,
                    [] (float x, int) { return juce::String (x, 3); });
        f.addFloat (K::gain, "Gain", { -36.0f, 36.0f, 0.01f, 1.0f }, 0.0f, [] (float x, int) { return juce::String (x, 2); });
        f.addFloat (K::frequency, "Frequency", { 10.0f, 20000.0f, 0.01f, K::frequencySkew }, Band::frequencyHz,
                    [] (float x, int) { return frequencyText (x); });
        // Octave indexes the six slope texts.
        f.addInt (K::octave, "Octave", 5, 0, false, [] (int n, int) { return slopeText (n); });
        f.addInt (K::mode, "Mode", 4, 0, false, [] (int n, int) { return modeText (n); });
        f.addInt (K::on, "On", 1, 0);
        f.addInt (K::enabled, "Enabled", 1, kNewInstanceBandEnabled);
        f.addInt (K::dynamicEnabled, "Dynamic On", 1, 0);
        f.addInt (K::dynamicAutoThreshold, "Auto Threshold", 1, Band::dynamicAutoThreshold ? 1 : 0);
        f.addInt (K::dynamicSideChain, "Dynamic Side-Chain", 1, 0);
        f.addFloat (K::dynamicRange, "Dynamic Range", { -36.0f, 36.0f, 0.1f, 1.0f }, Band::dynamicRangeDb,
                    [] (float x, int) { return juce::String (x, 1) + "dB"; });
        // Threshold, attack and release are stored normalised, so their document defaults go
        // through EqSetting's conversions; parameterChanged decodes them back to dB and seconds.
        f.addFloat (K::dynamicThreshold, "Threshold", { 0.0f, 1.0f }, EqSetting::thresholdToNormalised (Band::dynamicThresholdDb),
                    [] (float x, int) { return thresholdText (x); }, thresholdValue);
        f.addFloat (K::dynamicAttack, "Attack", { 0.0f, 1.0f }, EqSetting::attackToNormalised (Band::dynamicAttackSeconds),
                    [] (float x, int) { return attackText (x); }, attackValue);
        f.addFloat (K::dynamicRelease, "Release", { 0.0f, 1.0f }, EqSetting::releaseToNormalised (Band::dynamicReleaseSeconds),
                    [] (float x, int) { return releaseText (x); }, releaseValue);
        // Eight reserve flags per band, BandReserve06 to BandReserve13; they are meta, 0..1 and
        // absent from kBoundKeys, so nothing listens to them.
        for (int reserve = 6; reserve <= 13; ++reserve)
        {
            const auto number = juce::String (reserve).paddedLeft ('0', 2);
            f.addInt ("BandReserve" + number, "Reserve" + number, 1, 0, true);
        }
    }
}

namespace
{
// The fifteen keys the constructor listens to and parameterChanged handles; the reserve keys are
// left out.
const juce::String* const kBoundKeys[] = { &K::type,           &K::q,
                                           &K::gain,           &K::frequency,
                                           &K::octave,         &K::mode,
                                           &K::on,             &K::enabled,
                                           &K::dynamicEnabled, &K::dynamicAutoThreshold,
                                           &K::dynamicSideChain, &K::dynamicRange,
                                           &K::dynamicThreshold, &K::dynamicAttack,
                                           &K::dynamicRelease };
} // namespace

OrvEqStateHandler::OrvEqStateHandler (juce::Array<EqSetting>& b, juce::AudioProcessorValueTreeState& state,
                                      ParameterMap& map, juce::UndoManager& undoManager)
    : bandCount (b.size()), bands (&b), treeState (&state), parameterMap (&map)
{
    // Parameters exist only for kNumParameterBands bands; bands past that count would have none.
    jassert (bandCount <= K::kNumParameterBands);

    // Listeners go only on the bound keys of the first bandCount bands.
    for (int i = 0; i < bandCount; ++i)
        for (auto* key : kBoundKeys)
            treeState->addParameterListener (makeBandPrefix (i) + *key, this);

    for (int i = 0; i < bandCount; ++i)
    {
        const auto prefix = makeBandPrefix (i);
        // Returns the parameter object that registerAudioParameters entered for this band's key.
        const auto find = [&] (const juce::String& key) { return (*parameterMap)[prefix + key]; };

        EqSettingsParameterNotify::Parameters p;
        p.on = find (K::on);
        p.enabled = find (K::enabled);
        p.gain = find (K::gain);
        p.frequency = find (K::frequency);
        p.q = find (K::q);
        p.type = find (K::type);
        p.octave = find (K::octave);
        p.mode = find (K::mode);
        p.dynamicEnabled = find (K::dynamicEnabled);
        p.dynamicAutoThreshold = find (K::dynamicAutoThreshold);
        p.dynamicRange = find (K::dynamicRange);
        p.dynamicSideChain = find (K::dynamicSideChain);
        p.dynamicThreshold = find (K::dynamicThreshold);
        p.dynamicAttack = find (K::dynamicAttack);
        p.dynamicRelease = find (K::dynamicRelease);

        // notifiers owns the notifier; the band only gets a pointer to it as its parameter
        // listener.
        auto* notifier = notifiers.add (new EqSettingsParameterNotify (p, undoManager));
        bands->getReference (i).setParameterListener (notifier);
    }
}

OrvEqStateHandler::~OrvEqStateHandler()
{
    // Walks every ID in the map, which includes all the keys that were listened to.
    for (ParameterMap::Iterator it (*parameterMap); it.next();)
        treeState->removeParameterListener (it.getKey(), this);

    while (! notifiers.isEmpty())
        notifiers.removeLast();
}

template <typename Call>
void OrvEqStateHandler::tellMultiSelection (EqSetting& band, Call&& call)
{
    // Host automation reaches this on the audio thread; there it never waits for the editor, which
    // may hold the band's lock while it moves the other selected bands.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the lock is waited for, so the listener is always called.
        const juce::ScopedLock sl (band.getLock());
        band.callMultiSelectionListenerLocked (call);
    }
    else
    {
        // Off the message thread a held lock drops the call: the band's own value is already
        // written, and only the fan-out to other bands is lost.
        const juce::ScopedTryLock sl (band.getLock());
        if (sl.isLocked())
            band.callMultiSelectionListenerLocked (call);
    }
}

void OrvEqStateHandler::parameterChanged (const juce::String& id, float x)
{
    // The band index sits in characters 2 and 3 and the key runs from character 4; an index
    // outside 0..bandCount-1 is ignored.
    const int index = id.substring (2, 4).getIntValue();
    if (! juce::isPositiveAndBelow (index, bandCount))
        return;

    auto& band = bands->getReference (index);
    const auto key = id.substring (4);
    // Booleans switch at 0.5 and integers truncate, so 1.0 gives true and 1.
    const bool t = x >= 0.5f;
    const int n = (int) x;
    using M = IEqMultiSelectionCallback;

    if (key == K::type)
    {
        // A new type clears what it cannot use: slope falls to 0, gain to 0 dB through setGain,
        // and dynamics switch off with their gain offset reset, each reported to the
        // multi-selection listener.
        band.type = n;
        if (! EqSetting::keepsSlope (n))
        {
            band.slope = 0;
            band.markDirty();
            band.parametersChanged = true;
            tellMultiSelection (band, [] (M& l) { l.slopeChanged (0); });
        }
        if (! EqSetting::keepsGain (n))
            band.setGain (0.0f);
        if (! EqSetting::allowsDynamics (n))
        {
            band.dynamicEnabled = false;
            band.dynamicGainOffset = 0.0f;
            band.parametersChanged = true;
            band.dynamicChanged = true;
            tellMultiSelection (band, [] (M& l) { l.dynamicEnabledChanged (false); });
            band.markDirty();
        }
        band.markDirty();
        band.parametersChanged = true;
    }
    else if (key == K::q)
    {
        const float old = band.q;
        band.q = juce::jlimit (EqSetting::kMinQ, EqSetting::kMaxQ, x);
        band.markDirty();
        band.parametersChanged = true;
        // Q is stored clamped, but the difference is the clamped old value minus the raw new one:
        // 1.0 to 2.0 sends -1, which the other selected bands subtract.
        const float difference = juce::jlimit (EqSetting::kMinQ, EqSetting::kMaxQ, old) - x;
        tellMultiSelection (band, [difference] (M& l) { l.qMoved (difference); });
    }
    else if (key == K::gain)
    {
        const float old = band.gain;
        const float stored = juce::jlimit (EqSetting::kMinGainDb, EqSetting::kMaxGainDb, x);
        band.gain = stored;
        band.parametersChanged = true;
        band.markDirty();
        // Old minus stored is the step with its sign flipped: 3 to 5 dB sends -2.
        tellMultiSelection (band, [d = old - stored] (M& l) { l.gainMoved (d); });
    }
    else if (key == K::frequency)
    {
        const float old = band.frequency;
        band.frequency = juce::jlimit (EqSetting::kMinFrequencyHz, EqSetting::kMaxFrequencyHz, x);
        band.parametersChanged = true;
        band.markDirty();
        // The raw new value over the old one, with old held at 1 Hz or more so it is never divided
        // by zero: 1000 to 1500 Hz sends 1.5.
        tellMultiSelection (band, [r = x / std::max (old, 1.0f)] (M& l) { l.frequencyMoved (r); });
    }
    else if (key == K::octave)
    {
        // Stored unchecked: a slope the type forbids stays until the next type change.
        band.slope = n;
        band.markDirty();
        band.parametersChanged = true;
        tellMultiSelection (band, [n] (M& l) { l.slopeChanged (n); });
    }
    else if (key == K::mode)
    {
        // Mode marks the band dirty but does not set parametersChanged.
        band.mode = n;
        band.markDirty();
        tellMultiSelection (band, [n] (M& l) { l.modeChanged (n); });
    }
    else if (key == K::on)
    {
        // On is handed straight to the band; no multi-selection call is made for it.
        band.storeOnFromHost (t);
    }
    else if (key == K::enabled)
    {
        band.enabled = t;
        band.markDirty();
        tellMultiSelection (band, [t] (M& l) { l.enabledChanged (t); });
    }
    else if (key == K::dynamicEnabled)
    {
        band.dynamicEnabled = t;
        // Switching dynamics on or off restarts the band's dynamic gain offset at 0.
        band.dynamicGainOffset = 0.0f;
        band.parametersChanged = true;
        band.dynamicChanged = true;
        tellMultiSelection (band, [t] (M& l) { l.dynamicEnabledChanged (t); });
        band.markDirty();
    }
    else if (key == K::dynamicAutoThreshold)
    {
        band.dynamicAutoThreshold = t;
        band.dynamicGainOffset = 0.0f;
        band.parametersChanged = true;
        band.dynamicChanged = true;
        tellMultiSelection (band, [t] (M& l) { l.dynamicAutoThresholdChanged (t); });
    }
    else if (key == K::dynamicRange)
    {
        const float old = band.dynamicRange;
        // Range is clamped to ±36 dB and forwarded as old minus stored, as gain is.
        const float stored = juce::jlimit (-36.0f, 36.0f, x);
        band.dynamicRange = stored;
        band.dynamicChanged = true;
        tellMultiSelection (band, [d = old - stored] (M& l) { l.dynamicRangeMoved (d); });
    }
    else if (key == K::dynamicThreshold)
    {
        // The normalised value becomes dB here: 0.7 gives -30 dB, and the listener receives that
        // dB value, not x.
        const float threshold = std::max (x, 0.0f) * 100.0f - 100.0f;
        band.dynamicThreshold = threshold;
        band.dynamicChanged = true;
        tellMultiSelection (band, [threshold] (M& l) { l.dynamicThresholdChanged (threshold); });
    }
    else if (key == K::dynamicAttack)
    {
        // Attack in seconds is x squared: 0.5 gives 0.25 s.
        const float attack = x * x;
        band.dynamicAttack = attack;
        band.dynamicChanged = true;
        tellMultiSelection (band, [attack] (M& l) { l.dynamicAttackChanged (attack); });
    }
    else if (key == K::dynamicRelease)
    {
        // Release runs from 0.01 s at x = 0 to 1 s at x = 1; 0.5 gives 0.2575 s, matching the
        // 257.5ms that releaseText shows.
        const float release = x * x * 0.99f + 0.01f;
        band.dynamicRelease = release;
        band.dynamicChanged = true;
        tellMultiSelection (band, [release] (M& l) { l.dynamicReleaseChanged (release); });
    }
    else if (key == K::dynamicSideChain)
    {
        band.dynamicSideChain = t;
        band.dynamicChanged = true;
        tellMultiSelection (band, [t] (M& l) { l.dynamicSideChainChanged (t); });
    }
}
