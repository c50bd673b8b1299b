// The host's state chunk: whatever bytes a host hands back (a project from another version, a
// damaged file, another plug-in's chunk) go through OrvCore::setStateInformation.
#include "FuzzProcessor.h"
#include "SmallStack.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fuzz = FuzzProcessor::get();
    SmallStack::run ([&] { fuzz.core().setStateInformation (data, (int) std::min<size_t> (size, 1 << 20)); });
    fuzz.processAndCheck();

    // What was restored must save again: the host asks for the chunk right after a restore.
    juce::MemoryBlock saved;
    fuzz.core().getStateInformation (saved);
    return 0;
}
