#pragma once

#include <clap/events.h>

#include <cmath>
#include <cstdint>

// A host's timeline at the first sample of a block, in the units a host keeps it.
struct ClapTimeline
{
    double tempoBpm = 120.0;
    double beats = 0.0;        // quarter notes from the song's start
    double seconds = 0.0;
    double barStartBeats = 0.0;
    int64_t barNumber = 0;
    uint16_t numerator = 4, denominator = 4;
    bool playing = true;
};

// The transport event a host hands to process(): CLAP keeps positions in fixed point, so they are
// rounded to the nearest step of CLAP_BEATTIME_FACTOR and CLAP_SECTIME_FACTOR.
inline clap_event_transport_t makeClapTransport (const ClapTimeline& timeline) noexcept
{
    clap_event_transport_t t {};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (timeline.playing ? (uint32_t) CLAP_TRANSPORT_IS_PLAYING : 0u);
    t.song_pos_beats = (clap_beattime) std::llround (timeline.beats * (double) CLAP_BEATTIME_FACTOR);
    t.song_pos_seconds = (clap_sectime) std::llround (timeline.seconds * (double) CLAP_SECTIME_FACTOR);
    t.tempo = timeline.tempoBpm;
    t.bar_start = (clap_beattime) std::llround (timeline.barStartBeats * (double) CLAP_BEATTIME_FACTOR);
    t.bar_number = (int32_t) timeline.barNumber;
    t.tsig_num = timeline.numerator;
    t.tsig_denom = timeline.denominator;
    return t;
}
