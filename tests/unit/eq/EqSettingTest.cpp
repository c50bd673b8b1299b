/*
 * Tests EqSetting, the atomic per-band EQ parameters. A table-driven suite checks each setter's
 * clamping, its dirty, parametersChanged and dynamicChanged flags, and the events it sends to the
 * parameter and multi-selection listeners. Other tests cover construction defaults, the type rules
 * that zero slope, gain or dynamics, reset, copying, stage Q computation, and which listener runs
 * while the band's lock is held. ListenedBand wires recording listeners to a band for a test's
 * lifetime. Its clear() empties both event logs and the flags, so only the call under test is
 * observed.
 */
#include "EqRecordingListeners.h"

#include "eq/EqSetting.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using eqtest::Event;

namespace
{
// One row of the setter table. read returns double, so bool, int and float fields all compare
// through EXPECT_NEAR. An empty multiSelectionEvent would mean that listener must stay silent.
struct SetterCase
{
    const char* name;
    std::function<void (EqSetting&)> apply;
    std::function<double (const EqSetting&)> read;
    double stored;
    bool dirty, changed, dynamicChanged;
    Event parameterEvent;
    std::optional<Event> multiSelectionEvent;
};

// Lowers all three flags, so the check afterwards sees only what the one setter under test raised.
void clearFlags (EqSetting& band)
{
    band.dirty = false;
    band.parametersChanged = false;
    band.dynamicChanged = false;
}

struct ListenedBand
{
    // Both listeners are members of this struct, so their pointers stay valid as long as the band
    // holds them.
    ListenedBand()
    {
        band.setParameterListener (&parameters);
        band.setMultiSelectionListener (&selection);
    }

    // Members are destroyed after this body runs, selection and parameters before band, so
    // detaching here keeps the band from holding pointers to destroyed listeners.
    ~ListenedBand()
    {
        band.setParameterListener (nullptr);
        band.setMultiSelectionListener (nullptr);
    }

    // Call after any setup setters, so their events and flags do not leak into the checks.
    void clear()
    {
        parameters.events.clear();
        selection.events.clear();
        clearFlags (band);
    }

