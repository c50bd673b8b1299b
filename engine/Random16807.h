#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

/*  The engine's only random number generator: a 32-bit seed advanced by seed := seed * 16807 with
    plain 32-bit wrap-around (no reduction modulo 2^31 - 1). It is cheap, allocation-free and gives
    the same numbers on every platform once the seed is known.

    Generator use:

        Random16807 rng { Random16807::drawSeed (12) };   // 12 replaces a zero from the source
        float u = rng.nextUnipolar();                     // [0, 1)
        float v = rng.nextBipolar();                      // [-1, 1)

    or, for objects that keep a bare seed field, the static helpers:

        seed = Random16807::advance (seed);
        float u = Random16807::toUnipolar (seed);

    Seed source: every starting seed of the engine comes from one process-wide source, which is
    the C library's rand() (never seeded by the plug-in) unless something installs another one.
    Tests install a deterministic source so no expected value depends on the platform's rand():

        static int countingSource() { static int n = 0; return ++n; }
        Random16807::ScopedSeedSource scope { &countingSource };  // restored when scope ends

    drawSeed (fallback) calls the source once and returns its value as an unsigned seed, or
    `fallback` when the source gives 0 (a zero seed would stay zero for ever). Call it only
    where the design draws a seed (construction, sample-rate change), never per sample.
*/
class Random16807
{
public:
    static constexpr std::uint32_t kMultiplier = 16807u;
    static constexpr float kTwoToMinus31 = 0x1p-31f;

    // The largest float below 1: the float conversion of a seed close to 2^31 rounds up to 2^31.
    static constexpr float kLargestBelowOne = 0x1.fffffep-1f;

    using SeedSource = int (*)();

    Random16807() = default;
    explicit Random16807 (std::uint32_t initialSeed) noexcept : seed (initialSeed) {}

    static constexpr std::uint32_t advance (std::uint32_t s) noexcept { return s * kMultiplier; }

    /** (s AND 0x7FFFFFFF) * 2^-31, kept below 1. */
    static float toUnipolar (std::uint32_t s) noexcept
    {
        return std::min ((float) (std::int32_t) (s & 0x7fffffffu) * kTwoToMinus31, kLargestBelowOne);
    }

    /** The seed read as a signed 32-bit integer, times 2^-31. */
    static float toBipolar (std::uint32_t s) noexcept { return (float) (std::int32_t) s * kTwoToMinus31; }

    std::uint32_t next() noexcept { return seed = advance (seed); }
    float nextUnipolar() noexcept { return toUnipolar (next()); }
    float nextBipolar() noexcept { return toBipolar (next()); }

    std::uint32_t getSeed() const noexcept { return seed; }
    void setSeed (std::uint32_t newSeed) noexcept { seed = newSeed; }

    //==============================================================================
    /** Installs the process-wide seed source; nullptr restores rand(). Returns the previous one. */
    static SeedSource setSeedSource (SeedSource source) noexcept
    {
        return sourceSlot().exchange (source != nullptr ? source : &cLibraryRand);
    }

    /** One value from the seed source, exactly as it gives it (0 included). */
    static int drawRaw() noexcept { return sourceSlot().load (std::memory_order_relaxed)(); }

    /** One seed from the seed source; `fallbackWhenZero` replaces a 0. */
    static std::uint32_t drawSeed (std::uint32_t fallbackWhenZero) noexcept
    {
        const int r = drawRaw();
        return r != 0 ? (std::uint32_t) r : fallbackWhenZero;
    }

    /** Installs a seed source for its lifetime and puts the previous one back afterwards. */
    class ScopedSeedSource
    {
    public:
        explicit ScopedSeedSource (SeedSource source) noexcept : previous (setSeedSource (source)) {}
        ~ScopedSeedSource() { setSeedSource (previous); }
        ScopedSeedSource (const ScopedSeedSource&) = delete;
        ScopedSeedSource& operator= (const ScopedSeedSource&) = delete;

    private:
        SeedSource previous;
    };

private:
    static int cLibraryRand() noexcept { return std::rand(); }

    static std::atomic<SeedSource>& sourceSlot() noexcept
    {
        static std::atomic<SeedSource> slot { &cLibraryRand };
        return slot;
    }

    std::uint32_t seed = 12u;
};
