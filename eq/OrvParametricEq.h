#pragma once

#include "eq/EqSetting.h"

#include <juce_core/juce_core.h>

#include <vector>

/*  Runs a set of EQ bands one after another in band order, each on both channels, one channel, the
    mid or the side signal. One Filter per band refers to its band by address, so the band array must
    keep its size and storage for the life of the processor.

    Mid and side are sums and differences without halving; the pair is halved when rebuilt, so a band
    that leaves its signal alone leaves the pair bit-identical.
*/
template <typename Filter>
class OrvParametricEq
{
public:
    explicit OrvParametricEq (juce::Array<EqSetting>& bandsToRun) : bands (&bandsToRun)
    {
        for (auto& band : bandsToRun)
            filters.add (new Filter (band));

        wasActive.assign (static_cast<size_t> (filters.size()), 1);
    }

    virtual ~OrvParametricEq()
    {
        // Filters go last to first, the reverse of their creation.
        for (int i = filters.size(); --i >= 0;)
            filters.remove (i);
    }

    virtual void processSample (float& sample)
    {
        float right = sample;
        processStereoSample (sample, right);
    }

    virtual void processStereoSample (float& left, float& right) { processStereoSpan (&left, &right, 1); }

    /** Runs `count` samples through the bands in place, a band at a time over the whole run: every
        sample comes out as it does on its own, to the bit. Whether a band is on and which signal it
        works on are read once for the run, so a change made by another thread during a run counts
        from the next one. */
    void processStereoSpan (float* left, float* right, int count)
    {
        for (int i = 0; i < filters.size(); ++i)
        {
            if (! takeActive (i))
                continue;

            auto& filter = *filters.getUnchecked (i);

            switch (bands->getReference (i).mode.load())
            {
                case EqSetting::stereo:
                    if constexpr (requires { filter.processStereoRun (left, right, count); })
                    {
                        filter.processStereoRun (left, right, count);
                    }
                    else
                    {
                        for (int k = 0; k < count; ++k)
                            filter.processStereoSample (left[k], right[k]);
                    }
                    break;
                case EqSetting::left:
                    for (int k = 0; k < count; ++k)
                        filter.processSample (left[k]);
                    break;
                case EqSetting::right:
                    for (int k = 0; k < count; ++k)
                        filter.processSample (right[k]);
                    break;
                case EqSetting::mid:
                    for (int k = 0; k < count; ++k)
                    {
                        float mid = left[k] + right[k];
                        const float side = left[k] - right[k];
                        filter.processSample (mid);
                        left[k] = (mid + side) * 0.5f;
                        right[k] = (mid - side) * 0.5f;
                    }
                    break;
                case EqSetting::side:
                    for (int k = 0; k < count; ++k)
                    {
                        float side = left[k] - right[k];
                        const float mid = left[k] + right[k];
                        filter.processSample (side);
                        left[k] = (mid + side) * 0.5f;
                        right[k] = (mid - side) * 0.5f;
                    }
                    break;
                default:
                    break;
            }
        }
    }

    // Nothing in the plug-in calls this yet; it grows the mid/side scratch when a block is longer
    // than any before it.
    virtual void processBlock (float* left, float* right, int numSamples)
    {
        const int n = juce::jmax (numSamples, 0);

        for (int i = 0; i < filters.size(); ++i)
        {
            if (! takeActive (i))
                continue;

            auto& filter = *filters.getUnchecked (i);
            const int mode = bands->getReference (i).mode;

            switch (mode)
            {
                case EqSetting::stereo:
                    filter.processBlockStereo (left, right, n);
                    break;
                case EqSetting::left:
                    filter.processBlock (left, n);
                    break;
                case EqSetting::right:
                    filter.processBlock (right, n);
                    break;
                case EqSetting::mid:
                case EqSetting::side:
                {
                    if (midScratch.size() < static_cast<size_t> (n))
                    {
                        midScratch.resize (static_cast<size_t> (n));
                        sideScratch.resize (static_cast<size_t> (n));
                    }

                    for (int k = 0; k < n; ++k)
                    {
                        midScratch[static_cast<size_t> (k)] = left[k] + right[k];
                        sideScratch[static_cast<size_t> (k)] = left[k] - right[k];
                    }

                    filter.processBlock (mode == EqSetting::mid ? midScratch.data() : sideScratch.data(), n);

                    for (int k = 0; k < n; ++k)
                    {
                        const float mid = midScratch[static_cast<size_t> (k)];
                        const float side = sideScratch[static_cast<size_t> (k)];
                        left[k] = (side + mid) * 0.5f;
                        right[k] = (mid - side) * 0.5f;
                    }

                    break;
                }
                default:
                    break;
            }
        }
    }

    virtual void reset()
    {
        for (auto* filter : filters)
            filter->reset();
    }

    int getNumFilters() const noexcept { return filters.size(); }
    Filter& getFilter (int index) noexcept { return *filters.getUnchecked (index); }

private:
    // A band that comes back on starts from cleared states: its filter never saw it switched off,
    // because a skipped band's filter is not called at all.
    bool takeActive (int index)
    {
        const auto& band = bands->getReference (index);
        const bool active = band.enabled && band.on;
        auto& was = wasActive[static_cast<size_t> (index)];

        if (active && ! was)
            filters.getUnchecked (index)->reset();

        was = active;
        return active;
    }

    juce::Array<EqSetting>* bands;
    juce::OwnedArray<Filter> filters;
    std::vector<float> midScratch;
    std::vector<float> sideScratch;
    std::vector<char> wasActive; // not vector<bool>: read and written for every band every sample
};
