#pragma once

#include <cstdint>

/*  A vendor-specific VST2 call of the module's own: the module's entry (plugin/Vst2Entry.cpp) asks
    the processor behind an instance for itself, through JUCE's dispatcher, once when it makes the
    instance. It needs the processor to hold its audio off while it switches the instance off and
    on for a rate or block size the host sets while the instance is on. The processor answers with
    its address written to ptr (a juce::AudioProcessor**) and the result 1; no host sends this pair
    of codes.
*/
namespace orv::vst2query
{
constexpr int32_t fourCharCode (const char (&c)[5])
{
    return (int32_t) (((uint32_t) (uint8_t) c[0] << 24) | ((uint32_t) (uint8_t) c[1] << 16) | ((uint32_t) (uint8_t) c[2] << 8)
                      | (uint32_t) (uint8_t) c[3]);
}

constexpr int32_t kOpcode = 50; // effVendorSpecific
constexpr int32_t kIndex = fourCharCode ("OrvN");
constexpr int32_t kValue = fourCharCode ("Proc");
} // namespace orv::vst2query