    EqSetting band;
    eqtest::RecordingParameterListener parameters;
    eqtest::RecordingMultiSelectionListener selection;
};

// Starting from a default band (gain 0, Q 0.5, 1000 Hz, dynamic range -12 dB).
const std::vector<SetterCase>& setterCases()
{
    // The encoded deltas are old minus new for Q (0.5 - 100 = -99.5, from the unclamped request)
    // and for gain (0 - 36, from the clamped value). Frequency uses new over old (5 / 1000 =
    // 0.005) and range uses old minus new (-12 - (-36) = 24). Threshold, attack and release send
    // parameter positions to the host. For example, -40 dB maps to 0.6, 6 dB would map to 1.06 and
    // is reported as 1.0, and a 0.005 s release lies below the 0.01 floor and reports 0.
    static const std::vector<SetterCase> cases {
        { "QClampedAbove", [] (EqSetting& b) { b.setQ (100.0f); }, [] (const EqSetting& b) { return b.q.load(); }, 40.0, true, true, false, { "qChanged", 40.0 }, Event { "qMoved", 0.5 - 100.0 } },
        { "QInRange", [] (EqSetting& b) { b.setQ (2.0f); }, [] (const EqSetting& b) { return b.q.load(); }, 2.0, true, true, false, { "qChanged", 2.0 }, Event { "qMoved", -1.5 } },
        { "GainClamped", [] (EqSetting& b) { b.setGain (50.0f); }, [] (const EqSetting& b) { return b.gain.load(); }, 36.0, true, true, false, { "gainChanged", 36.0 }, Event { "gainMoved", -36.0 } },
        { "GainCut", [] (EqSetting& b) { b.setGain (-6.0f); }, [] (const EqSetting& b) { return b.gain.load(); }, -6.0, true, true, false, { "gainChanged", -6.0 }, Event { "gainMoved", 6.0 } },
        { "FrequencyClampedBelow", [] (EqSetting& b) { b.setFrequency (5.0f); }, [] (const EqSetting& b) { return b.frequency.load(); }, 10.0, true, true, false, { "frequencyChanged", 10.0 }, Event { "frequencyMoved", 0.005 } },
        { "FrequencyDoubled", [] (EqSetting& b) { b.setFrequency (2000.0f); }, [] (const EqSetting& b) { return b.frequency.load(); }, 2000.0, true, true, false, { "frequencyChanged", 2000.0 }, Event { "frequencyMoved", 2.0 } },
        { "Slope", [] (EqSetting& b) { b.setSlope (3); }, [] (const EqSetting& b) { return b.slope.load(); }, 3.0, true, true, false, { "slopeChanged", 3.0 }, Event { "slopeChanged", 3.0 } },
        { "Mode", [] (EqSetting& b) { b.setMode (2); }, [] (const EqSetting& b) { return b.mode.load(); }, 2.0, true, false, false, { "modeChanged", 2.0 }, Event { "modeChanged", 2.0 } },
        { "Enabled", [] (EqSetting& b) { b.setEnabled (true); }, [] (const EqSetting& b) { return b.enabled.load(); }, 1.0, true, false, false, { "enabledChanged", 1.0 }, Event { "enabledChanged", 1.0 } },
        { "DynamicEnabled", [] (EqSetting& b) { b.setDynamicEnabled (true); }, [] (const EqSetting& b) { return b.dynamicEnabled.load(); }, 1.0, true, true, true, { "dynamicEnabledChanged", 1.0 }, Event { "dynamicEnabledChanged", 1.0 } },
        { "DynamicAutoThreshold", [] (EqSetting& b) { b.setDynamicAutoThreshold (false); }, [] (const EqSetting& b) { return b.dynamicAutoThreshold.load(); }, 0.0, false, true, true, { "dynamicAutoThresholdChanged", 0.0 }, Event { "dynamicAutoThresholdChanged", 0.0 } },
        { "DynamicSideChain", [] (EqSetting& b) { b.setDynamicSideChain (true); }, [] (const EqSetting& b) { return b.dynamicSideChain.load(); }, 1.0, false, false, true, { "dynamicSideChainChanged", 1.0 }, Event { "dynamicSideChainChanged", 1.0 } },
        { "DynamicRangeClamped", [] (EqSetting& b) { b.setDynamicRange (-50.0f); }, [] (const EqSetting& b) { return b.dynamicRange.load(); }, -36.0, false, false, true, { "dynamicRangeChanged", -36.0 }, Event { "dynamicRangeMoved", 24.0 } },
        // Threshold, attack and release reach the host as parameter positions: dB = 100x - 100, s = x^2, s = 0.99x^2 + 0.01.
        { "ThresholdAboveZero", [] (EqSetting& b) { b.setDynamicThreshold (6.0f); }, [] (const EqSetting& b) { return b.dynamicThreshold.load(); }, 6.0, false, false, true, { "dynamicThresholdChanged", 1.0 }, Event { "dynamicThresholdChanged", 6.0 } },
        { "ThresholdBelowZero", [] (EqSetting& b) { b.setDynamicThreshold (-40.0f); }, [] (const EqSetting& b) { return b.dynamicThreshold.load(); }, -40.0, false, false, true, { "dynamicThresholdChanged", 0.6 }, Event { "dynamicThresholdChanged", -40.0 } },
        { "Attack", [] (EqSetting& b) { b.setDynamicAttack (0.25f); }, [] (const EqSetting& b) { return b.dynamicAttack.load(); }, 0.25, false, false, true, { "dynamicAttackChanged", 0.5 }, Event { "dynamicAttackChanged", 0.25 } },
        { "ReleaseBelowFloor", [] (EqSetting& b) { b.setDynamicRelease (0.005f); }, [] (const EqSetting& b) { return b.dynamicRelease.load(); }, 0.005, false, false, true, { "dynamicReleaseChanged", 0.0 }, Event { "dynamicReleaseChanged", 0.005 } },
        { "ReleaseOneSecond", [] (EqSetting& b) { b.setDynamicRelease (1.0f); }, [] (const EqSetting& b) { return b.dynamicRelease.load(); }, 1.0, false, false, true, { "dynamicReleaseChanged", 1.0 }, Event { "dynamicReleaseChanged", 1.0 } },
    };
    // A function-local static, so ValuesIn reads the table once and each SetterCase stays alive
    // for the whole run.
    return cases;
}

class EqSettingSetter : public ::testing::TestWithParam<SetterCase>
{
};
} // namespace

