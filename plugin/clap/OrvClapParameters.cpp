/*
 * Builds, from the processor's parameter list, the table a CLAP host reads parameters through, and
 * carries values between the two in both directions. The constructor fixes one Entry per parameter
 * in the processor's order, gives each a stable id and keeps a sorted id-to-index list that find
 * searches; getInfo hands out each Entry's address as the host's cookie. Host values arrive
 * through applyHostValue, which marks its target in a thread-local so isApplyingHostValue can
 * suppress the echo. Processor changes and gestures are flagged by noteValueChange and
 * noteGesture, then pushed by sendNotedChanges, which keeps whatever the host refuses for the next
 * call.
 */
#include "plugin/clap/OrvClapParameters.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace
{
// The parameter a host value is being applied to on this thread, so that the processor's echo of
// the change is not handed back to the host.
thread_local int hostValueTarget = -1;

// Allows for float error: 3.0000000001 counts as whole, 2.5 does not.
bool isWhole (double v) noexcept
{
    return std::abs (v - std::round (v)) < 1.0e-9;
}

// Joins the names of the groups holding the parameter with "/"; unnamed groups are dropped so no
// empty segments appear, and a parameter outside any group gets an empty path.
juce::String modulePathOf (const juce::AudioProcessor& processor, juce::AudioProcessorParameter* parameter)
{
    juce::StringArray names;

    for (auto* group : processor.getParameterTree().getGroupsForParameter (parameter))
        names.add (group->getName());

    names.removeEmptyStrings();
    return names.joinIntoString ("/");
}

// Time 0 and no flags, so each event is placed at the start of the block.
clap_event_header_t headerOf (uint32_t size, uint16_t type) noexcept
{
    return { size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}
} // namespace

//==============================================================================
double OrvClapParameters::Entry::toPlain (float normalised) const noexcept
{
    // A parameter without a range is treated as plain 0..1, so plain and normalised are the same
    // number.
    return ranged != nullptr ? (double) ranged->convertFrom0to1 (normalised) : (double) normalised;
}

float OrvClapParameters::Entry::toNormalised (double plain) const noexcept
{
    // Clamping first keeps an out-of-range host value inside 0..1 after conversion.
    if (ranged != nullptr)
        return ranged->convertTo0to1 ((float) juce::jlimit (minValue, maxValue, plain));

    return (float) juce::jlimit (0.0, 1.0, plain);
}

//==============================================================================
OrvClapParameters::OrvClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    numEntries = (size_t) parameters.size();
    // The array is sized once and never reallocated, so Entry addresses handed out as cookies stay
    // valid for this object's lifetime.
    entries = std::make_unique<Entry[]> (numEntries);

    std::unordered_set<clap_id> usedIds;
    idToIndex.reserve (numEntries);

    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& e = entries[i];
        auto* parameter = parameters.getUnchecked ((int) i);

        e.index = (int) i;
        e.parameter = parameter;
        e.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        bool integral = parameter->isBoolean();

        if (e.ranged != nullptr)
        {
            const auto& range = e.ranged->getNormalisableRange();
            e.minValue = range.start;
            e.maxValue = range.end;
            // For ranged parameters the range alone decides: 0..10 with interval 1 is stepped,
            // while 0..1 with interval 0 is not, even when the parameter is boolean.
            integral = isWhole (e.minValue) && isWhole (e.maxValue) && juce::approximatelyEqual (range.interval, 1.0f);
        }

        // The default is reported to the host in plain units.
        e.defaultValue = e.toPlain (parameter->getDefaultValue());

        if (parameter->isAutomatable())
            e.flags |= CLAP_PARAM_IS_AUTOMATABLE;

        // A range that snaps to whole numbers is stepped whatever the parameter class says
        // (JUCE's integer parameters do not call themselves discrete).
        if (integral)
            e.flags |= CLAP_PARAM_IS_STEPPED;

        // The bypass flag is set only when the bypass parameter also snaps to whole numbers.
        if (parameter == processor.getBypassParameter() && integral)
            e.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;

        // Asks for at most CLAP_NAME_SIZE - 1 characters; getInfo's copyToUTF8 still cuts to the
        // buffer's bytes.
        e.name = parameter->getName (CLAP_NAME_SIZE - 1);
        e.module = modulePathOf (processor, parameter);

        // Hashing the string id keeps a parameter's id when others are added or reordered; the rare
        // collision moves on to the next free id, deterministically because the order is fixed.
        clap_id id = (clap_id) i;

        // The hash is masked to 31 bits; parameters without a string id keep their index as id. If
        // two hashes match, the later parameter gets the next id, wrapping from 0x7fffffff to 0.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            id = (clap_id) hosted->getParameterID().hashCode() & 0x7fffffffu;

        while (usedIds.count (id) != 0)
            id = (id + 1) & 0x7fffffffu;

        usedIds.insert (id);
        e.id = id;
        idToIndex.emplace_back (id, (int) i);
    }

    // Sorted by id so both finds can binary-search; ids are unique, so the index never decides
    // order.
    std::sort (idToIndex.begin(), idToIndex.end());
}

