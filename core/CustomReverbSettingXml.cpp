#include "core/CustomReverbSettingXml.h"

#include "core/XmlText.h"

#include <cfloat>
#include <cmath>

namespace
{
const char* const kTag = "customreverbsettings";

// Attribute name of the value at `index` in the setting's order: delays, inputs, both output sets.
juce::String attributeName (int index)
{
    const auto twoDigits = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };
    if (index < CustomReverbSetting::kDelayCount)
        return "delay" + twoDigits (index);
    index -= CustomReverbSetting::kDelayCount;
    if (index < CustomReverbSetting::kGainCount)
        return "input" + twoDigits (index);
    index -= CustomReverbSetting::kGainCount;
    if (index < CustomReverbSetting::kGainCount)
        return "output1" + twoDigits (index);
    return "output2" + twoDigits (index - CustomReverbSetting::kGainCount);
}
} // namespace

void writeCustomReverbSettingXml (juce::XmlElement& parent, const CustomReverbSetting& setting)
{
    auto* element = parent.createNewChildElement (kTag);
    element->setAttribute ("name", orv::withXmlCharactersOnly (setting.name));
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
        element->setAttribute (attributeName (i), (double) setting.value (i));
}

bool readCustomReverbSettingXml (const juce::XmlElement& parent, CustomReverbSetting& setting)
{
    const juce::XmlElement* element = nullptr;
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (kTag))
        {
            element = child;
            break;
        }
    if (element == nullptr)
        return false;

    setting.name = element->getStringAttribute ("name", "Default");
    for (int i = 0; i < CustomReverbSetting::kValueCount; ++i)
    {
        // Text that is not a finite number ("nan", "inf") keeps the current value like a missing
        // one; a finite value beyond float's range is held at its edge, which the setting's
        // sanitise() then limits like any other value too large, instead of an undefined cast.
        const double v = element->getDoubleAttribute (attributeName (i), (double) setting.value (i));
        if (std::isfinite (v))
            setting.value (i) = (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, v);
    }
    return true;
}
