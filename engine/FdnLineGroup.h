#pragma once

#include "engine/FdnSimd.h"
#include "engine/FdnSimdWide.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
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

        base = storage.data();
        while ((reinterpret_cast<std::uintptr_t> (base) & 63u) != 0)
            ++base;

        int lineStart = 0;

        for (int i = 0; i < kLines; ++i)
        {
            firstSlotBytes[i] = (lineStart + 2) * (int) sizeof (float); // after the mirror slot
            lineStart += (2 * (length[i] + 1) + kPad - 1) / kPad * kPad;

            // The wide two-tap read's load for slot n starts at slot n - 1, the right lanes' one
            // float further on.
            tapBytes[i] = firstSlotBytes[i] - 2 * (int) sizeof (float);
            tapBytes[kLines + i] = tapBytes[i] + (int) sizeof (float);
        }

        clear();
    }

    void clear() noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);

        std::fill (std::begin (writeIndex), std::end (writeIndex), 0);
        std::fill (std::begin (state), std::end (state), 0.0f);
        std::fill (std::begin (loopState), std::end (loopState), 0.0f);
    }

    int getLength (int index) const noexcept { return length[index]; }

    /** Trades lines, lengths, positions and read states with another group; allocation-free, so
        lines built on another thread can be put in place on the audio thread. */
    void swap (FdnLineGroup& other) noexcept
    {
        std::swap (length, other.length);
        std::swap (writeIndex, other.writeIndex);
        std::swap (lastIndex, other.lastIndex);
        std::swap (lengthAsFloat, other.lengthAsFloat);
        std::swap (state, other.state);
        std::swap (loopState, other.loopState);
        std::swap (firstSlotBytes, other.firstSlotBytes);
        std::swap (tapBytes, other.tapBytes);
        std::swap (base, other.base);
        storage.swap (other.storage);
    }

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

        // Slots newer - 1 and newer of a line are one 16-byte load (slot -1 mirrors the last one):
        // older left, older right, newer left, newer right. Two rounds of shuffles keep this
        // channel's pairs and then split them into the older and the newer samples.
        Offsets at;
        offsetsOf (_mm_sub_epi32 (index, _mm_set1_epi32 (1)), at);
        constexpr int kPairs = Right ? _MM_SHUFFLE (3, 1, 3, 1) : _MM_SHUFFLE (2, 0, 2, 0);
        const Float4 lines01 = _mm_shuffle_ps (_mm_loadu_ps (floatsAt (at[0])), _mm_loadu_ps (floatsAt (at[1])), kPairs);
        const Float4 lines23 = _mm_shuffle_ps (_mm_loadu_ps (floatsAt (at[2])), _mm_loadu_ps (floatsAt (at[3])), kPairs);
        const Float4 older = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        const Float4 newer = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));

        const Float4 one = broadcast (1.0f);
        const Float4 c = _mm_div_ps (_mm_sub_ps (one, frac), _mm_add_ps (one, frac));

        float* const channelState = state + (Right ? kLines : 0);
        float* const channelLoopState = loopState + (Right ? kLines : 0);

        const Float4 y = _mm_add_ps (older, _mm_mul_ps (_mm_sub_ps (newer, load (channelState)), c));
        _mm_store_ps (channelState, _mm_mul_ps (broadcast (kTapStateLeak), y));

        const Float4 yLoop = _mm_add_ps (older, _mm_mul_ps (_mm_sub_ps (newer, load (channelLoopState)),
                                                            _mm_mul_ps (broadcast (kTapStateLeak), c)));
        _mm_store_ps (channelLoopState, yLoop);

        return { y, yLoop };
    }

    /** Stores one sample per line and channel at the write positions, then moves every write
        position on by one, wrapping at the line's length. */
    void write (Float4 l, Float4 r) noexcept
    {
        writePairs (_mm_unpacklo_ps (l, r), _mm_unpackhi_ps (l, r));
    }

    /** What readAtWrite will give right after the next write: the samples one past the write
        positions. The next write does not touch them, so they can be read before it. */
    void readOldest (Float4& l, Float4& r) const noexcept
    {
        const Int4 next = _mm_add_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), _mm_set1_epi32 (1));
        const Int4 wrapped = _mm_and_si128 (next, _mm_cmplt_epi32 (next, _mm_load_si128 (reinterpret_cast<const Int4*> (length))));
        readSlots (wrapped, l, r);
    }

    /** The samples at the write positions: right after a write, the oldest ones. */
    void readAtWrite (Float4& l, Float4& r) const noexcept
    {
        readSlots (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), l, r);
    }

    //==============================================================================
    // Both channels at once, left in lanes 0-3 and right in lanes 4-7, with every lane doing the
    // four-lane form's arithmetic (see FdnSimdWide). Only for callers built for AVX2.
    using Float8 = FdnSimdWide::Float8;
    using Int8 = FdnSimdWide::Int8;

    struct WideTaps
    {
        Float8 output, loop;
    };

    /** readTwoTap<false> on the low half of `excursion` and readTwoTap<true> on the high half. */
    [[gnu::target ("avx2"), gnu::always_inline]] WideTaps readTwoTapWide (Float8 excursion) noexcept
    {
        using namespace FdnSimdWide;

        const Float8 one = broadcast (1.0f);
        const Float8 p = _mm256_sub_ps (one, excursion);
        const Float8 q = _mm256_sub_ps (_mm256_mul_ps (bothHalves (lengthAsFloat), p), one);
        const Int8 n = _mm256_cvttps_epi32 (q);
        const Float8 frac = _mm256_sub_ps (q, _mm256_cvtepi32_ps (n));

        Int8 index = _mm256_sub_epi32 (bothHalves (writeIndex), n);
        index = _mm256_add_epi32 (index, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), index),
                                                           bothHalves (length)));

        // The right lanes load from one float further on, so their older and newer right samples
        // sit where the left lanes find their left ones and one shuffle serves both halves. That
        // load may take one float past a line's last slot, which the storage always has (the next
        // line's first, or the padding after the last line).
        const Int8 bytes = _mm256_add_epi32 (_mm256_slli_epi32 (index, 3),
                                             _mm256_load_si256 (reinterpret_cast<const Int8*> (tapBytes)));
        alignas (32) std::uint32_t at[2 * kLines];
        _mm256_store_si256 (reinterpret_cast<Int8*> (at), bytes);

        const Float8 slots0 = join (_mm_loadu_ps (floatsAt (at[0])), _mm_loadu_ps (floatsAt (at[4])));
        const Float8 slots1 = join (_mm_loadu_ps (floatsAt (at[1])), _mm_loadu_ps (floatsAt (at[5])));
        const Float8 slots2 = join (_mm_loadu_ps (floatsAt (at[2])), _mm_loadu_ps (floatsAt (at[6])));
        const Float8 slots3 = join (_mm_loadu_ps (floatsAt (at[3])), _mm_loadu_ps (floatsAt (at[7])));
        const Float8 lines01 = _mm256_shuffle_ps (slots0, slots1, _MM_SHUFFLE (2, 0, 2, 0));
        const Float8 lines23 = _mm256_shuffle_ps (slots2, slots3, _MM_SHUFFLE (2, 0, 2, 0));
        const Float8 older = _mm256_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        const Float8 newer = _mm256_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));

        const Float8 c = _mm256_div_ps (_mm256_sub_ps (one, frac), _mm256_add_ps (one, frac));

        const Float8 y = _mm256_add_ps (older, _mm256_mul_ps (_mm256_sub_ps (newer, _mm256_loadu_ps (state)), c));
        _mm256_storeu_ps (state, _mm256_mul_ps (broadcast (kTapStateLeak), y));

        const Float8 yLoop = _mm256_add_ps (older, _mm256_mul_ps (_mm256_sub_ps (newer, _mm256_loadu_ps (loopState)),
                                                                  _mm256_mul_ps (broadcast (kTapStateLeak), c)));
        _mm256_storeu_ps (loopState, yLoop);

        return { y, yLoop };
    }

    [[gnu::target ("avx2"), gnu::always_inline]] void writeWide (Float8 v) noexcept
    {
        const Float8 pairs = _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (0, 4, 1, 5, 2, 6, 3, 7));
        writePairs (FdnSimdWide::leftOf (pairs), FdnSimdWide::rightOf (pairs));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] Float8 readOldestWide() const noexcept
    {
        const Int4 next = _mm_add_epi32 (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)), _mm_set1_epi32 (1));
        return readSlotsWide (_mm_and_si128 (next, _mm_cmplt_epi32 (next, _mm_load_si128 (reinterpret_cast<const Int4*> (length)))));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] Float8 readAtWriteWide() const noexcept
    {
        return readSlotsWide (_mm_load_si128 (reinterpret_cast<const Int4*> (writeIndex)));
    }

