#include "unit/core/ProcessorTestHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <thread>

using namespace orv::test;

namespace
{
// A transport whose tempo the test moves while the audio thread reads it.
class MovingTempo : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm ((double) bpm.load());
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (0.0);
        return info;
    }

    std::atomic<float> bpm { 120.0f };
};

// Note values with their length in seconds at one beat per minute: the grain sync knob's value and
// the delay knob's value (squared, it picks note n = floor (23 d + 0.5)) that choose them.
struct Note
{
    float grainSyncValue;
    float delayValue;
    float factor;
};

constexpr Note kNotes[] = {
    { 15.0f / 23.0f, 0.8337f, 60.0f },  // 1/4
    { 12.0f / 23.0f, 0.7518f, 30.0f },  // 1/8
    { 18.0f / 23.0f, 0.9089f, 120.0f }, // 1/2
    { 9.0f / 23.0f, 0.6594f, 15.0f },   // 1/16
};
constexpr float kTempos[] = { 60.0f, 90.0f, 120.0f, 150.0f, 174.0f, 97.0f, 133.0f };

bool near (float a, float b) { return std::abs (a - b) <= 1.0e-5f * std::max (std::abs (a), std::abs (b)); }
} // namespace

// In every round the audio thread brings a new tempo while the message thread picks new note values
// for the grain sync and the synced pre-delay. Whichever thread changed last, once the audio thread
// has run its next block the derived values are those of the round's tempo and notes.
TEST (TempoDerivedValues, FollowTheLastTempoAndNoteWhicheverThreadChangedLast)
{
    ScopedTempHome home;
    OrvCore core;
    constexpr float rate = 48000.0f;
    constexpr int block = 64;
    configure (core, rate, block);
    core.prepareToPlay (rate, block);
    setParameter (core, "delaysync", 1.0f);
    MovingTempo playHead;
    core.setPlayHead (&playHead);

    constexpr int rounds = 2000;
    std::barrier sync (2);

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (4, block);
        for (int i = 0; i < rounds; ++i)
        {
            sync.arrive_and_wait();
            playHead.bpm = kTempos[(size_t) i % std::size (kTempos)];
            processSilentBlock (core, buffer);
            sync.arrive_and_wait();
            processSilentBlock (core, buffer); // the same tempo: nothing new from the play head
            sync.arrive_and_wait();
        }
    });

    auto& engine = core.getEngine();
    const auto& grain = engine.getGrainParameters();
    int wrongRounds = 0;

    for (int i = 0; i < rounds; ++i)
    {
        const auto& note = kNotes[(size_t) i % std::size (kNotes)];
        sync.arrive_and_wait();
        setParameter (core, "grainsynctime", note.grainSyncValue);
        setParameter (core, "delay", note.delayValue);
        sync.arrive_and_wait();
        sync.arrive_and_wait();

        const float bpm = kTempos[(size_t) i % std::size (kTempos)];
        const float samplesPerBeat = rate * 60.0f / bpm;
        const float beatFactor = 60.0f / (4.0f * note.factor);
        const bool right = grain.syncBpm.load() == bpm && near (grain.samplesPerBeat.load(), samplesPerBeat)
                           && near (grain.syncBeatFactor.load(), beatFactor)
                           && near (grain.syncPhaseIncrement.load(), beatFactor * 4.0f / samplesPerBeat)
                           && near (engine.getPreDelaySeconds(), note.factor / bpm);
        if (! right && wrongRounds++ == 0)
            ADD_FAILURE() << "round " << i << ": " << bpm << " bpm, note factor " << note.factor << "; derived "
                          << grain.syncBpm.load() << " bpm, " << grain.samplesPerBeat.load() << " samples a beat, beat factor "
                          << grain.syncBeatFactor.load() << ", pre-delay " << engine.getPreDelaySeconds() << " s";
    }
    audio.join();

    EXPECT_EQ (wrongRounds, 0);
}