TEST (EqSetting, ConstructionDefaults)
{
    // These construction values differ from those reset() restores: Q 0.5 against 0.707, range -12
    // against -3, threshold -12 against -20, attack 0.1 against 0.025.
    const EqSetting band;
    EXPECT_FALSE (band.on);
    EXPECT_FALSE (band.enabled);
    EXPECT_EQ (band.gain.load(), 0.0f);
    EXPECT_EQ (band.slope.load(), 0);
    EXPECT_EQ (band.mode.load(), 0);
    EXPECT_EQ (band.frequency.load(), 1000.0f);
    EXPECT_EQ (band.q.load(), 0.5f);
    EXPECT_TRUE (band.dynamicAutoThreshold);
    EXPECT_EQ (band.dynamicRange.load(), -12.0f);
    EXPECT_EQ (band.dynamicThreshold.load(), -12.0f);
    EXPECT_EQ (band.dynamicAttack.load(), 0.1f);
    EXPECT_EQ (band.dynamicRelease.load(), 0.1f);
    EXPECT_EQ (band.gainScale.load(), 1.0f);
    EXPECT_EQ (band.visibleDecibelRange.load(), 34.0f);
    EXPECT_EQ (band.type.load(), 0);
    // A fresh band starts clean: nothing is marked for recomputation.
    EXPECT_FALSE (band.dirty);
}

TEST_P (EqSettingSetter, StoresFlagsAndTellsBothListeners)
{
    const auto& c = GetParam();
    ListenedBand b;
    b.clear();

    c.apply (b.band);

    EXPECT_NEAR (c.read (b.band), c.stored, 1.0e-6);
    EXPECT_EQ (b.band.dirty.load(), c.dirty);
    EXPECT_EQ (b.band.parametersChanged.load(), c.changed);
    EXPECT_EQ (b.band.dynamicChanged.load(), c.dynamicChanged);
    // Exactly one parameter event per setter. Vector equality rejects extra or repeated calls.
    EXPECT_EQ (b.parameters.events, std::vector<Event> { c.parameterEvent });

    if (c.multiSelectionEvent)
        EXPECT_EQ (b.selection.events, std::vector<Event> { *c.multiSelectionEvent });
    else
        EXPECT_TRUE (b.selection.events.empty());
}

// With no listeners attached, every setter must still store its value and set the dirty flag.
TEST_P (EqSettingSetter, WithoutListenersOnlyStoresAndFlags)
{
    const auto& c = GetParam();
    EqSetting band;
    clearFlags (band);
    c.apply (band);
    EXPECT_NEAR (c.read (band), c.stored, 1.0e-6);
    EXPECT_EQ (band.dirty.load(), c.dirty);
}

INSTANTIATE_TEST_SUITE_P (AllSetters, EqSettingSetter, ::testing::ValuesIn (setterCases()),
                          [] (const ::testing::TestParamInfo<SetterCase>& info) { return std::string (info.param.name); });

TEST (EqSetting, DynamicSwitchesClearTheGainOffset)
{
    EqSetting band;
    band.dynamicGainOffset = 3.0f;
    // Switching dynamics on drops any offset left from an earlier dynamic state.
    band.setDynamicEnabled (true);
    EXPECT_EQ (band.dynamicGainOffset.load(), 0.0f);

    band.dynamicGainOffset = 3.0f;
    // Turning auto threshold off clears the offset in the same way.
    band.setDynamicAutoThreshold (false);
    EXPECT_EQ (band.dynamicGainOffset.load(), 0.0f);
}

TEST (EqSetting, GesturesReachOnlyTheParameterListener)
{
    ListenedBand b;
    b.band.beginGainGesture();
    b.band.endGainGesture();
    b.band.beginFrequencyGesture();
    b.band.endFrequencyGesture();
    // Events compare in order, so begin must come before end for each gesture.
    EXPECT_EQ (b.parameters.events, (std::vector<Event> { { "gainGestureBegin" }, { "gainGestureEnd" }, { "frequencyGestureBegin" }, { "frequencyGestureEnd" } }));
    EXPECT_TRUE (b.selection.events.empty());
}

