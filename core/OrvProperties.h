#pragma once

#include "core/OrvConstants.h"
#include "core/OrvPropertiesBase.h"

#include <OrvBankData.h>

// The processor's settings object: the base with this product's name, preset extension and the
// two banks compiled into the plug-in.
class OrvProperties : public OrvPropertiesBase
{
public:
    explicit OrvProperties (juce::File moduleFolder = {})
        : OrvPropertiesBase ("ORV-Nimbra", orv::presetFileExtension,
                             { OrvBankData::factoryBank_xml, OrvBankData::factoryBank_xmlSize },
                             { OrvBankData::customReverbSettingBank_xml, OrvBankData::customReverbSettingBank_xmlSize },
                             std::move (moduleFolder))
    {
    }
};
