#pragma once

#include <algorithm>
#include <cstdint>

/*  The layout of one run of a raised grain (a ratio above 1, so at most one output per input),
    made one input at a time: where each output reads (the first of its five inputs, and the read
    position) and the voice's write index after each input.

    A step hangs on nothing but the step before it: a short chain of its own (compare, select,
    subtract) and no audio at all. That is why it is a separate object: the anti-alias filter,
    whose sections' chain leaves most of the processor idle, takes a step of the next run's layout
    with each sample it filters, and the layout costs next to nothing there.

        RaisedRunPlanner plan;          // pointers, ratio, position, count, gainsLeft, writes set
        filter.processSpan (in, out, n, plan); // some steps in the filter's shadow
        plan.finish();                  // the rest, if any
*/
struct RaisedRunPlanner
{
    std::int32_t* readStarts = nullptr; // per output
    float* positions = nullptr;         // per output
    std::int32_t* frontier = nullptr;   // per input; none where nothing plays yet (a head start)

    float ratio = 2.0f;
    float position = 0.0f;   // the resampler's read position; after the run, where it ends
    int count = 0;           // inputs on offer
    int gainsLeft = 0;       // window gains before the call that ends the walk
    std::int32_t startWrite = 0;
    std::int32_t bufferSize = 0;

    int taken = 0;           // inputs laid out so far
    int outputs = 0;         // the outputs they make
    bool endsWindow = false; // the last input taken makes the output that ends the walk

    bool isDone() const noexcept { return endsWindow || taken >= count; }

    void step() noexcept
    {
        if (isDone())
            return;

        // As the resampler's write: an output while the read position is at most one sample
        // ahead. A branch on it costs little: the outputs fall in a pattern that repeats with the
        // ratio, which the predictor learns, and spares the chain a select.
        const bool makes = position <= 1.0f;
        readStarts[outputs] = taken + 1;
        positions[outputs] = position;
        outputs += makes ? 1 : 0;
        position = makes ? position + ratio : position;
        position -= 1.0f;
        if (frontier != nullptr)
            frontier[taken] = writeIndexAfter (startWrite, outputs, bufferSize);
        ++taken;
        endsWindow = outputs > gainsLeft;
    }

    /** The voice's write index once `outputs` outputs are stored from `startWrite` on, as far as
        its buffer reaches. */
    static std::int32_t writeIndexAfter (std::int32_t startWrite, int outputs, std::int32_t bufferSize) noexcept
    {
        return std::max (startWrite, std::min (startWrite + outputs, bufferSize));
    }

    void finish() noexcept
    {
        while (! isDone())
            step();
    }
};

/** Shadow work for a filter span that has none. */
struct NoShadowWork
{
    void step() noexcept {}
};
