#pragma once

#include "engine/CustomReverbSetting.h"

#include <juce_core/juce_core.h>

// The "customreverbsettings" element of the state document and of setting files.
void writeCustomReverbSettingXml (juce::XmlElement& parent, const CustomReverbSetting& setting);

// Updates the setting from the parent's first "customreverbsettings" child; a missing value, or
// one that is not a finite number, keeps the current one, a missing name reads "Default". The
// values are not limited to the network's ranges: callers hand the setting to a core, which
// sanitises it. Returns false when there is no such child.
bool readCustomReverbSettingXml (const juce::XmlElement& parent, CustomReverbSetting& setting);
