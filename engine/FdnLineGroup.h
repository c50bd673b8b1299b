#pragma once

#include "engine/FdnSimd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

/*  The four stereo delay lines of one group of the delay-network core, kept in one buffer with
    their write positions, lengths and read states side by side so the core can work on the four
    lines of a group at once (one SSE lane each).

    Each line behaves like a StereoDelayLine of the same length: a circular buffer of stereo slots
    with one write position; right after a write the slot at the write position holds the oldest
    sample (length writes ago). Only the buffer reads are per line; index arithmetic, wrapping and
    the two-tap interpolation run on all four lanes together.

    A slot keeps its left and right sample next to each other, so a write and a read at the write
    position move eight bytes per line in one access, and each line is one stream through memory
    rather than two (the core walks forty lines a sample, more than a prefetcher follows).

    build() allocates; everything else is allocation-free.
*/
class FdnLineGroup
{
public:
    using Float4 = FdnSimd::Float4;
    using Int4 = FdnSimd::Int4;

    static constexpr int kLines = 4;
    static constexpr int kMinimumLength = 3;

    // The two-tap read leaks its recursion state (see the core's notes on loop gain).
    static constexpr float kTapStateLeak = 0.999f;

    FdnLineGroup() { build ({ 0, 0, 0, 0 }); }

    FdnLineGroup (const FdnLineGroup&) = delete;
    FdnLineGroup& operator= (const FdnLineGroup&) = delete;

    /** New silent lines of these lengths (below 4 means the minimum of 3, as for a StereoDelayLine). */
    void build (const std::array<int, kLines>& requestedLengths)
    {
        // Each line starts on its own cache line.
        constexpr int kPad = 16;
        int total = 0;

        for (int i = 0; i < kLines; ++i)
        {
            length[i] = requestedLengths[(size_t) i] >= 4 ? requestedLengths[(size_t) i] : kMinimumLength;
            lastIndex[i] = length[i] - 1;
            lengthAsFloat[i] = (float) length[i];
            total += (2 * (length[i] + 1) + kPad - 1) / kPad * kPad;
        }

        storage.assign ((size_t) (total + kPad), 0.0f);

        auto* base = storage.data();
        while ((reinterpret_cast<std::uintptr_t> (base) & 63u) != 0)
            ++base;

        for (int i = 0; i < kLines; ++i)
        {
            slots[i] = base + 2; // after the mirror slot
            base += (2 * (length[i] + 1) + kPad - 1) / kPad * kPad;
        }

        clear();
    }

