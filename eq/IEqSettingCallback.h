#pragma once

// Mirrors one band into its host parameters. Every value arrives in the unit of the matching host
// parameter: dB, Hz, Q, index or flag, and the normalised 0..1 position for threshold, attack and
// release. A band calls it with its own lock released.
class IEqSettingCallback
{
public:
    virtual ~IEqSettingCallback() = default;

    virtual void onChanged (bool on) = 0;
    virtual void enabledChanged (bool enabled) = 0;
    virtual void gainChanged (float gainDb) = 0;
    virtual void gainGestureBegin() = 0;
    virtual void gainGestureEnd() = 0;
    virtual void frequencyChanged (float frequencyHz) = 0;
    virtual void frequencyGestureBegin() = 0;
    virtual void frequencyGestureEnd() = 0;
    virtual void qChanged (float q) = 0;
    virtual void typeChanged (int type) = 0;
    virtual void slopeChanged (int slope) = 0;
    virtual void modeChanged (int mode) = 0;
    virtual void dynamicEnabledChanged (bool enabled) = 0;
    virtual void dynamicAutoThresholdChanged (bool automatic) = 0;
    virtual void dynamicRangeChanged (float rangeDb) = 0;
    virtual void dynamicSideChainChanged (bool sideChain) = 0;
    virtual void dynamicThresholdChanged (float normalised) = 0;
    virtual void dynamicAttackChanged (float normalised) = 0;
    virtual void dynamicReleaseChanged (float normalised) = 0;
};
