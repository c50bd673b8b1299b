#pragma once

#include "engine/IOrvGrainWindow.h"
#include "engine/OrvGrainWindowHann.h"
#include "engine/OrvGrainWindowLinear.h"
#include "engine/OrvGrainWindowLinearSawLeft.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/*  The thirteen grain envelopes behind one knob: six trapezoids with growing fades, six ramps with
    the peak moving right, and a Hann curve. `selectWindow` picks and shapes one for a grain and
    restarts the walk; `nextGain` then steps through it one output sample at a time.

    The editor's window knob builds its own bank and draws with the same selection and walk, so
    what it shows is exactly what the voices apply.
*/
class GrainWindowBank
{
public:
    static constexpr int kNumWindows = 13;
    static constexpr int kNumPerShape = 6;
    static constexpr int kHannIndex = 12;

    GrainWindowBank() noexcept;

    GrainWindowBank (const GrainWindowBank&) = delete;
    GrainWindowBank& operator= (const GrainWindowBank&) = delete;

    /** Chooses the window for `amount` (0..1, clamped) and shapes it for a grain of `length`
        samples; the walk restarts at index 0. Allocation-free. */
    void selectWindow (float amount, std::int32_t length) noexcept;

    /** Gain for the grain's next output sample: the values at indices 1 .. length - 1, then 0. */
    float nextGain() noexcept
    {
        if (! finished && position < windowLength - 1)
        {
            ++position;
            return valueOfSelected (position);
        }

        finished = true;
        return 0.0f;
    }

    /** The next `count` values nextGain would give, one after the other, into `gains`. Returns
        how many of those calls found the walk unfinished (the last may be the one that finishes
        it and gives 0): the samples a voice collects. */
    std::int32_t nextGains (float* gains, std::int32_t count) noexcept
    {
        // The shape is picked once for the run, so each walk is a plain loop over indices.
        return withSelected ([this, gains, count] (const auto& shape) { return walk (shape, gains, count); });
    }

    /** Ends the current walk: nextGain gives 0 until the next selectWindow. */
    void stop() noexcept { finished = true; }

    /** Releases the selectable list; the bank gives no window afterwards. */
    void clear() noexcept;

    bool isFinished() const noexcept { return finished; }
    std::int32_t getPosition() const noexcept { return position; }
    std::int32_t getWindowLength() const noexcept { return windowLength; }
    float getAmount() const noexcept { return amount; }
    int getWindowIndex() const noexcept { return windowIndex; }
    float getFadeFactor (int index) const noexcept { return fadeFactors[(size_t) index]; }

    /** Entry `index` (0..12) of the selectable list, or nullptr after clear(). */
    const IOrvGrainWindow* getWindow (int index) const noexcept { return windows[(size_t) index]; }

    /** The selected window's value at an index, as nextGain would give it. */
    float getSelectedValue (std::int32_t index) const noexcept { return valueOfSelected (index); }

private:
    template <typename Window>
    std::int32_t walk (const Window& shape, float* gains, std::int32_t count) noexcept
    {
        if (finished)
        {
            std::fill (gains, gains + count, 0.0f);
            return 0;
        }

        const std::int32_t steps = std::clamp (windowLength - 1 - position, 0, count);

        if constexpr (requires { shape.getValues (position, gains, steps); })
        {
            shape.getValues (position + 1, gains, steps);
        }
        else
        {
            for (std::int32_t i = 0; i < steps; ++i)
                gains[i] = shape.getValue (position + 1 + i);
        }

        position += steps;

        if (steps == count)
            return count;

        finished = true;
        std::fill (gains + steps, gains + count, 0.0f);
        return steps + 1;
    }

    // Entries 0..5 are the trapezoids, 6..11 the ramps, 12 the Hann curve; dispatching on the
    // index reaches the final classes directly instead of through the interface.
    template <typename Use>
    std::invoke_result_t<Use, const OrvGrainWindowHann&> withSelected (Use&& use) const noexcept
    {
        if (windowIndex < kNumPerShape)
            return use (linearWindows[(size_t) windowIndex]);

        if (windowIndex < kHannIndex)
            return use (sawWindows[(size_t) (windowIndex - kNumPerShape)]);

        return use (hannWindow);
    }

    float valueOfSelected (std::int32_t index) const noexcept
    {
        return withSelected ([index] (const auto& shape) { return shape.getValue (index); });
    }

    std::array<OrvGrainWindowLinearSawLeft, kNumPerShape> sawWindows {};
    std::array<OrvGrainWindowLinear, kNumPerShape> linearWindows {};
    OrvGrainWindowHann hannWindow {};
    std::array<IOrvGrainWindow*, kNumWindows> windows {};
    std::int32_t position = 0;
    std::int32_t windowLength = 0;
    bool finished = true;
    float amount = 0.0f;
    int windowIndex = 0;
    std::array<float, kNumWindows> fadeFactors { 0.02f, 0.125f, 0.25f, 0.5f, 0.75f, 0.98f,
                                                 0.02f, 0.125f, 0.25f, 0.5f, 0.75f, 0.98f,
                                                 0.0f };
};
