// Delay-network setting files: the bytes are parsed as every file from outside is
// (orv::parseXmlBytes), the document goes through readCustomReverbSettingXml, the setting through
// sanitise() into a delay-network core, which then has to run.
#include "core/CustomReverbSettingXml.h"
#include "SmallStack.h"
#include "core/XmlText.h"
#include "engine/FdnReverbCore.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail (const char* what, int index, float value)
{
    std::fprintf (stderr, "%s (index %d, value %g)\n", what, index, (double) value);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto setting = CustomReverbSetting::getDefault();
    bool parsed = false;
    SmallStack::run ([&]
    {
        const auto document = orv::parseXmlBytes (data, size);
        parsed = document != nullptr;
        if (parsed)
            readCustomReverbSettingXml (*document, setting);
    });
    if (! parsed)
        return 0;

    setting.sanitise();
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
    {
        const float v = setting.value (i);
        const bool isDelay = i < CustomReverbSetting::kDelayCount;
        if (! std::isfinite (v))
            fail ("non-finite value after sanitise", i, v);
        if (isDelay ? (v < CustomReverbSetting::kMinDelaySamples || v > CustomReverbSetting::kMaxDelaySamples)
                    : (v < CustomReverbSetting::kMinGain || v > CustomReverbSetting::kMaxGain))
            fail ("value outside its range after sanitise", i, v);
    }

    // One core for the run, as the engine keeps one: each input rebuilds it at the next sample.
    static auto* core = [] {
        auto* c = new FdnReverbCore();
        c->prepare (48000.0f);
        return c;
    }();
    core->setCustomSetting (setting);
    core->requestRebuild();

    for (int i = 0; i < 256; ++i)
    {
        float left = i == 0 ? 1.0f : 0.0f, right = i == 0 ? -1.0f : 0.0f;
        core->processSample (left, right, 0.9f, 0.5f);
        if (! std::isfinite (left) || ! std::isfinite (right))
            fail ("non-finite output", i, left);
    }
    return 0;
}