private:
    [[gnu::target ("avx2"), gnu::always_inline]] static Float8 bothHalves (const float (&lanes)[kLines]) noexcept
    {
        return _mm256_broadcast_ps (reinterpret_cast<const Float4*> (lanes));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] static Int8 bothHalves (const int (&lanes)[kLines]) noexcept
    {
        return _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const Int4*> (lanes)));
    }

    [[gnu::target ("avx2"), gnu::always_inline]] Float8 readSlotsWide (Int4 slotIndex) const noexcept
    {
        Offsets at;
        offsetsOf (slotIndex, at);
        const Float4 lines01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[0])), pairAt (at[1]));
        const Float4 lines23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[2])), pairAt (at[3]));
        return _mm256_permutevar8x32_ps (FdnSimdWide::join (lines01, lines23), _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7));
    }

private:
    // Byte offsets from `base`, one per line. Unsigned 32-bit values widen to an address for free,
    // so a lane costs one load of its offset; working out each line's address from its own index
    // and pointer took four instructions a lane, and the core makes well over a hundred a sample.
    struct alignas (16) Offsets
    {
        std::uint32_t bytes[kLines];
        std::uint32_t operator[] (int line) const noexcept { return bytes[line]; }
    };

    void offsetsOf (Int4 slotIndex, Offsets& at) const noexcept
    {
        const Int4 bytes = _mm_add_epi32 (_mm_slli_epi32 (slotIndex, 3), // two floats a slot
                                          _mm_load_si128 (reinterpret_cast<const Int4*> (firstSlotBytes)));
        _mm_store_si128 (reinterpret_cast<Int4*> (at.bytes), bytes);
    }

    float* floatsAt (std::uint32_t offset) const noexcept
    {
        return reinterpret_cast<float*> (reinterpret_cast<char*> (base) + offset);
    }

    __m64* pairAt (std::uint32_t offset) const noexcept { return reinterpret_cast<__m64*> (floatsAt (offset)); }

    // Line 0's and 1's (left, right) pairs, then line 2's and 3's, at the write positions; then
    // the positions move on. A position that has just written its line's last slot (its next
    // one is the length) wraps to 0, and that slot's copy before the first is brought up to date.
    void writePairs (Float4 lines01, Float4 lines23) noexcept
    {
        auto* w = reinterpret_cast<Int4*> (writeIndex);
        const Int4 index = _mm_load_si128 (w);

        Offsets at;
        offsetsOf (index, at);
        _mm_storel_pi (pairAt (at[0]), lines01);
        _mm_storeh_pi (pairAt (at[1]), lines01);
        _mm_storel_pi (pairAt (at[2]), lines23);
        _mm_storeh_pi (pairAt (at[3]), lines23);

        const Int4 next = _mm_add_epi32 (index, _mm_set1_epi32 (1));
        const Int4 wrapped = _mm_cmpeq_epi32 (next, _mm_load_si128 (reinterpret_cast<const Int4*> (length)));
        _mm_store_si128 (w, _mm_andnot_si128 (wrapped, next));

        if (const int lines = _mm_movemask_ps (_mm_castsi128_ps (wrapped)); lines != 0) [[unlikely]]
            mirrorLastSlot (lines);
    }

    void readSlots (Int4 slotIndex, Float4& l, Float4& r) const noexcept
    {
        Offsets at;
        offsetsOf (slotIndex, at);
        const Float4 lines01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[0])), pairAt (at[1]));
        const Float4 lines23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (at[2])), pairAt (at[3]));
        l = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        r = _mm_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));
    }

    // The slot before the first holds a copy of the last, so the two-tap read never wraps between
    // its two taps.
    [[gnu::noinline]] void mirrorLastSlot (int lines) noexcept
    {
        for (int i = 0; i < kLines; ++i)
        {
            if ((lines & (1 << i)) != 0)
            {
                float* const first = floatsAt ((std::uint32_t) firstSlotBytes[i]);
                first[-2] = first[2 * lastIndex[i]];
                first[-1] = first[2 * lastIndex[i] + 1];
            }
        }
    }

    alignas (16) int length[kLines] {};
    alignas (16) int writeIndex[kLines] {};
    alignas (16) int lastIndex[kLines] {};
    alignas (16) float lengthAsFloat[kLines] {};
    // Left lines, then right lines: one register's worth for the eight-lane build.
    alignas (16) float state[2 * kLines] {};
    alignas (16) float loopState[2 * kLines] {};
    // Per line: left, right of the mirror slot -1, then of slot 0, slot 1, ...
    alignas (16) int firstSlotBytes[kLines] {};
    // Per lane of the wide two-tap read (left lines, then right): where its load for slot 0 begins.
    alignas (32) int tapBytes[2 * kLines] {};
    float* base = nullptr;
    std::vector<float> storage;
};
