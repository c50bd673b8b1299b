/*
 * Drives OrvClapPlayHead the way a CLAP wrapper would: the block's transport is set after the
 * sample rate, then the offset of the sub-block being processed, and getPosition() is read to
 * check that beats, seconds, samples and bars move forward from the block start by the elapsed
 * time at the transport's tempo. Each helper transport runs at 120 bpm in 4/4 unless a test edits
 * it, so half a second, 24000 samples at 48 kHz, is exactly one beat.
 */
#include "plugin/clap/OrvClapPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kSampleRate = 48000.0;

// CLAP positions are fixed-point integers, so each value is scaled by the matching factor and
// rounded to the nearest unit.
clap_beattime beats (double b) { return (clap_beattime) std::llround (b * (double) CLAP_BEATTIME_FACTOR); }
clap_sectime seconds (double s) { return (clap_sectime) std::llround (s * (double) CLAP_SECTIME_FACTOR); }

clap_event_transport_t transportAt (double beatPosition, double secondPosition, bool playing)
{
    clap_event_transport_t t {};
    // Header time 0 places the event at the block's first sample.
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
    t.song_pos_beats = beats (beatPosition);
    t.song_pos_seconds = seconds (secondPosition);
    t.tempo = 120.0;
    // The bar fields agree with the position in 4/4: for 10.5 beats, floor(10.5 / 4) = 2, so the
    // bar starts at beat 8 and is bar 2.
    t.bar_start = beats (std::floor (beatPosition / 4.0) * 4.0);
    t.bar_number = (int32_t) std::floor (beatPosition / 4.0);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

OrvClapPlayHead playHeadAt (const clap_event_transport_t& t, uint32_t subBlockStart)
{
    OrvClapPlayHead head;
    // The sample rate is needed to turn a sub-block's sample offset into seconds and beats.
    head.setSampleRate (kSampleRate);
    head.setBlockTransport (&t);
    head.setSubBlockStart (subBlockStart);
    return head;
}
} // namespace

TEST (OrvClapPlayHead, FreeRunningHostHasNoPosition)
{
    OrvClapPlayHead head;
    // No transport from the host yields no position at all, not one at zero.
    head.setBlockTransport (nullptr);
    EXPECT_FALSE (head.getPosition().hasValue());
}

TEST (OrvClapPlayHead, ReportsTheTransportAtTheStartOfTheBlock)
{
    const auto t = transportAt (10.5, 5.25, true);
    const auto position = playHeadAt (t, 0).getPosition();
    ASSERT_TRUE (position.hasValue());

    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_DOUBLE_EQ (*position->getBpm(), 120.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 10.5);
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 8.0);
    EXPECT_EQ (*position->getBarCount(), 2);
    EXPECT_DOUBLE_EQ (*position->getTimeInSeconds(), 5.25);
    // 5.25 s at 48000 Hz is 252000 samples.
    EXPECT_EQ (*position->getTimeInSamples(), 252000);
}

TEST (OrvClapPlayHead, ALaterSubBlockOfARunningTransportIsFurtherOn)
{
    // Half a second at 120 bpm is one beat, which here crosses into the next bar.
    const auto t = transportAt (3.5, 1.75, true);
    const auto position = playHeadAt (t, 24000).getPosition();
    ASSERT_TRUE (position.hasValue());

    EXPECT_NEAR (*position->getPpqPosition(), 4.5, 1.0e-12);
    EXPECT_NEAR (*position->getPpqPositionOfLastBarStart(), 4.0, 1.0e-12);
    // The transport said bar 0, but the play head reports 1, recomputed from the advanced
    // position: floor(4.5 / 4) = 1.
    EXPECT_EQ (*position->getBarCount(), 1);
    EXPECT_NEAR (*position->getTimeInSeconds(), 2.25, 1.0e-12);
    // 2.25 s at 48000 Hz is 108000 samples.
    EXPECT_EQ (*position->getTimeInSamples(), 108000);
}

TEST (OrvClapPlayHead, AStoppedTransportStaysPut)
{
    const auto t = transportAt (8.0, 4.0, false);
    // 30000 samples into the block, a stopped transport still reports the block-start position.
    const auto position = playHeadAt (t, 30000).getPosition();
    ASSERT_TRUE (position.hasValue());

    EXPECT_FALSE (position->getIsPlaying());
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 8.0);
    EXPECT_DOUBLE_EQ (*position->getTimeInSeconds(), 4.0);
}

TEST (OrvClapPlayHead, FollowsATempoRamp)
{
    // 60 bpm more every second: after one second the tempo is 180 and the beats covered are the
    // ramp's mean tempo, 150 bpm, times one second: 2.5 beats.
    auto t = transportAt (0.0, 0.0, true);
    // CLAP's tempo_inc is the change per sample, so this adds 60 bpm over 48000 samples.
    t.tempo_inc = 60.0 / kSampleRate;
    const auto position = playHeadAt (t, 48000).getPosition();
    ASSERT_TRUE (position.hasValue());

    EXPECT_NEAR (*position->getBpm(), 180.0, 1.0e-9);
    EXPECT_NEAR (*position->getPpqPosition(), 2.5, 1.0e-9);
}

TEST (OrvClapPlayHead, ATransportEventTakesOverFromItsSample)
{
    const auto blockStart = transportAt (0.0, 0.0, true);
    auto jump = transportAt (16.0, 8.0, true);
    jump.header.time = 100;

    OrvClapPlayHead head;
    head.setSampleRate (kSampleRate);
    head.setBlockTransport (&blockStart);
    // The event's header time and the sample passed here are both 100; with the sub-block starting
    // there, no time has elapsed and the jump's 16 beats come back unchanged.
    head.setTransportAt (jump, 100);
    head.setSubBlockStart (100);

    const auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 16.0);

    // The next block starts over from its own transport.
    head.setBlockTransport (&blockStart);
    // This expects setBlockTransport to drop both the event and the sub-block offset of 100, since
    // 100 samples at 120 bpm would otherwise add about 0.0042 beats.
    EXPECT_DOUBLE_EQ (*head.getPosition()->getPpqPosition(), 0.0);
}

TEST (OrvClapPlayHead, PassesLoopAndTimeSignature)
{
    auto t = transportAt (2.0, 1.0, true);
    // Loop and recording are flags that no other helper transport sets.
    t.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE | CLAP_TRANSPORT_IS_RECORDING;
    t.loop_start_beats = beats (1.0);
    t.loop_end_beats = beats (9.0);
    t.tsig_num = 6;
    t.tsig_denom = 8;
    const auto position = playHeadAt (t, 0).getPosition();
    ASSERT_TRUE (position.hasValue());

    EXPECT_TRUE (position->getIsLooping());
    EXPECT_TRUE (position->getIsRecording());
    EXPECT_DOUBLE_EQ (position->getLoopPoints()->ppqStart, 1.0);
    EXPECT_DOUBLE_EQ (position->getLoopPoints()->ppqEnd, 9.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 6);
    EXPECT_EQ (position->getTimeSignature()->denominator, 8);
}
