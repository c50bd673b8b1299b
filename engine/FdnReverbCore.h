#pragma once

#include "engine/CustomReverbSetting.h"
#include "engine/FdnLineGroup.h"
#include "engine/FdnSimd.h"
#include "engine/ModulatedRotation.h"
#include "engine/RandomModulator.h"
#include "engine/RandomModulatorQuad.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/*  The stereo feedback-delay-network reverb core.

    Forty stereo delay lines in ten groups of four, twenty-eight random modulators and seven fixed
    orthogonal 4x4 matrices. processSample runs two three-stage networks (A and B) with modulated
    two-tap allpass reads and modulated rotations; processSecondTank runs the four-stage diffusion
    tank on the same kind of core (the engine's second core). A core is only ever used through one
    of the two.

    Loop gain. The two-tap read's leaky allpass has a gain slightly above 1 over most of the band;
    with two of them in each loop a frozen tail would creep up until it clips. The output taps keep
    that read, but the signal that goes around the loop is read through an exact allpass from the
    same taps (gain 1 at every frequency), and the feedback is trimmed a little below diffusion,
    a little more with deeper modulation since moving taps pump some energy in. Every loop thus
    stays below 1 at every size, and at size 1 (freeze) the tail holds its level.

    Setting handover. The setting is written by the message thread (editor, preset and state
    loading) while the audio thread runs processSample:

        core.setCustomSetting (newSetting);   // checked and stored; does not rebuild yet
        core.requestRebuild();                 // the next processed sample runs on the new lines

    The writer stores the setting under a small lock that only non-audio threads wait on, then
    raises the atomic rebuild flag with release order. The audio thread sees the flag with acquire
    order at the start of a sample and copies the 48 values with a try-lock; should a writer be in
    the middle of a new write, the copy is retried on the next sample instead of waiting. The
    audio thread works on its own copy of the values, so a writer never changes a gain in the
    middle of a sample. requestRebuild builds the new lines on the writer's thread, at the rate the
    core runs at; the audio thread only swaps them in and leaves the old ones in their place, to be
    freed by the next writer or the destructor. Only when the rate changed in between does the
    audio thread build them itself (and allocate, as a sample-rate change does).

    A core is not safe to process from two threads at once; the editor's preview owns its own.
*/
class FdnReverbCore
{
public:
    using Matrix = ModulatedRotation::Matrix;
    using Vector = ModulatedRotation::Vector;

    enum class LineGroup { A1, A2, A3, B1, B2, B3, Tank1, Tank2, Tank3, Tank4 };
    enum class ModulatorGroup { A1, A3, B1, Tank, B3, RotationLeft, RotationRight };

    static constexpr int kLinesPerGroup = 4;
    static constexpr int kMatrixCount = 7;
    static constexpr float kReferenceRate = 44100.0f;

    /** Builds a core with the "Default" setting, prepared at 44.1 kHz and silent. */
    FdnReverbCore();

    /** Rebuilds every line and modulator for the rate from the current setting; the tail is lost. */
    void prepare (float newSampleRate);

    /** Silences lines and feedback; keeps lengths, modulators and setting. */
    void clear() noexcept;

    /** One stereo sample through both networks, in place. size 0..1, modulationDepth 0..1
        (values outside are limited to that range). Rebuilds first when a new setting is pending. */
    void processSample (float& left, float& right, float size, float modulationDepth);

    /** processSample on `count` samples in turn, in place, sample i with sizes[i]: the same samples
        to the bit. A pending setting is taken before the first sample. */
    void processSpan (float* left, float* right, const float* sizes, int count, float modulationDepth);

    /** One stereo sample through the four-stage diffusion tank, in place; amount 0..1 and
        modulationDepth 0..1 (limited to that range). */
    void processSecondTank (float& left, float& right, float amount, float modulationDepth) noexcept;

    /** processSecondTank on `count` samples in turn, in place, sample i with amounts[i]. */
    void processSecondTankSpan (float* left, float* right, const float* amounts, int count, float modulationDepth) noexcept;

    /** Derives diffusion and the second tank's output gain from a size value, when it changed. */
    void updateDiffusion (float size) noexcept;

    //==============================================================================
    /** A copy of the setting last written (name and 48 values). Not for the audio thread. */
    CustomReverbSetting getCustomSetting() const;

    /** Checks and stores a setting (see CustomReverbSetting::sanitise); does not raise the
        rebuild flag. Not for the audio thread. */
    void setCustomSetting (const CustomReverbSetting& newSetting);

    /** Renames the stored setting; its values and the running network stay as they are. */
    void setCustomSettingName (const juce::String& newName);

    /** Builds lines for the stored setting and makes the next processed sample run on them.
        Allocates; not for the audio thread. */
    void requestRebuild();

    bool isRebuildPending() const noexcept;

    //==============================================================================
    float getSampleRate() const noexcept { return sampleRate; }
    float getLastAmount() const noexcept { return lastAmount; }
    float getDiffusion() const noexcept { return diffusion; }
    float getDiffusionFeedback() const noexcept { return diffusionFeedback; }

    int getLineLength (LineGroup group, int index) const noexcept;
    /** A copy of one modulator as it stands now. */
    RandomModulator getModulator (ModulatorGroup group, int index) const noexcept;

    static const std::array<Matrix, kMatrixCount>& getMixMatrices() noexcept;

    /** Base lengths of the four tank line groups, in samples at 44.1 kHz. */
    static const std::array<float, 16>& getTankLengths() noexcept;

    /** The smallest prime not below n for n >= 4; n itself below 4. */
    static int applyPrimeRule (int n) noexcept;

    /** The factor on diffusion that feeds stage 3 back into stage 1 (below 1; see the class notes). */
    float getLoopTrim (float modulationDepth) const noexcept;

private:
    using LineArray = FdnLineGroup;
    using Float4 = FdnSimd::Float4;

    struct NetworkValues
    {
        float delay[CustomReverbSetting::kDelayCount];
        float input[CustomReverbSetting::kGainCount];
        float output1[CustomReverbSetting::kGainCount];
        float output2[CustomReverbSetting::kGainCount];
    };

    // The gains of `active` as the four-lane groups use them; output2 is split into the lanes
    // that stage 2 (lanes 2 and 3) and stage 3 (lanes 0 and 1) add, with zeros elsewhere.
    struct GroupGains
    {
        Float4 input, output1, output2Stage2, output2Stage3;
    };

    // One sample of each network in the four-lane build; loopTrim is getLoopTrim (depth).
    void processSampleNarrow (float& left, float& right, float depth, float loopTrim) noexcept;
    // The second tank's stage 1 feedback and stage 2 allpass gains for an amount, with the amount
    // they were worked out for.
    struct TankGains
    {
        float amount = 0.0f, feedback = 0.0f, allpass = 0.0f;
        bool valid = false;
    };

    // The gains for `amount`, worked out into `gains` (and the diffusion updated) when the amount
    // differs from the one they hold.
    const TankGains& tankGainsFor (float amount, TankGains& gains) noexcept;
    void processSecondTankNarrow (float& left, float& right, const TankGains& gains, float depthScale) noexcept;

    // The same samples with both channels in one register, for processors with AVX2; renders bit
    // for bit like the four-lane build. A span runs in one loop, so what every sample reads (the
    // groups' positions and gains, the matrices) can stay in registers from one to the next.
    [[gnu::target ("avx2")]] void processSpanWide (float* left, float* right, const float* sizes, int count, float depth) noexcept;
    [[gnu::target ("avx2")]] void processSecondTankSpanWide (float* left, float* right, const float* amounts, int count,
                                                            float depthScale) noexcept;
    [[gnu::target ("avx2"), gnu::always_inline]] inline void processSampleWide (float& left, float& right, float depth,
                                                                               float loopTrim) noexcept;
    [[gnu::target ("avx2"), gnu::always_inline]] inline void processSecondTankWide (float& left, float& right,
                                                                                   const TankGains& gains,
                                                                                   float depthScale) noexcept;

    // Lines of the six network groups, built away from the audio thread for a setting.
    struct PreparedLines
    {
        NetworkValues values;
        float sampleRate = 0.0f;
        FdnLineGroup a1, a2, a3, b1, b2, b3;
    };

    // Takes the pending setting: true when the lines were swapped in from the prepared ones,
    // false when they still have to be built here (or nothing could be taken yet).
    enum class Taken
    {
        nothing,
        swappedIn,
        buildHere
    };

    bool takePendingSetting() noexcept;
    Taken takePendingRebuild() noexcept;
    void rebuild (float newSampleRate);
    static void buildNetworkLines (const NetworkValues& values, float newSampleRate, FdnLineGroup* groups[6]);
    void restartModulators (float newSampleRate);
    void updateGroupGains() noexcept;
    static NetworkValues valuesOf (const CustomReverbSetting& s) noexcept;

    LineArray& lines (LineGroup group) noexcept;
    const LineArray& lines (LineGroup group) const noexcept;

    LineArray linesA1, linesA2, linesA3, linesB1, linesB2, linesB3;
    LineArray tankLines1, tankLines2, tankLines3, tankLines4;

    // The modulated groups' modulators, each network's two groups side by side (stage 1 in lanes
    // 0-3, stage 3 in 4-7), and the tank's.
    RandomModulatorPair modsA, modsB;
    RandomModulatorQuad modTank;

    // The rotation modulators grouped as the rotations use them: network A's rotation and the
    // tank's turn by left 0, 1 and right 0, 1 (lanes 0-3); network B's by left 2, 3 and right 2, 3
    // (lanes 4-7).
    RandomModulatorPair rotationMods;

    // Left, then right: the eight-lane build moves each pair as one.
    Float4 feedA[2] {}, feedB[2] {};
    GroupGains gainsA {}, gainsB {};

    float lastAmount = -1.0f;
    float diffusion = -1.0f;
    float diffusionFeedback = -1.0f;
    float sampleRate = kReferenceRate;
    float loopTrimPerDepth = 0.0f;

    // Audio side: the values the running network was built from and reads every sample.
    NetworkValues active;

    // Writer side: the setting as last written, with its name.
    mutable juce::SpinLock settingLock;
    CustomReverbSetting setting;
    std::atomic<bool> rebuildPending { false };
    std::unique_ptr<PreparedLines> preparedLines; // both under settingLock
    std::unique_ptr<PreparedLines> retiredLines;
    std::atomic<float> linesRate { kReferenceRate };

    JUCE_DECLARE_NON_COPYABLE (FdnReverbCore)
};
