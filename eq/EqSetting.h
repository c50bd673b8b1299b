#pragma once

#include "eq/IEqMultiSelectionCallback.h"
#include "eq/IEqSettingCallback.h"
#include "eq/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <atomic>

/*  The settings of one EQ band, shared by the editor and the state reader (message thread), the host
    parameter binding (whatever thread the host uses) and the band filters (audio thread).

    Every setter stores the value (clamped where the band has a range), raises the change flags its
    readers poll, then tells the parameter listener (with the lock released, because that call takes
    the host parameter's own lock) and the multi-selection listener (with the lock held). The filters
    take `dirty` by exchange and read the fields without the lock; the fields are relaxed atomics so
    a reader always sees some written value, at worst a mix of two successive edits for one block.

    The value fields are public because the filters, the state reader and a few owners write some of
    them directly (without clamping or notification) exactly where the design asks for that.
*/
class EqSetting
{
public:
    static constexpr int kMaxStages = 8;

    static constexpr float kMinQ = 0.025f;
    static constexpr float kMaxQ = 40.0f;
    static constexpr float kMinGainDb = -36.0f;
    static constexpr float kMaxGainDb = 36.0f;
    static constexpr float kMinFrequencyHz = 10.0f;
    static constexpr float kMaxFrequencyHz = 20000.0f;

    enum Type
    {
        bell = 0,
        lowShelf = 1,
        lowPass = 2,
        highShelf = 3,
        highPass = 4,
        notch = 5,
        bandPass = 6,
        tilt = 7,
        allPass = 8
    };

    enum Mode
    {
        stereo = 0,
        left = 1,
        right = 2,
        mid = 3,
        side = 4
    };

    // The host parameters keep threshold, attack and release as positions 0..1: dB = 100x - 100,
    // s = x^2 and s = 0.99x^2 + 0.01. These are the inverses, which the band reports to them.
    static float thresholdToNormalised (float thresholdDb);
    static float attackToNormalised (float seconds);
    static float releaseToNormalised (float seconds);

    // What a band read from a saved document takes for a field the document leaves out. The
    // factory's documents give no dynamic settings, so their bands, the "Default" preset's that a
    // new instance opens with among them, hold these.
    struct DocumentDefaults
    {
        static constexpr float q = 0.707f;
        static constexpr float frequencyHz = 1000.0f;
        static constexpr bool enabled = true;
        static constexpr bool dynamicAutoThreshold = true;
        static constexpr float dynamicRangeDb = 0.0f;
        static constexpr float dynamicThresholdDb = 0.5f;
        static constexpr float dynamicAttackSeconds = 0.05f;
        static constexpr float dynamicReleaseSeconds = 0.3f;
    };

    EqSetting() = default;

    // A copy starts from the construction values with a lock of its own and no listeners, then takes
    // the source's settings through copyFrom, so the type rules hold for the copy.
    EqSetting (const EqSetting& source);
    EqSetting& operator= (const EqSetting&) = delete;
    virtual ~EqSetting() = default;

    // Drag gestures of the graphic editor, forwarded to the parameter listener.
    virtual void beginGainGesture();
    virtual void endGainGesture();
    virtual void beginFrequencyGesture();
    virtual void endFrequencyGesture();

    void setType (int newType);
    void setQ (float newQ);
    void setGain (float newGainDb);
    void setFrequency (float newFrequencyHz);
    void setSlope (int newSlope);
    void setMode (int newMode);
    void setEnabled (bool shouldBeEnabled);
    void setDynamicEnabled (bool shouldBeEnabled);
    void setDynamicAutoThreshold (bool shouldBeAutomatic);
    void setDynamicSideChain (bool shouldUseSideChain);
    void setDynamicRange (float newRangeDb);
    void setDynamicThreshold (float newThresholdDb);
    void setDynamicAttack (float newAttackSeconds);
    void setDynamicRelease (float newReleaseSeconds);

    // The in-use flag has no setter of its own. A change made from the band's side (state reader,
    // editor) tells the parameter listener; one that comes from the host parameter only flags.
    void changeOn (bool shouldBeOn);
    void storeOnFromHost (bool shouldBeOn);

    // Writes the frequency as given (no clamp, no listener), for owners that place a band outside the
    // editor's range on purpose.
    void storeFrequency (float frequencyHz);

    void reset();
    void copyBasicFrom (const EqSetting& source);
    void copyFrom (const EqSetting& source);

    // Pushes on, enabled, gain, Q, frequency, slope, mode and the stage-Q choice into another band
    // through its setters; the target keeps its own type.
    void copySettingsTo (EqSetting& target) const;

