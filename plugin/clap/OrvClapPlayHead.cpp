/*
 * Turns the CLAP transport held for the current host block into JUCE's PositionInfo for the
 * processor. setBlockTransport() stores the block's transport and resets both offsets,
 * setTransportAt() replaces it from a mid-block sample, and setSubBlockStart() says where the next
 * processed piece begins. getPosition() then moves the musical and seconds positions forward from
 * the transport's sample to that sub-block's start, following any tempo ramp.
 */
#include "plugin/clap/OrvClapPlayHead.h"

#include <cmath>

namespace
{
// CLAP beat and second times are fixed-point integers; dividing by the factor gives a plain
// double.
double beatsFrom (clap_beattime t) noexcept { return (double) t / (double) CLAP_BEATTIME_FACTOR; }
double secondsFrom (clap_sectime t) noexcept { return (double) t / (double) CLAP_SECTIME_FACTOR; }
} // namespace

void OrvClapPlayHead::setSampleRate (double newSampleRate) noexcept
{
    // A non-positive rate is ignored, so the previous rate stays and getPosition() never divides
    // by zero.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

void OrvClapPlayHead::setBlockTransport (const clap_event_transport_t* newTransport) noexcept
{
    // A null transport makes getPosition() return an empty optional; the stored copy stays but
    // goes unused.
    hasTransport = newTransport != nullptr;

    if (hasTransport)
        transport = *newTransport;

    // Offsets from a previous block's mid-block event must not carry over, or the new block would
    // be extrapolated from a stale sample.
    transportStart = 0;
    subBlockStart = 0;
}

void OrvClapPlayHead::setTransportAt (const clap_event_transport_t& newTransport, uint32_t sampleOffset) noexcept
{
    hasTransport = true;
    transport = newTransport;
    transportStart = sampleOffset;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OrvClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};

    const auto flags = transport.flags;
    const bool playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const bool looping = (flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0;
    const bool hasTimeSignature = (flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0;

    // A stopped transport stays where it is, however far into the block we are.
    const double elapsedSamples = playing && subBlockStart > transportStart ? (double) (subBlockStart - transportStart) : 0.0;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping (looping);

    double elapsedBeats = 0.0;

    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
    {
        // The host ramps the tempo linearly by tempo_inc per sample until its next transport.
        const double tempoIncrement = transport.tempo_inc;
        // Integrates the linear tempo ramp over the gap, e.g. 120 BPM, no increment, 24000 samples
        // at 48 kHz gives 1 beat.
        elapsedBeats = (transport.tempo * elapsedSamples + 0.5 * tempoIncrement * elapsedSamples * elapsedSamples)
                       / (60.0 * sampleRate);
        info.setBpm (transport.tempo + tempoIncrement * elapsedSamples);
    }

    if (hasTimeSignature)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { (int) transport.tsig_num, (int) transport.tsig_denom });

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const double ppq = beatsFrom (transport.song_pos_beats) + elapsedBeats;
        double barStart = beatsFrom (transport.bar_start);
        int64_t barNumber = transport.bar_number;

        if (hasTimeSignature && transport.tsig_num > 0 && transport.tsig_denom > 0 && elapsedBeats > 0.0)
        {
            // Bar length in quarter notes: 6/8 gives 4 * 6 / 8 = 3.
            const double barLength = 4.0 * transport.tsig_num / transport.tsig_denom;
            // E.g. ppq 9.5, bar start 4, length 4: floor(1.375) = 1, so the bar starts at 8 and
            // the count rises by one.
            const double barsCrossed = std::floor ((ppq - barStart) / barLength);

            if (barsCrossed > 0.0)
            {
                barStart += barsCrossed * barLength;
                barNumber += (int64_t) barsCrossed;
            }
        }

        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (barStart);
        info.setBarCount (barNumber);

        // Loop points are reported only when the host also sends a beats timeline.
        if (looping)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { beatsFrom (transport.loop_start_beats),
                                                                   beatsFrom (transport.loop_end_beats) });
    }

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const double seconds = secondsFrom (transport.song_pos_seconds) + elapsedSamples / sampleRate;
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((int64_t) std::llround (seconds * sampleRate));
    }

    return info;
}
