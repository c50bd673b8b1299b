#pragma once

// Lets the graphic editor move the other selected bands along with the one being edited. Values are in
// the band's own units; the "Moved" operations carry a difference (old minus new) or, for the
// frequency, a ratio (requested over old). A band calls it with its own lock held, so an implementation
// may write other bands but never the calling one.
class IEqMultiSelectionCallback
{
public:
    virtual ~IEqMultiSelectionCallback() = default;

    virtual void enabledChanged (bool enabled) = 0;
    virtual void modeChanged (int mode) = 0;
    virtual void gainMoved (float differenceDb) = 0;
    virtual void qMoved (float difference) = 0;
    virtual void frequencyMoved (float ratio) = 0;
    virtual void dynamicEnabledChanged (bool enabled) = 0;
    virtual void dynamicSideChainChanged (bool sideChain) = 0;
    virtual void dynamicAutoThresholdChanged (bool automatic) = 0;
    virtual void dynamicRangeMoved (float differenceDb) = 0;
    virtual void dynamicThresholdChanged (float thresholdDb) = 0;
    virtual void dynamicAttackChanged (float attackSeconds) = 0;
    virtual void dynamicReleaseChanged (float releaseSeconds) = 0;
    virtual void slopeChanged (int slope) = 0;
};
