#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The processor's parameters as the host sees them through CLAP.
//
// Ids are stable across sessions and builds: a parameter with a string id gets a hash of that id
// (so adding a parameter never moves another one's automation), a parameter without one its index.
// Values cross the interface in the parameter's own range (a ranged parameter's plain value, or 0
// to 1 for a plain one), so the host shows the same numbers the processor's value texts describe;
// parameters whose range snaps to whole numbers are flagged as stepped.
//
// Changes made on the plug-in's side (editor, preset loads, undo) are noted per parameter with
// atomics on whatever thread made them and handed to the host from the audio thread's process() or
// from flush(); nothing there allocates or locks.
//
// Each parameter also keeps the value the host last saw of it (read, sent to it, or sent by it), so
// that after a state load the host is asked to read the values again only where they differ.
class OrvClapParameters
{
public:
    explicit OrvClapParameters (juce::AudioProcessor& processor);

    uint32_t count() const noexcept { return (uint32_t) numEntries; }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    // Applies a host value event to its parameter and to the parameter's listeners, without
    // handing the change back to the host.
    void applyHostValue (const clap_event_param_value_t& event);

    // True while this thread applies a host value to the parameter with this index.
    static bool isApplyingHostValue (int parameterIndex) noexcept;

    // The plug-in side of the traffic: notes a change for the host.
    void noteValueChange (int parameterIndex, float normalisedValue) noexcept;
    void noteGesture (int parameterIndex, bool starting) noexcept;

    // Sends what was noted since the last call as events at sample 0.
    void sendNotedChanges (const clap_output_events_t* out) noexcept;

    bool hasNotedChanges() const noexcept { return anythingNoted.load (std::memory_order_acquire); }

    // Forgets what was noted, for a host that has read the values by other means.
    void discardNotedChanges() noexcept;

    // True when a value the host has seen of some parameter is no longer the parameter's value.
    bool hostHoldsOtherValues() const noexcept;

private:
    struct Entry
    {
        clap_id id = CLAP_INVALID_ID;
        int index = 0;
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        clap_param_info_flags flags = 0;
        double minValue = 0.0, maxValue = 1.0, defaultValue = 0.0;
        juce::String name, module;

        std::atomic<float> notedValue { 0.0f };
        std::atomic<bool> valueNoted { false }, gestureStartNoted { false }, gestureEndNoted { false };

        // Written by the host's reads too, which are const calls.
        mutable std::atomic<float> hostValue { 0.0f };
        mutable std::atomic<bool> hostKnowsValue { false };

        void hostSaw (float normalised) const noexcept
        {
            hostValue.store (normalised, std::memory_order_relaxed);
            hostKnowsValue.store (true, std::memory_order_release);
        }

        double toPlain (float normalised) const noexcept;
        float toNormalised (double plain) const noexcept;
    };

    const Entry* find (clap_id id) const noexcept;
    Entry* find (clap_id id, void* cookie) noexcept;

    std::unique_ptr<Entry[]> entries;
    size_t numEntries = 0;
    std::vector<std::pair<clap_id, int>> idToIndex; // sorted by id
    std::atomic<bool> anythingNoted { false };
};
