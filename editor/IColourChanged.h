#pragma once

#include "core/OrvConstants.h"

// Receives every theme the user picks or the host's track colour changes (four ARGB colours:
// background, text, first and second accent).
class IColourChanged
{
public:
    virtual void colourChanged (orv::ColourTheme theme) = 0;

protected:
    ~IColourChanged() = default;
};