// The type rules, starting from a bell with slope 3, gain 6 dB and dynamics on.
TEST (EqSetting, SetTypeAppliesTheTypeRules)
{
    struct Case
    {
        int type;
        bool keepsSlope, keepsGain, keepsDynamics;
    };

    // Types 0, 1 and 3 keep everything. Types 2, 4, 6 and 8 drop gain and dynamics. Type 7 drops
    // slope and dynamics. Type 5 drops all three.
    const Case cases[] = {
        { 0, true, true, true },   { 1, true, true, true },    { 2, true, false, false },
        { 3, true, true, true },   { 4, true, false, false },  { 5, false, false, false },
        { 6, true, false, false }, { 7, false, true, false },  { 8, true, false, false },
    };

    for (const auto& c : cases)
    {
        ListenedBand b;
        b.band.setSlope (3);
        b.band.setGain (6.0f);
        b.band.setDynamicEnabled (true);
        // Setup happens before clear(), so only setType's own notifications are recorded.
        b.clear();

        b.band.setType (c.type);

        EXPECT_EQ (b.band.type.load(), c.type);
        EXPECT_EQ (b.band.slope.load(), c.keepsSlope ? 3 : 0) << c.type;
        EXPECT_EQ (b.band.gain.load(), c.keepsGain ? 6.0f : 0.0f) << c.type;
        EXPECT_EQ (b.band.dynamicEnabled.load(), c.keepsDynamics) << c.type;
        EXPECT_TRUE (b.band.dirty);
        EXPECT_TRUE (b.band.parametersChanged);

        // The expected order is slope, then gain, then dynamics, and typeChanged always comes
        // last.
        std::vector<Event> expected;

        if (! c.keepsSlope)
            expected.push_back ({ "slopeChanged", 0.0 });

        if (! c.keepsGain)
            expected.push_back ({ "gainChanged", 0.0 });

        if (! c.keepsDynamics)
            expected.push_back ({ "dynamicEnabledChanged", 0.0 });

        expected.push_back ({ "typeChanged", static_cast<double> (c.type) });
        EXPECT_EQ (b.parameters.events, expected) << c.type;
    }
}

TEST (EqSetting, ResetRestoresResetValuesAndKeepsEditorFields)
{
    ListenedBand b;
    b.band.changeOn (true);
    b.band.setEnabled (true);
    b.band.setType (1);
    b.band.setGain (9.0f);
    b.band.setQ (3.0f);
    b.band.setFrequency (300.0f);
    b.band.setSlope (2);
    b.band.setMode (4);
    b.band.setDynamicEnabled (true);
    b.band.setDynamicSideChain (true);
    b.band.pairedStageQ = true;
    b.band.gainScale = 0.5f;
    b.band.cutBypass = true;
    b.band.visibleDecibelRange = 20.0f;
    b.band.dynamicGainOffset = 2.0f;
    b.clear();

    // Reset restores everything except the editor fields cutBypass and visibleDecibelRange, which
    // keep 20 dB and true.
    b.band.reset();

    EXPECT_FALSE (b.band.on);
    EXPECT_FALSE (b.band.enabled);
    EXPECT_EQ (b.band.gain.load(), 0.0f);
    EXPECT_EQ (b.band.q.load(), 0.707f);
    EXPECT_EQ (b.band.frequency.load(), 1000.0f);
    EXPECT_EQ (b.band.type.load(), 0);
    EXPECT_EQ (b.band.slope.load(), 0);
    EXPECT_EQ (b.band.mode.load(), 0);
    EXPECT_FALSE (b.band.dynamicEnabled);
    EXPECT_TRUE (b.band.dynamicAutoThreshold);
    EXPECT_EQ (b.band.dynamicRange.load(), -3.0f);
    EXPECT_EQ (b.band.dynamicThreshold.load(), -20.0f);
    EXPECT_EQ (b.band.dynamicAttack.load(), 0.025f);
    EXPECT_EQ (b.band.dynamicRelease.load(), 0.1f);
    EXPECT_FALSE (b.band.dynamicSideChain);
    EXPECT_FALSE (b.band.pairedStageQ);
    EXPECT_EQ (b.band.gainScale.load(), 1.0f);
    EXPECT_EQ (b.band.dynamicGainOffset.load(), 0.0f);
    EXPECT_TRUE (b.band.cutBypass);
    EXPECT_EQ (b.band.visibleDecibelRange.load(), 20.0f);
    EXPECT_TRUE (b.band.dirty);
    EXPECT_TRUE (b.band.parametersChanged);

    ASSERT_GE (b.parameters.events.size(), 2u);
    // onChanged must come first. typeChanged only needs to appear somewhere, and the order of the
    // remaining events is not fixed.
    EXPECT_EQ (b.parameters.events.front(), (Event { "onChanged", 0.0 }));
    EXPECT_NE (std::find (b.parameters.events.begin(), b.parameters.events.end(), Event { "typeChanged", 0.0 }), b.parameters.events.end());
}

