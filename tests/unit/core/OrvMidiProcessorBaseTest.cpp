/*
 * Tests the queues that carry parameter and program changes from any thread to the message thread,
 * and the timer that drains them. The fixture puts a real core's parameter model behind a look-up
 * that records each id it is asked for. It also listens to the "wet" parameter, so every value
 * that parameter takes is recorded, while a handler records the programs it is given. Most tests
 * call drainQueues directly. The ticking test lets the message loop drive the timer instead, and
 * the last test checks the queue type alone, with one producer thread and one consumer.
 */
#include "ProcessorTestHelpers.h"
#include "core/OrvMidiProcessorBase.h"
#include "core/SingleProducerQueue.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace orv::test;

// The queues that the 20 ms timer drains on the message thread. One call of drainQueues is the
// work of one tick.
namespace
{
// Looks parameters up in a real parameter model and counts the look-ups.
class CountingLookup : public ITreeStateWrapper
{
public:
    // Holds a reference, so the parameter model must outlive the look-up. In the fixture it is the
    // core's, which is built first.
    explicit CountingLookup (Params& p) : params (p) {}

    juce::RangedAudioParameter* getParameter (const juce::String& id) override
    {
        // The id is recorded before the model is asked, so ids that the model does not know are
        // counted too.
        lookups.push_back (id);
        return params.getParameter (id);
    }

    std::vector<juce::String> lookups;

private:
    Params& params;
};

class RecordingHandler : public IProgramChangeHandler
{
public:
    // The optional callback runs after the program is recorded, so a test can see other state at
    // the moment of the hand-over.
    explicit RecordingHandler (std::function<void()> onCall = {}) : whenCalled (std::move (onCall)) {}

    void programChanged (int program) override
    {
        programs.push_back (program);
        if (whenCalled)
            whenCalled();
    }

    std::vector<int> programs;

private:
    std::function<void()> whenCalled;
};

class ValueRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

// Members are built in declaration order: the core, then the look-up over its parameters, then the
// queues over the look-up. Each one refers only to what already exists.
struct OrvMidiProcessorBaseTest : ::testing::Test
{
    OrvCore core;
    CountingLookup lookup { core.getParams() };
    OrvMidiProcessorBase queues { lookup };
    juce::RangedAudioParameter& wet = *core.getParams().getParameter ("wet");
    ValueRecorder wetValues;

    // With the listener on for the whole test body, wetValues.values holds every value the wet
    // parameter took, in order.
    void SetUp() override { wet.addListener (&wetValues); }
    void TearDown() override { wet.removeListener (&wetValues); }
};
} // namespace

TEST_F (OrvMidiProcessorBaseTest, NothingQueuedDoesNothing)
{
    RecordingHandler handler;
    queues.setProgramChangeHandler (&handler);
    const float before = wet.getValue();

    for (int tick = 0; tick < 3; ++tick)
        queues.drainQueues();

    EXPECT_TRUE (lookup.lookups.empty());
    EXPECT_TRUE (handler.programs.empty());
    EXPECT_TRUE (wetValues.values.empty());
    EXPECT_EQ (wet.getValue(), before);
}

TEST_F (OrvMidiProcessorBaseTest, TwoChangesOfOneParameterApplyInOrderAndTheSecondWins)
{
    queues.queueParameterChange ("wet", 0.3f);
    queues.queueParameterChange ("wet", 0.7f);
    queues.drainQueues();

    EXPECT_EQ (wetValues.values, (std::vector<float> { 0.3f, 0.7f }));
    // The parameter keeps the last value, 0.7. For that value the engine's wet target checked next
    // is (20^0.7 − 1) / 19, about (8.14 − 1) / 19 ≈ 0.376.
    EXPECT_FLOAT_EQ (wet.getValue(), 0.7f);
    // The engine heard it too: the wet gain follows the last value.
    EXPECT_NEAR (core.getEngine().values.wetTarget.load(), (std::pow (20.0, 0.7) - 1.0) / 19.0, 1e-5);

    // Drained: the next tick finds nothing.
    lookup.lookups.clear();
    // The first drain emptied the queue, so this one makes no look-up at all.
    queues.drainQueues();
    EXPECT_TRUE (lookup.lookups.empty());
}

TEST_F (OrvMidiProcessorBaseTest, ParameterChangesComeBeforeProgramChangesWithinATick)
{
    float wetSeenByHandler = -1.0f;
    RecordingHandler handler ([&] { wetSeenByHandler = wet.getValue(); });
    queues.setProgramChangeHandler (&handler);

    // The program change is queued first, yet the handler already sees 0.9. Within one drain,
    // every parameter change is applied before any program change is handed on.
    queues.queueProgramChange (5);
    queues.queueParameterChange ("wet", 0.9f);
    queues.drainQueues();

    EXPECT_EQ (handler.programs, std::vector<int> { 5 });
    EXPECT_FLOAT_EQ (wetSeenByHandler, 0.9f);
}

