#pragma once

#include <atomic>

/*  Holds a preset list's load inside its walk of the presets folder, as a read from a hung network
    folder holds it, for the tests of what closing an editor or unloading the module does then.

    The plug-in calls orvPresetWalkEntered, a weak function that it does not define, as each load's
    walk begins; PresetWalkHold.cpp defines it in the test program, whose own code and the plug-in
    module it loads both find it. While a HeldPresetWalk lives, every walk that begins waits there
    until its load is asked to stop (or two minutes have passed).
*/
namespace presetwalkhold
{
void arm (bool on);
// True once a walk has begun while armed (it waits in the hold, or waited there).
bool reached();
} // namespace presetwalkhold

class HeldPresetWalk
{
public:
    HeldPresetWalk() { presetwalkhold::arm (true); }
    ~HeldPresetWalk() { presetwalkhold::arm (false); }
    HeldPresetWalk (const HeldPresetWalk&) = delete;
    HeldPresetWalk& operator= (const HeldPresetWalk&) = delete;

    bool isHeld() const { return presetwalkhold::reached(); }
};