TEST (EqSetting, CopyCarriesSettingsButNeverListeners)
{
    ListenedBand source;
    source.band.changeOn (true);
    source.band.setEnabled (true);
    source.band.setGain (4.0f);
    source.band.setQ (2.5f);
    source.band.setFrequency (440.0f);
    source.band.setSlope (2);
    source.band.setMode (3);
    source.band.setDynamicRange (-9.0f);
    source.band.pairedStageQ = true;
    source.band.cutBypass = true;
    source.band.visibleDecibelRange = 12.0f;
    source.clear();

    // Copying carries pairedStageQ but not cutBypass or visibleDecibelRange. The copy has those at
    // their defaults of false and 34.
    EqSetting copy (source.band);
    EXPECT_TRUE (copy.on);
    EXPECT_TRUE (copy.enabled);
    EXPECT_EQ (copy.gain.load(), 4.0f);
    EXPECT_EQ (copy.q.load(), 2.5f);
    EXPECT_EQ (copy.frequency.load(), 440.0f);
    EXPECT_EQ (copy.slope.load(), 2);
    EXPECT_EQ (copy.mode.load(), 3);
    EXPECT_EQ (copy.dynamicRange.load(), -9.0f);
    EXPECT_TRUE (copy.pairedStageQ);
    EXPECT_FALSE (copy.cutBypass);
    EXPECT_EQ (copy.visibleDecibelRange.load(), 34.0f);

    // Neither the copy nor its edits reach the source's listeners.
    copy.setGain (1.0f);
    // The listeners belong to the source only, so the copy's setGain must reach nobody.
    EXPECT_TRUE (source.parameters.events.empty());
    EXPECT_TRUE (source.selection.events.empty());
}

TEST (EqSetting, CopyAppliesTheSourceTypeRules)
{
    EqSetting source;
    // The fields are written directly, bypassing setType, so only the copy constructor can apply
    // the type-5 rules checked below.
    source.type = 5;
    source.slope = 3;
    source.gain = 6.0f;
    source.dynamicEnabled = true;

    const EqSetting copy (source);
    EXPECT_EQ (copy.type.load(), 5);
    EXPECT_EQ (copy.slope.load(), 0);
    EXPECT_EQ (copy.gain.load(), 0.0f);
    EXPECT_FALSE (copy.dynamicEnabled);
}

TEST (EqSetting, CopyIntoAListenedBandNotifiesAsTheSettersDoButNotTheGain)
{
    EqSetting source;
    source.changeOn (true);
    source.setGain (5.0f);
    source.setFrequency (250.0f);

    ListenedBand target;
    target.clear();
    // copyFrom into a listened band notifies like the setters, but skips gainChanged and gainMoved
    // even though the gain is copied.
    target.band.copyFrom (source);

    EXPECT_EQ (target.band.gain.load(), 5.0f);

    for (const auto& e : target.parameters.events)
        EXPECT_NE (e.name, "gainChanged");

    for (const auto& e : target.selection.events)
        EXPECT_NE (e.name, "gainMoved");

    // onChanged comes first here, as it does for reset().
    EXPECT_EQ (target.parameters.events.front(), (Event { "onChanged", 1.0 }));
    EXPECT_NE (std::find (target.parameters.events.begin(), target.parameters.events.end(), Event { "frequencyChanged", 250.0 }),
               target.parameters.events.end());
    EXPECT_NE (std::find (target.parameters.events.begin(), target.parameters.events.end(), Event { "typeChanged", 0.0 }),
               target.parameters.events.end());
}

