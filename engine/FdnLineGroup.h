#pragma once

#include "engine/FdnSimd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

/*  The four stereo delay lines of one group of the delay-network core, kept in one buffer with
    their write positions, lengths and read states side by side so the core can work on the four
    lines of a group at once (one SSE lane each).

    Each line behaves like a StereoDelayLine of the same length: a circular buffer per channel
    with one write position shared by both channels; right after a write the slot at the write
    position holds the oldest sample (length writes ago). Only the buffer reads are per line;
    index arithmetic, wrapping and the two-tap interpolation run on all four lanes together.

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
        // Each channel of each line starts on its own cache line.
        constexpr int kPad = 16;
        int total = 0;

        for (int i = 0; i < kLines; ++i)
        {
            length[i] = requestedLengths[(size_t) i] >= 4 ? requestedLengths[(size_t) i] : kMinimumLength;
            lengthAsFloat[i] = (float) length[i];
            total += 2 * ((length[i] + kPad - 1) / kPad * kPad);
        }

        storage.assign ((size_t) (total + kPad), 0.0f);

        auto* base = storage.data();
        while ((reinterpret_cast<std::uintptr_t> (base) & 63u) != 0)
            ++base;

        for (int i = 0; i < kLines; ++i)
        {
            const int padded = (length[i] + kPad - 1) / kPad * kPad;
            left[i] = base;
            right[i] = base + padded;
            base += 2 * padded;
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

        const Float4 p = limitToUnit (_mm_sub_ps (broadcast (1.0f), excursion));
        const Float4 q = _mm_sub_ps (_mm_mul_ps (load (lengthAsFloat), p), broadcast (1.0f));
        const Int4 n = _mm_cvttps_epi32 (q);
        const Float4 frac = _mm_sub_ps (q, _mm_cvtepi32_ps (n));

        const Int4 lengths = _mm_load_si128 (reinterpret_cast<const Int4*> (length));
        const Int4 zero = _mm_setzero_si128();

        Int4 index = _mm_sub_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), n);
        index = _mm_add_epi32 (index, _mm_and_si128 (_mm_cmplt_epi32 (index, zero), lengths));
        Int4 previous = _mm_sub_epi32 (index, _mm_set1_epi32 (1));
        previous = _mm_add_epi32 (previous, _mm_and_si128 (_mm_cmplt_epi32 (previous, zero), lengths));

        alignas (16) int newerAt[kLines];
        alignas (16) int olderAt[kLines];
        _mm_store_si128 (reinterpret_cast<Int4*> (newerAt), index);
        _mm_store_si128 (reinterpret_cast<Int4*> (olderAt), previous);

        float* const* lines = Right ? right : left;
        const Float4 older = _mm_setr_ps (lines[0][olderAt[0]], lines[1][olderAt[1]], lines[2][olderAt[2]], lines[3][olderAt[3]]);
        const Float4 newer = _mm_setr_ps (lines[0][newerAt[0]], lines[1][newerAt[1]], lines[2][newerAt[2]], lines[3][newerAt[3]]);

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
        alignas (16) float xl[kLines], xr[kLines];
        _mm_store_ps (xl, l);
        _mm_store_ps (xr, r);

        for (int i = 0; i < kLines; ++i)
        {
            left[i][writeIndex[i]] = xl[i];
            right[i][writeIndex[i]] = xr[i];
        }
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

    /** The samples at the write positions: right after a write, the oldest ones. */
    void readAtWrite (Float4& l, Float4& r) const noexcept
    {
        l = _mm_setr_ps (left[0][writeIndex[0]], left[1][writeIndex[1]], left[2][writeIndex[2]], left[3][writeIndex[3]]);
        r = _mm_setr_ps (right[0][writeIndex[0]], right[1][writeIndex[1]], right[2][writeIndex[2]], right[3][writeIndex[3]]);
    }

private:
    alignas (16) int length[kLines] {};
    alignas (16) int writeIndex[kLines] {};
    alignas (16) float lengthAsFloat[kLines] {};
    alignas (16) float stateLeft[kLines] {};
    alignas (16) float stateRight[kLines] {};
    alignas (16) float loopStateLeft[kLines] {};
    alignas (16) float loopStateRight[kLines] {};
    float* left[kLines] {};
    float* right[kLines] {};
    std::vector<float> storage;
};
