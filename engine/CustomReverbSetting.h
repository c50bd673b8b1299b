#pragma once

#include <juce_core/juce_core.h>

/*  One delay-network setting: a name and 48 floats.

        delay[24]    lengths of the stage-line groups A1, A2, A3, B1, B2, B3 (four each), in samples
                     at the 44.1 kHz reference rate
        input[8]     gains with which the input enters stage A1 (0..3) and stage B1 (4..7)
        output1[8]   output gains of the stage-1 lines: A1 (0..3), B1 (4..7)
        output2[8]   output gains of the other taps: A3 lines 0,1 / A2 lines 2,3 / B3 lines 0,1 /
                     B2 lines 2,3

    The 48 values are also addressable in that order through value (index), which is how the
    state document and the setting editor walk them.

    A setting from outside (preset, host state, setting file, editor) goes through sanitise()
    before a core uses it: a huge or non-finite delay would otherwise turn into an undefined
    float-to-int conversion and a giant allocation on the audio thread.
*/
struct CustomReverbSetting
{
    static constexpr int kDelayCount = 24;
    static constexpr int kGainCount = 8;
    static constexpr int kValueCount = kDelayCount + 3 * kGainCount;

    // The editor's delay range at the 44.1 kHz reference.
    static constexpr float kMinDelaySamples = 3.0f;
    static constexpr float kMaxDelaySamples = 4000.0f;
    static constexpr float kMinGain = -1.0f;
    static constexpr float kMaxGain = 1.0f;

    /** The setting a core starts with, named "Default". */
    static const CustomReverbSetting& getDefault();

    float& value (int index) noexcept;
    float value (int index) const noexcept;

    /** Clamps delays to 3..4000 and gains to -1..1; a non-finite value takes the default's value.
        Returns true when anything changed. */
    bool sanitise() noexcept;

    /** A copy of this setting after sanitise(). */
    CustomReverbSetting sanitised() const;

    bool operator== (const CustomReverbSetting& other) const noexcept;
    bool operator!= (const CustomReverbSetting& other) const noexcept { return ! operator== (other); }

    juce::String name;
    float delay[kDelayCount] {};
    float input[kGainCount] {};
    float output1[kGainCount] {};
    float output2[kGainCount] {};
};