const OrvClapParameters::Entry* OrvClapParameters::find (clap_id id) const noexcept
{
    // Indices are never negative, so (id, 0) lands on the pair holding that id if it exists.
    const auto it = std::lower_bound (idToIndex.begin(), idToIndex.end(), std::make_pair (id, 0));

    if (it == idToIndex.end() || it->first != id)
        return nullptr;

    return &entries[(size_t) it->second];
}

OrvClapParameters::Entry* OrvClapParameters::find (clap_id id, void* cookie) noexcept
{
    // The cookie is the entry we handed out in getInfo; hosts may also pass null.
    auto* first = entries.get();
    auto* candidate = static_cast<Entry*> (cookie);

    // The pointer is range-checked before it is read, so a stale or foreign cookie falls back to
    // the id search.
    if (candidate != nullptr && candidate >= first && candidate < first + numEntries && candidate->id == id)
        return candidate;

    return const_cast<Entry*> (std::as_const (*this).find (id));
}

//==============================================================================
bool OrvClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= numEntries)
        return false;

    auto& e = entries[index];
    info.id = e.id;
    info.flags = e.flags;
    info.cookie = const_cast<Entry*> (&e);
    e.name.copyToUTF8 (info.name, sizeof (info.name));
    e.module.copyToUTF8 (info.module, sizeof (info.module));
    info.min_value = e.minValue;
    info.max_value = e.maxValue;
    info.default_value = e.defaultValue;
    return true;
}

bool OrvClapParameters::getValue (clap_id id, double& value) const
{
    if (auto* e = find (id))
    {
        // Reporting a value to the host counts as the host having seen it.
        const auto normalised = e->parameter->getValue();
        e->hostSaw (normalised);
        value = e->toPlain (normalised);
        return true;
    }

    return false;
}

bool OrvClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    auto* e = find (id);

    if (e == nullptr || display == nullptr || size == 0)
        return false;

    // CLAP has no separate unit field, so the label travels with the text.
    auto text = e->parameter->getText (e->toNormalised (value), (int) size - 1);
    const auto label = e->parameter->getLabel();

    if (label.isNotEmpty())
        text << " " << label;

    text.copyToUTF8 (display, size);
    return true;
}

bool OrvClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    auto* e = find (id);

    if (e == nullptr || display == nullptr)
        return false;

    // getValueForText yields a normalised value, which is converted back to plain units.
    value = e->toPlain (e->parameter->getValueForText (juce::String::fromUTF8 (display)));
    return true;
}

//==============================================================================
void OrvClapParameters::applyHostValue (const clap_event_param_value_t& event)
{
    auto* e = find (event.param_id, event.cookie);

    if (e == nullptr)
        return;

    const auto normalised = e->toNormalised (event.value);
    e->hostSaw (normalised);

    // An unchanged value causes neither a set nor a listener notification.
    if (juce::exactlyEqual (e->parameter->getValue(), normalised))
        return;

    // The setter restores the previous target on return, so listeners called inside setValue see
    // this index only for this call.
    const juce::ScopedValueSetter<int> target (hostValueTarget, e->index);
    e->parameter->setValue (normalised);
    e->parameter->sendValueChangedMessageToListeners (normalised);
}