    void clear() noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);

        for (int i = 0; i < kLines; ++i)
        {
            writeIndex[i] = 0;
            stateLeft[i] = stateRight[i] = 0.0f;
            loopStateLeft[i] = loopStateRight[i] = 0.0f;
        }
    }

    int getLength (int index) const noexcept { return length[index]; }

    //==============================================================================
    struct Taps
    {
        Float4 output; // leaky form, for the output taps
        Float4 loop;   // exact allpass, for the feedback path
    };

    /** The two-tap allpass reads of the four lines, before this sample's write: a fractional
        delay of length x (1 - excursion) samples per lane. excursion lies in [0, 0.12], so the tap
        position q is at least 0.88 x 3 - 1 > 0 and truncation works like floor. */
    template <bool Right>
    Taps readTwoTap (Float4 excursion) noexcept
    {
        using namespace FdnSimd;

        // With the excursion in [0, 0.12], p lies in [0.88, 1]: no limit needed.
        const Float4 p = _mm_sub_ps (broadcast (1.0f), excursion);
        const Float4 q = _mm_sub_ps (_mm_mul_ps (load (lengthAsFloat), p), broadcast (1.0f));
        const Int4 n = _mm_cvttps_epi32 (q);
        const Float4 frac = _mm_sub_ps (q, _mm_cvtepi32_ps (n));

        const Int4 lengths = _mm_load_si128 (reinterpret_cast<const Int4*> (length));
        const Int4 zero = _mm_setzero_si128();

        Int4 index = _mm_sub_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), n);
        index = _mm_add_epi32 (index, _mm_and_si128 (_mm_cmplt_epi32 (index, zero), lengths));

        alignas (16) int newerAt[kLines];
        _mm_store_si128 (reinterpret_cast<Int4*> (newerAt), index);

        // Slots newer - 1 and newer of a line are one 16-byte load (slot -1 mirrors the last one):
        // older left, older right, newer left, newer right. Two rounds of shuffles keep this
        // channel's pairs and then split them into the older and the newer samples.
        constexpr int kPairs = Right ? _MM_SHUFFLE (3, 1, 3, 1) : _MM_SHUFFLE (2, 0, 2, 0);
        const Float4 lines01 = _mm_shuffle_ps (slotPairBefore (0, newerAt[0]), slotPairBefore (1, newerAt[1]), kPairs);
        const Float4 lines23 = _mm_shuffle_ps (slotPairBefore (2, newerAt[2]), slotPairBefore (3, newerAt[3]), kPairs);
        const Float4 older = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        const Float4 newer = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));

        const Float4 one = broadcast (1.0f);
        const Float4 c = _mm_div_ps (_mm_sub_ps (one, frac), _mm_add_ps (one, frac));

        float* const state = Right ? stateRight : stateLeft;
        float* const loopState = Right ? loopStateRight : loopStateLeft;

        const Float4 y = _mm_add_ps (older, _mm_mul_ps (_mm_sub_ps (newer, load (state)), c));
        _mm_store_ps (state, _mm_mul_ps (broadcast (kTapStateLeak), y));

        const Float4 yLoop = _mm_add_ps (older, _mm_mul_ps (_mm_sub_ps (newer, load (loopState)),
                                                            _mm_mul_ps (broadcast (kTapStateLeak), c)));
        _mm_store_ps (loopState, yLoop);

        return { y, yLoop };
    }

    /** Stores one sample per line and channel at the write positions (no advance). */
    void store (Float4 l, Float4 r) noexcept
    {
        const Float4 lines01 = _mm_unpacklo_ps (l, r); // l0 r0 l1 r1
        const Float4 lines23 = _mm_unpackhi_ps (l, r); // l2 r2 l3 r3
        _mm_storel_pi (slotAtWrite (0), lines01);
        _mm_storeh_pi (slotAtWrite (1), lines01);
        _mm_storel_pi (slotAtWrite (2), lines23);
        _mm_storeh_pi (slotAtWrite (3), lines23);

        const Int4 lastSlot = _mm_cmpeq_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)),
                                               _mm_load_si128 (reinterpret_cast<const Int4*> (lastIndex)));

        if (const int lines = _mm_movemask_ps (_mm_castsi128_ps (lastSlot)); lines != 0) [[unlikely]]
            mirrorLastSlot (lines);
    }

    /** Moves every write position on by one, wrapping at the line's length. */
    void advance() noexcept
    {
        auto* w = reinterpret_cast<Int4*> (writeIndex);
        const Int4 next = _mm_add_epi32 (_mm_load_si128 (w), _mm_set1_epi32 (1));
        const Int4 lengths = _mm_load_si128 (reinterpret_cast<const Int4*> (length));
        _mm_store_si128 (w, _mm_and_si128 (next, _mm_cmplt_epi32 (next, lengths)));
    }

    void write (Float4 l, Float4 r) noexcept
    {
        store (l, r);
        advance();
    }

    /** What readAtWrite will give right after the next write: the samples one past the write
        positions. The next write does not touch them, so they can be read before it. */
    void readOldest (Float4& l, Float4& r) const noexcept
    {
        const Int4 next = _mm_add_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), _mm_set1_epi32 (1));
        const Int4 wrapped = _mm_and_si128 (next, _mm_cmplt_epi32 (next, _mm_load_si128 (reinterpret_cast<const Int4*> (length))));
        alignas (16) int at[kLines];
        _mm_store_si128 (reinterpret_cast<Int4*> (at), wrapped);

        const Float4 lines01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), slot (0, at[0])), slot (1, at[1]));
        const Float4 lines23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), slot (2, at[2])), slot (3, at[3]));
        l = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        r = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));
    }

    /** The samples at the write positions: right after a write, the oldest ones. */
    void readAtWrite (Float4& l, Float4& r) const noexcept
    {
        const Float4 lines01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), slotAtWrite (0)), slotAtWrite (1));
        const Float4 lines23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), slotAtWrite (2)), slotAtWrite (3));
        l = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        r = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));
    }

private:
    Float4 slotPairBefore (int line, int index) const noexcept
    {
        return _mm_loadu_ps (slots[line] + 2 * (index - 1));
    }

    // The slot before the first holds a copy of the last, so the two-tap read never wraps between
    // its two taps.
    [[gnu::noinline]] void mirrorLastSlot (int lines) noexcept
    {
        for (int i = 0; i < kLines; ++i)
        {
            if ((lines & (1 << i)) != 0)
            {
                slots[i][-2] = slots[i][2 * lastIndex[i]];
                slots[i][-1] = slots[i][2 * lastIndex[i] + 1];
            }
        }
    }

    __m64* slot (int line, int index) const noexcept
    {
        return reinterpret_cast<__m64*> (slots[line] + 2 * index);
    }

    __m64* slotAtWrite (int line) const noexcept { return slot (line, writeIndex[line]); }

    alignas (16) int length[kLines] {};
    alignas (16) int writeIndex[kLines] {};
    alignas (16) int lastIndex[kLines] {};
    alignas (16) float lengthAsFloat[kLines] {};
    alignas (16) float stateLeft[kLines] {};
    alignas (16) float stateRight[kLines] {};
    alignas (16) float loopStateLeft[kLines] {};
    alignas (16) float loopStateRight[kLines] {};
    float* slots[kLines] {}; // per line: left, right of slot 0, then of slot 1, ... (slot -1 before it)
    std::vector<float> storage;
};