TEST_F (OrvMidiProcessorBaseTest, UnknownParameterIsSkippedAndTheRestApplies)
{
    // Unknown and empty ids are still looked up in queue order, but they change nothing. The "wet"
    // change after them applies as usual.
    queues.queueParameterChange ("nosuchparameter", 0.5f);
    queues.queueParameterChange ("", 0.5f);
    queues.queueParameterChange ("wet", 0.4f);
    queues.drainQueues();

    EXPECT_EQ (lookup.lookups, (std::vector<juce::String> { "nosuchparameter", "", "wet" }));
    EXPECT_EQ (wetValues.values, std::vector<float> { 0.4f });
}

TEST_F (OrvMidiProcessorBaseTest, ProgramChangeWithoutHandlerIsSkipped)
{
    // With no handler set, program 3 is dropped, not kept for a later handler: the handler set
    // next receives only 4.
    queues.queueProgramChange (3);
    queues.drainQueues();

    RecordingHandler handler;
    queues.setProgramChangeHandler (&handler);
    queues.queueProgramChange (4);
    queues.drainQueues();
    EXPECT_EQ (handler.programs, std::vector<int> { 4 });
}

namespace
{
class CountingTickListener : public IProcessorTickListener
{
public:
    void processorTicked() override { ++ticks; }
    int ticks = 0;
};
} // namespace

// At rest nothing ticks (a processor left alone, an instance whose editor went); a change queued
// on another thread starts the ticks, which apply it on the message thread and stop again; a
// listener keeps them going until it goes.
TEST_F (OrvMidiProcessorBaseTest, TicksOnlyWhileAChangeWaitsOrAListenerKeepsTime)
{
    // Neither the core's own queues nor the fixture's separate ones tick before anything is queued
    // or listened for.
    EXPECT_FALSE (core.getMidiProcessor().isTicking()) << "the processor's own ticks run at rest";
    EXPECT_FALSE (queues.isTicking());

    // The change is queued on another thread, and that thread is joined before any pumping, so the
    // change is waiting. pumpUntil runs the message loop, whose ticks apply the change and then
    // stop once nothing is left.
    std::thread producer ([&] { queues.queueParameterChange ("wet", 0.6f); });
    producer.join();
    ASSERT_TRUE (pumpUntil ([&] { return ! wetValues.values.empty(); }, 5000)) << "the queued change was never applied";
    EXPECT_EQ (wetValues.values, std::vector<float> { 0.6f });
    EXPECT_TRUE (pumpUntil ([&] { return ! queues.isTicking(); }, 5000)) << "the ticks went on with nothing queued";

    RecordingHandler handler;
    queues.setProgramChangeHandler (&handler);
    std::thread programs ([&] { queues.queueProgramChange (2); });
    programs.join();
    ASSERT_TRUE (pumpUntil ([&] { return ! handler.programs.empty(); }, 5000)) << "the queued program was never handed on";
    EXPECT_TRUE (pumpUntil ([&] { return ! queues.isTicking(); }, 5000));

    CountingTickListener listener;
    // Adding a tick listener turns ticking on at once and keeps it on with an empty queue.
    // Removing the listener stops ticking at once, and 100 ms of pumped messages after that bring
    // no further tick.
    queues.addTickListener (&listener);
    EXPECT_TRUE (queues.isTicking());
    ASSERT_TRUE (pumpUntil ([&] { return listener.ticks >= 5; }, 5000)) << "a listener was not ticked";
    EXPECT_TRUE (queues.isTicking());

    queues.removeTickListener (&listener);
    EXPECT_FALSE (queues.isTicking());
    const auto ticksWhenRemoved = listener.ticks;
    pumpMessages (100);
    EXPECT_EQ (listener.ticks, ticksWhenRemoved);
}

// One producer pushes 0 to 199999 while this thread pops. Each value popped is compared with the
// next one expected, so a doubled or reordered item counts as out of order.
TEST (SingleProducerQueue, DeliversEveryItemOnceInOrderAcrossThreads)
{
    SingleProducerQueue<int> queue;
    EXPECT_TRUE (queue.isEmpty());
    int out = -1;
    EXPECT_FALSE (queue.pop (out));

    constexpr int kItems = 200000;
    std::thread producer ([&] {
        for (int i = 0; i < kItems; ++i)
            queue.push (i);
    });

    int expected = 0, outOfOrder = 0;
    while (expected < kItems)
    {
        if (queue.pop (out))
        {
            outOfOrder += out != expected ? 1 : 0;
            ++expected;
        }
        else
        {
            // When the queue is empty for the moment, the consumer yields so the producer gets
            // time to push.
            std::this_thread::yield();
        }
    }
    producer.join();

    EXPECT_EQ (outOfOrder, 0);
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_FALSE (queue.pop (out));
}