    // For bands private to their owner, which never have listeners: each stores exactly the values and
    // raises exactly the flags of its setter, but skips the lock the setter takes to find its listeners.
    // A band that is written on every sample (the flat-top bell's shelves and bells) would otherwise
    // take that lock several times per sample.
    void copySettingsSilentlyTo (EqSetting& target) const noexcept;
    void setGainSilently (float newGainDb) noexcept;
    void setQSilently (float newQ) noexcept;
    void setFrequencySilently (float newFrequencyHz) noexcept;
    void setSlopeSilently (int newSlope) noexcept;

    // The type rules: which fields a type keeps (the others are forced to slope 0, gain 0, dynamics off).
    static bool keepsSlope (int bandType) noexcept { return bandType == 0 || bandType == 1 || bandType == 2 || bandType == 3 || bandType == 4 || bandType == 6 || bandType == 8; }
    static bool keepsGain (int bandType) noexcept { return bandType == 0 || bandType == 1 || bandType == 3 || bandType == 7; }
    static bool allowsDynamics (int bandType) noexcept { return bandType == 0 || bandType == 1 || bandType == 3; }

    // Inline: every filter asks for it on every sample.
    static int stageCountForSlope (int slopeIndex) noexcept
    {
        static constexpr int stageCounts[] = { 1, 2, 3, 4, 6, 8 };
        return slopeIndex >= 0 && slopeIndex < 6 ? stageCounts[slopeIndex] : 1;
    }
    int getStageCount() const noexcept { return stageCountForSlope (slope); }

    // Per-stage Q of the band's cascade for a user Q: filters and shelves form a Butterworth (or paired)
    // cascade whose last stage follows the user Q; bells and notches repeat the Q in every stage.
    void computeStageQ (float (&stageQ)[kMaxStages], float userQ) const noexcept;

    void setParameterListener (IEqSettingCallback* listener);
    void setMultiSelectionListener (IEqMultiSelectionCallback* listener);
    juce::CriticalSection& getLock() noexcept { return lock; }

    // For a writer that stores fields itself (the host binding): the caller holds getLock().
    template <typename Call>
    void callMultiSelectionListenerLocked (Call&& call)
    {
        if (multiSelectionListener != nullptr)
            call (*multiSelectionListener);
    }

    void markDirty() noexcept { dirty.exchange (true); }
    // A plain load first: the bands are polled every sample and are almost never dirty, and the
    // exchange is a locked instruction that stalls the pipeline each time it runs.
    bool takeDirty() noexcept { return dirty.load (std::memory_order_relaxed) && dirty.exchange (false, std::memory_order_acquire); }

    std::atomic<bool> dirty { false };
    RelaxedAtomic<bool> parametersChanged { false };
    RelaxedAtomic<bool> on { false };
    RelaxedAtomic<bool> enabled { false };
    RelaxedAtomic<float> gain { 0.0f };
    RelaxedAtomic<int> slope { 0 };
    RelaxedAtomic<int> mode { 0 };
    RelaxedAtomic<float> frequency { 1000.0f };
    RelaxedAtomic<float> q { 0.5f };
    RelaxedAtomic<bool> cutBypass { false };
    RelaxedAtomic<bool> dynamicEnabled { false };
    RelaxedAtomic<bool> dynamicAutoThreshold { true };
    RelaxedAtomic<float> dynamicRange { -12.0f };
    RelaxedAtomic<bool> dynamicChanged { false };
    RelaxedAtomic<bool> dynamicSideChain { false };
    RelaxedAtomic<float> dynamicThreshold { -12.0f };
    RelaxedAtomic<float> dynamicAttack { 0.1f };
    RelaxedAtomic<float> dynamicRelease { 0.1f };
    RelaxedAtomic<float> gainScale { 1.0f };
    RelaxedAtomic<float> visibleDecibelRange { 34.0f };
    RelaxedAtomic<bool> pairedStageQ { false };
    RelaxedAtomic<int> type { 0 };
    RelaxedAtomic<float> dynamicGainOffset { 0.0f };

private:
    template <typename Call>
    void notifyParameterListener (Call&& call);

    template <typename Call>
    void notifyMultiSelectionListener (Call&& call);

    void raiseDirtyAndChanged() noexcept
    {
        markDirty();
        parametersChanged = true;
    }

    juce::CriticalSection lock;
    IEqSettingCallback* parameterListener = nullptr;
    IEqMultiSelectionCallback* multiSelectionListener = nullptr;
};
