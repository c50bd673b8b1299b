// Preset files: any content under a preset's name goes through OrvCore::loadPresetFile, as the
// browser and the default-preset search hand files to it.
#include "FuzzProcessor.h"
#include "SmallStack.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fuzz = FuzzProcessor::get();
    static const auto file = fuzz.home().getChildFile ("fuzzed.orvnimbra");
    if (! file.replaceWithData (data, size))
        std::abort();

    SmallStack::run ([&] { fuzz.core().loadPresetFile (file); });
    fuzz.processAndCheck();
    return 0;
}
