#pragma once

/*  Glides one band parameter toward its target: a one-pole step (time constant `baseTime` samples at
    44.1 kHz) plus a constant step, so the glide ends in finite time instead of creeping. A step is
    only taken while the value differs from the target or after a restart.
*/
struct EqParameterSmoother
{
    static constexpr float kBaseTimeSamples = 1000.0f;
    static constexpr float kInverseReferenceRate = 2.2675737e-5f;

    explicit EqParameterSmoother (float constantStep) noexcept : step (constantStep) {}

    bool needsStep (float target) const noexcept { return restart || target != current; }

    void stepToward (float target) noexcept
    {
        restart = false;
        float y = (current * time + target) * coefficient + (target <= current ? -step : step);

        if ((current < target && y >= target) || (current >= target && y < target))
            y = target;

        current = y;
    }

    // stepToward's new value for a glide heading down (target <= current) or up (target above
    // current) once past its restart: the same arithmetic without the choices that hang on the
    // direction, for a caller that knows it.
    float stepDown (float target) const noexcept
    {
        const float y = (current * time + target) * coefficient - step;
        return y < target ? target : y;
    }

    float stepUp (float target) const noexcept
    {
        const float y = (current * time + target) * coefficient + step;
        return y >= target ? target : y;
    }

    // Returns whether a step was taken.
    bool advance (float target) noexcept
    {
        if (! needsStep (target))
            return false;

        stepToward (target);
        return true;
    }

    void restartFrom (float value) noexcept
    {
        current = value;
        restart = true;
    }

    // Re-rates the glide and restarts it from 0.
    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        current = 0.0f;
        time = baseTime * rate * kInverseReferenceRate;
        coefficient = 1.0f / (time + 1.0f);
        restart = true;
    }

    float baseTime = kBaseTimeSamples;
    float time = kBaseTimeSamples;
    float step;
    float coefficient = 1.0f / (kBaseTimeSamples + 1.0f);
    float sampleRate = 44100.0f;
    float current = 0.0f;
    bool restart = true;
};