bool OrvClapParameters::isApplyingHostValue (int parameterIndex) noexcept
{
    return hostValueTarget == parameterIndex;
}

void OrvClapParameters::noteValueChange (int parameterIndex, float normalisedValue) noexcept
{
    // Indices outside the table are ignored.
    if (parameterIndex < 0 || (size_t) parameterIndex >= numEntries)
        return;

    auto& e = entries[(size_t) parameterIndex];
    // The value is stored before the release of valueNoted, so a reader that acquires the flag
    // sees it; only the latest value is kept, so two changes before a send become one event.
    e.notedValue.store (normalisedValue, std::memory_order_relaxed);
    e.valueNoted.store (true, std::memory_order_release);
    anythingNoted.store (true, std::memory_order_release);
}

void OrvClapParameters::noteGesture (int parameterIndex, bool starting) noexcept
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= numEntries)
        return;

    auto& e = entries[(size_t) parameterIndex];
    (starting ? e.gestureStartNoted : e.gestureEndNoted).store (true, std::memory_order_release);
    anythingNoted.store (true, std::memory_order_release);
}

void OrvClapParameters::sendNotedChanges (const clap_output_events_t* out) noexcept
{
    // Cleared up front; refused events set it again below so the next call retries them.
    if (out == nullptr || ! anythingNoted.exchange (false, std::memory_order_acq_rel))
        return;

    bool anythingLeft = false;

    const auto sendGesture = [&] (Entry& e, std::atomic<bool>& noted, uint16_t type)
    {
        // Clearing before the push and restoring on refusal keeps each gesture event pending until
        // the host accepts it.
        if (! noted.exchange (false, std::memory_order_acq_rel))
            return;

        clap_event_param_gesture_t event { headerOf (sizeof (clap_event_param_gesture_t), type), e.id };

        if (! out->try_push (out, &event.header))
        {
            noted.store (true, std::memory_order_release);
            anythingLeft = true;
        }
    };

    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& e = entries[i];
        // Per entry the order is begin, value, end, so a gesture and its change reach the host in
        // that order.
        sendGesture (e, e.gestureStartNoted, CLAP_EVENT_PARAM_GESTURE_BEGIN);

        if (e.valueNoted.exchange (false, std::memory_order_acq_rel))
        {
            clap_event_param_value_t event {};
            event.header = headerOf (sizeof (event), CLAP_EVENT_PARAM_VALUE);
            event.param_id = e.id;
            event.cookie = &e;
            // -1 marks note, port, channel and key as wildcards: the value applies to the whole
            // parameter.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            const auto noted = e.notedValue.load (std::memory_order_relaxed);
            event.value = e.toPlain (noted);

            if (out->try_push (out, &event.header))
            {
                e.hostSaw (noted);
            }
            else
            {
                e.valueNoted.store (true, std::memory_order_release);
                anythingLeft = true;
            }
        }

        sendGesture (e, e.gestureEndNoted, CLAP_EVENT_PARAM_GESTURE_END);
    }

    if (anythingLeft)
        anythingNoted.store (true, std::memory_order_release);
}

// Only the pending flags are cleared; notedValue keeps its last number but will not be sent.
void OrvClapParameters::discardNotedChanges() noexcept
{
    anythingNoted.store (false, std::memory_order_release);

    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& e = entries[i];
        e.valueNoted.store (false, std::memory_order_release);
        e.gestureStartNoted.store (false, std::memory_order_release);
        e.gestureEndNoted.store (false, std::memory_order_release);
    }
}

bool OrvClapParameters::hostHoldsOtherValues() const noexcept
{
    for (size_t i = 0; i < numEntries; ++i)
    {
        const auto& e = entries[i];

        // Only entries whose host value is known are compared, and exactly, so any difference at
        // all counts.
        if (e.hostKnowsValue.load (std::memory_order_acquire)
            && ! juce::exactlyEqual (e.hostValue.load (std::memory_order_relaxed), e.parameter->getValue()))
            return true;
    }

    return false;
}
