#pragma once

/*  One-pole smoother whose time constant in seconds does not depend on the sample rate.

    `base` is the coefficient at 44.1 kHz, i.e. the time constant in samples at 44.1 kHz
    (4000 is about 91 ms). Each step does  y := (y * a + x) * b  with a = base * sr / 44100 and
    b = 1 / (a + 1). A base of 0 passes the input straight through.

        ParameterSmoother s { 4000.0f, 48000.0f };
        float y = s.process (target);     // once per sample
        s.setSampleRate (96000.0f);       // re-rates and restarts from 0

    Per-sample use allocates nothing; the fields are public in the order base, a, b, sampleRate, y
    so an owner can restart the glide (`y = 0`) or read the state without a call.
*/
struct ParameterSmoother
{
    // 1/44100 as the float the whole engine scales reference lengths with.
    static constexpr float kInverseReferenceRate = 2.2675737e-5f;

    ParameterSmoother() = default;

    ParameterSmoother (float baseSamplesAt44k, float sampleRateHz) noexcept : base (baseSamplesAt44k)
    {
        setSampleRate (sampleRateHz);
    }

    /** Recomputes a and b for the rate and restarts the glide from 0. */
    void setSampleRate (float sampleRateHz) noexcept
    {
        sampleRate = sampleRateHz;
        a = base * sampleRateHz * kInverseReferenceRate;
        b = 1.0f / (a + 1.0f);
        y = 0.0f;
    }

    /** Changes the time constant (in samples at 44.1 kHz) and re-rates at the current rate. */
    void setBase (float baseSamplesAt44k) noexcept
    {
        base = baseSamplesAt44k;
        setSampleRate (sampleRate);
    }

    float process (float x) noexcept
    {
        y = (y * a + x) * b;
        return y;
    }

    float getCurrentValue() const noexcept { return y; }
    void setCurrentValue (float value) noexcept { y = value; }

    float base = 0.0f;
    float a = 0.0f;
    float b = 1.0f;
    float sampleRate = 44100.0f;
    float y = 0.0f;
};
