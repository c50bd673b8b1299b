/*
 * Wraps the CLAP input and output event lists in C++ objects that a host passes to a plug-in's
 * process call. Each wrapper hands the plug-in a C struct whose function pointers are captureless
 * lambdas. Those lambdas find the owning object through ctx, which is set to this in the
 * constructor, so a wrapper must stay at one address while a plug-in holds its list. Input events
 * are stored by value in a variant vector and exposed by index. Output pushes are sorted by type
 * into two public vectors that the caller inspects and then clears.
 */
#pragma once

#include <clap/events.h>

#include <cstring>
#include <variant>
#include <vector>

// The input event list a host hands to process() or flush(); events are added in time order.
class ClapInputEvents
{
public:
    ClapInputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<ClapInputEvents*> (l->ctx)->events.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            auto& queued = static_cast<ClapInputEvents*> (l->ctx)->events;

            // An index past the end returns null instead of reading out of range.
            if (index >= queued.size())
                return nullptr;

            // Whichever event type the slot holds, this returns the address of its header inside
            // the stored event.
            return std::visit ([] (const auto& e) { return &e.header; }, queued[index]);
        };
    }

    void addParamValue (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = header (sizeof (e), time, CLAP_EVENT_PARAM_VALUE);
        e.param_id = id;
        // -1 in note_id, port, channel and key makes the value apply to the parameter as a whole
        // rather than to one note.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        events.emplace_back (e);
    }

    void addNote (uint32_t time, uint16_t type, int16_t channel, int16_t key, double velocity)
    {
        clap_event_note_t e {};
        e.header = header (sizeof (e), time, type);
        e.note_id = -1;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        events.emplace_back (e);
    }

    void addMidi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
    {
        clap_event_midi_t e {};
        e.header = header (sizeof (e), time, CLAP_EVENT_MIDI);
        e.port_index = 0;
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        events.emplace_back (e);
    }

    void addTransport (uint32_t time, clap_event_transport_t e)
    {
        // Only the header is overwritten; the caller's transport fields are kept.
        e.header = header (sizeof (e), time, CLAP_EVENT_TRANSPORT);
        events.emplace_back (e);
    }

    void clear() { events.clear(); }
    void reserve (size_t count) { events.reserve (count); }
    size_t size() const noexcept { return events.size(); }

    const clap_input_events_t* get() const noexcept { return &list; }

private:
    static clap_event_header_t header (uint32_t size, uint32_t time, uint16_t type)
    {
        // Core event space, with flags left at zero.
        return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    std::vector<std::variant<clap_event_param_value_t, clap_event_note_t, clap_event_midi_t, clap_event_transport_t>> events;
    clap_input_events_t list {};
};

// Collects what the plug-in sends back: parameter values and gestures.
class ClapOutputEvents
{
public:
    ClapOutputEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* h)
        {
            auto& self = *static_cast<ClapOutputEvents*> (l->ctx);

            // Only parameter values and gesture begin and end events are copied; any other type is
            // dropped.
            if (h->type == CLAP_EVENT_PARAM_VALUE)
                self.values.push_back (*reinterpret_cast<const clap_event_param_value_t*> (h));
            else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
                self.gestures.push_back (*reinterpret_cast<const clap_event_param_gesture_t*> (h));

            // Every push is reported as accepted, including dropped ones, so the plug-in never
            // sees the queue as full.
            return true;
        };
    }

    const clap_output_events_t* get() const noexcept { return &list; }

    void clear()
    {
        values.clear();
        gestures.clear();
    }

    std::vector<clap_event_param_value_t> values;
    std::vector<clap_event_param_gesture_t> gestures;

private:
    clap_output_events_t list {};
};
