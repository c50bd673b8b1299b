#pragma once

#include <clap/events.h>

#include <juce_audio_basics/juce_audio_basics.h>

// The processor's view of the host transport. CLAP hands the transport over with each block (and
// sometimes again mid-block as an event); the wrapper splits blocks at parameter and transport
// events, so the play head also answers for a sub-block that starts later than the transport's
// sample, by running the musical and the seconds position forward over the gap.
class OrvClapPlayHead final : public juce::AudioPlayHead
{
public:
    void setSampleRate (double newSampleRate) noexcept;

    // The transport at sample 0 of a block; null when the host runs free of a timeline.
    void setBlockTransport (const clap_event_transport_t* transport) noexcept;

    // A transport event inside the block, valid from the given sample on.
    void setTransportAt (const clap_event_transport_t& transport, uint32_t sampleOffset) noexcept;

    // The sub-block about to be processed starts at this sample of the host block.
    void setSubBlockStart (uint32_t sampleOffset) noexcept { subBlockStart = sampleOffset; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate = 44100.0;
    bool hasTransport = false;
    clap_event_transport_t transport {};
    uint32_t transportStart = 0;
    uint32_t subBlockStart = 0;
};
