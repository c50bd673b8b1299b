#pragma once

#include "eq/EqSetting.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/*  Moves every other selected band along with the band the user drags in the graphic EQ.

    The handler installs one callback per band as that band's multi-selection listener. Only the
    band being dragged fans out: its changes reach every other selected band through that band's own
    setters, synchronously, and never the dragged band itself. The forwarded setters tell the target
    bands' own multi-selection callbacks too, but those return at once because their band is not the
    dragged one.

    The editor marks the dragged band only for the length of one edit of its own, and only the
    thread that marked it fans out. A preset load, a host state restore or host automation writes the
    bands through the same setters (or on another thread) and must land exactly as written, so none
    of them moves the group. The flags are atomics because the band callbacks read them on whatever
    thread changed a band.
*/
class MultiSelectionHandler
{
public:
    class MultiSelectionCallback final : public IEqMultiSelectionCallback
    {
    public:
        MultiSelectionCallback (MultiSelectionHandler& owner, int bandIndex) noexcept;

        void enabledChanged (bool enabled) override;
        void modeChanged (int mode) override;
        void gainMoved (float differenceDb) override;
        void qMoved (float difference) override;
        void frequencyMoved (float ratio) override;
        void dynamicEnabledChanged (bool enabled) override;
        void dynamicSideChainChanged (bool sideChain) override;
        void dynamicAutoThresholdChanged (bool automatic) override;
        void dynamicRangeMoved (float differenceDb) override;
        void dynamicThresholdChanged (float thresholdDb) override;
        void dynamicAttackChanged (float attackSeconds) override;
        void dynamicReleaseChanged (float releaseSeconds) override;
        void slopeChanged (int slope) override;

    private:
        MultiSelectionHandler& handler;
        const int band;
    };

    explicit MultiSelectionHandler (juce::Array<EqSetting>& bands);
    ~MultiSelectionHandler();

    // Installed when the editor opens, removed when it closes (each under the band's lock).
    void installCallbacks();
    void removeCallbacks();

    void setSelected (int bandIndex, bool shouldBeSelected);
    bool isSelected (int bandIndex) const;
    void clearSelection();

    // -1 when nothing is dragged. Changes made on the calling thread fan out while it is marked.
    void setDraggedBand (int bandIndex) noexcept;
    int getDraggedBand() const noexcept { return draggedBand.load(); }

private:
    template <typename Apply>
    void applyToOthers (int sourceBand, Apply&& apply);

    juce::Array<EqSetting>& bands;
    std::vector<std::unique_ptr<MultiSelectionCallback>> callbacks;
    std::vector<RelaxedAtomic<bool>> selected;
    std::atomic<int> draggedBand { -1 };
    std::atomic<juce::Thread::ThreadID> editingThread { nullptr };
};