TEST (EqSetting, StageQFollowsTypeSlopeAndUserQ)
{
    float stageQ[EqSetting::kMaxStages] {};
    EqSetting band;

    // Type 1 with user Q 10 yields a single stage Q of 1.4721194.
    band.type = 1;
    band.computeStageQ (stageQ, 10.0f);
    EXPECT_NEAR (stageQ[0], 1.4721194f, 1.0e-6f);

    band.type = 0;
    band.slope = 3;
    // For a type-0 bell at slope 3, all four stages take the user Q unchanged.
    band.computeStageQ (stageQ, 3.0f);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (stageQ[i], 3.0f);

    band.type = 2;
    band.slope = 1;
    // At the Butterworth Q, type 2 slope 1 gives the fourth-order pair 1 / (2 sin(π/8)) ≈ 1.3066
    // and 1 / (2 sin(3π/8)) ≈ 0.5412, in ascending order.
    band.computeStageQ (stageQ, 0.70710677f);
    EXPECT_NEAR (stageQ[0], 0.5411961f, 1.0e-6f);
    EXPECT_NEAR (stageQ[1], 1.306563f, 1.0e-6f);

    band.computeStageQ (stageQ, 40.0f);
    // With a user Q of 40, the top stage ends within 0.5 of 40.
    EXPECT_NEAR (stageQ[1], 40.0f, 0.5f);

    band.pairedStageQ = true;
    band.slope = 3;
    band.computeStageQ (stageQ, 9.0f);
    // With pairedStageQ at slope 3, stages 0 and 3 take the rounded values 0.541 and 1.307, even
    // though the user Q is 9.
    EXPECT_EQ (stageQ[0], 0.541f);
    EXPECT_EQ (stageQ[3], 1.307f);
}

// The parameter listener is called with the band's lock free (it takes the host parameter's lock,
// which a host change may hold while waiting for this band); the multi-selection listener with it held.
TEST (EqSetting, ParameterListenerRunsWithTheLockReleasedMultiSelectionWithItHeld)
{
    // A lock that lets its owner re-enter would make a same-thread tryEnter succeed, so the probe
    // tries from a separate thread.
    struct LockProbe
    {
        static bool lockIsFreeElsewhere (EqSetting& band)
        {
            bool free = false;
            std::thread other ([&] {
                free = band.getLock().tryEnter();

                if (free)
                    band.getLock().exit();
            });
            // Joined before free is read, so the result is complete and the thread's write is
            // visible.
            other.join();
            return free;
        }
    };

    struct ProbingParameterListener : eqtest::RecordingParameterListener
    {
        EqSetting* band = nullptr;
        std::optional<bool> lockFree;
        void gainChanged (float) override { lockFree = LockProbe::lockIsFreeElsewhere (*band); }
    };

    struct ProbingSelectionListener : eqtest::RecordingMultiSelectionListener
    {
        EqSetting* band = nullptr;
        std::optional<bool> lockFree;
        void gainMoved (float) override { lockFree = LockProbe::lockIsFreeElsewhere (*band); }
    };

    EqSetting band;
    ProbingParameterListener parameters;
    ProbingSelectionListener selection;
    parameters.band = &band;
    selection.band = &band;
    band.setParameterListener (&parameters);
    band.setMultiSelectionListener (&selection);

    // A single setGain fires both probes: gainChanged on the parameter listener and gainMoved on
    // the selection listener.
    band.setGain (3.0f);

    // Detached before the ASSERTs, which may return early, and before the listeners are destroyed
    // ahead of the band.
    band.setParameterListener (nullptr);
    band.setMultiSelectionListener (nullptr);
    // Both values must be set, proving each callback actually ran before its lock result is
    // trusted.
    ASSERT_TRUE (parameters.lockFree.has_value());
    ASSERT_TRUE (selection.lockFree.has_value());
    EXPECT_TRUE (*parameters.lockFree);
    EXPECT_FALSE (*selection.lockFree);
}
