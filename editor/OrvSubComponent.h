#pragma once

#include "core/OrvConstants.h"
#include "editor/GrainTuneSlider.h"
#include "editor/IColourChanged.h"
#include "editor/IGrainTuneCallback.h"
#include "editor/INewSettingAdded.h"
#include "editor/OrvGrainInputButton.h"
#include "editor/OrvGrainWindowKnobComponent.h"
#include "uikit/OrvLookAndFeel.h"
#include "editor/OrvSplashScreen.h"
#include "editor/OrvWaveformView.h"
#include "uikit/widgets/ImageSlider.h"
#include "uikit/widgets/OrvIconButtonComponent.h"
#include "uikit/widgets/OrvKnobComponent.h"
#include "uikit/widgets/OrvMeterComponent.h"
#include "uikit/widgets/OrvSimpleComboBox.h"
#include "uikit/widgets/OrvTextButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class OrvCore;
class OrvNimbraGraphicEq;
class OrvPresetPopupMenu;
class ToolbarComponent;

/*  The whole user interface, laid out once at the design size (1314 x 1000); the shell scales it.
    Every control is bound to its parameter through the tree state's attachments, so host
    automation, presets and undo move the controls and the controls move the parameters.

    A tick every 40 ms, which the shell gives while the host shows the editor, feeds the meters,
    the waveform strip and the grain steps from what the engine publishes, lets the graphic EQ and
    the preset bar catch up with changes made elsewhere, refreshes the value texts that follow the
    host tempo, follows the host's track colour and dims the grain section while the grains cannot
    be heard. Each repaints only what moved. Nothing here touches the audio thread but through
    atomics.
*/
class OrvSubComponent : public juce::Component,
                        public IColourChanged,
                        public IGrainTuneCallback,
                        private juce::ActionListener,
                        public INewSettingAdded
{
public:
    OrvSubComponent (OrvCore& processor, OrvLookAndFeel& lookAndFeel);
    ~OrvSubComponent() override;

    static constexpr int designWidth = 1314;
    static constexpr int designHeight = 1000;

    enum class Kind
    {
        knob,
        windowKnob,
        grainInput,
        grainStep,
        comboBox,
        textButton,
        meter,
        fader,
        valueLabel,
        iconButton,
        settingBox,
        waveform
    };

    // One child of the content: what it is, what it says, the parameter it is bound to and its
    // bounds at the design size. resized() places every child from this table.
    struct LayoutRow
    {
        const char* role;
        Kind kind;
        const char* label;       // knob and button text; empty for the rest
        const char* parameterId; // empty: bound to none
        int x, y, width, height;

        juce::Rectangle<int> bounds() const noexcept { return { x, y, width, height }; }
    };

    static const std::vector<LayoutRow>& layout();
    static const LayoutRow& rowFor (const juce::String& role);

    // The child a row of the table describes, or nullptr.
    juce::Component* componentFor (const juce::String& role) const;

    // The grain section and its title bar: what the dimming repaints.
    static juce::Rectangle<int> grainSectionArea();

    // A label of the meter scale between the faders, as paint draws it.
    struct ScaleLabel
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Justification justification;
    };
    std::vector<ScaleLabel> meterScaleLabels() const;
    static juce::Font meterScaleFont();
    static constexpr int kScaleLabelWidth = 30;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    void colourChanged (orv::ColourTheme theme) override;
    void resetAllNotes() override;
    void randomAllNotes() override;
    void newSettingAdded() override;

    // One pass of the 40 ms tick.
    void tick();

    const orv::ColourTheme& getTheme() const noexcept { return theme; }
    const juce::Array<juce::File>& getSettingFiles() const noexcept { return settingFiles; }
    OrvSimpleComboBox& getSettingBox() noexcept { return *settingBox; }
    OrvMeterComponent& getOutputMeter() noexcept { return *outputMeter; }
    OrvMeterComponent& getDuckMeter() noexcept { return *duckMeter; }
    OrvWaveformView& getWaveformView() noexcept { return *waveformView; }
    GrainTuneSlider& getStep (int index) noexcept { return *tuneSliders[(size_t) index]; }
    OrvSplashScreen& getSplashScreen() noexcept { return *splashScreen; }
    OrvIconButtonComponent& getKeepSettingButton() noexcept { return *keepSettingButton; }
    juce::Label& getDryValueLabel() noexcept { return *dryValueLabel; }
    juce::Label& getWetValueLabel() noexcept { return *wetValueLabel; }
    OrvNimbraGraphicEq& getGraphicEq() noexcept { return *graphicEq; }
    OrvPresetPopupMenu& getPresetMenu() noexcept { return *presetMenu; }
    ToolbarComponent& getToolbar() noexcept { return *toolbar; }
    bool isDelayEditorShown() const noexcept { return delayEditorShown; }
    bool isGrainSectionActive() const noexcept { return grainAlpha == 1.0f; }
    int getTickCounter() const noexcept { return tickCounter; }

    // Where the grain section's titles and controls take their alpha from while it is dimmed.
    static constexpr float dimmedAlpha = 0.5f;
    static constexpr float stepOutsideAlpha = 0.4f;
    static constexpr int tickIntervalMs = 40;
    static constexpr int ticksPerSlowPass = 20;
    static constexpr int splashStripHeight = 90;

private:
    enum Knob
    {
        grainSizeKnob,
        grainDensityKnob,
        grainDetuneKnob,
        grainWindowKnob,
        bitsKnob,
        sampleRateKnob,
        sizeKnob,
        delayKnob,
        duckingKnob,
        grainSyncTimeKnob,
        diffuseFeedbackKnob,
        diffuseKnob,
        gateKnob,
        colourKnob,
        stereoKnob,
        grainDelayFeedbackKnob,
        grainDelayTimeKnob,
        grainDelayColourKnob,
        sequenceLengthKnob,
        grainMixKnob,
        numKnobs
    };

    enum TextButtonIndex
    {
        sideChainButton,
        bypassButton,
        freezeButton,
        delaySyncButton,
        eqLockButton,
        eqBypassButton,
        midiTriggerButton,
        grainSyncButton,
        wetSoloButton,
        mixLockButton,
        numTextButtons
    };

    void actionListenerCallback (const juce::String& message) override;

    void createControls();
    void bindControls();
    void installCallbacks();
    void dimSteps();
    void updateSyncVisibility();
    // Opaque while the grains can be heard, dimmed otherwise.
    float grainSectionAlpha() const;
    void applyGrainDimming (float target);
    void settingChosen();
    // The preset menu with its panels, the toolbar and the browser; the graphic EQ follows the EQ bypass.
    void createPanels();
    void paintMeterScale (juce::Graphics& g);
    void paintSectionTitles (juce::Graphics& g);
    std::vector<juce::Component*> grainSectionControls() const;

    OrvLookAndFeel& lookAndFeel;
    OrvCore& processor;
    juce::ColourGradient backgroundGradient;
    int tickCounter = 0;
    juce::Array<juce::File> settingFiles;
    juce::uint32 lastTrackColour = 0x01112233;
    bool takeTrackColour = false;
    orv::ColourTheme theme;
    float grainAlpha = -1.0f; // the dimming target last applied
    juce::Image backgroundTexture;

    std::unique_ptr<OrvWaveformView> waveformView;
    std::unique_ptr<OrvSplashScreen> splashScreen;
    std::unique_ptr<OrvIconButtonComponent> keepSettingButton;
    std::unique_ptr<OrvIconButtonComponent> settingEditorButton;
    std::unique_ptr<OrvMeterComponent> outputMeter;
    std::unique_ptr<OrvMeterComponent> duckMeter;
    std::unique_ptr<OrvSimpleComboBox> settingBox;
    std::unique_ptr<ImageSlider> drySlider, wetSlider;
    std::array<std::unique_ptr<OrvKnobComponent>, numKnobs> knobs;
    std::unique_ptr<OrvGrainInputButton> grainInputButton;
    std::array<std::unique_ptr<GrainTuneSlider>, GrainParameters::kNumSteps> tuneSliders;
    std::unique_ptr<OrvSimpleComboBox> playModeBox;
    std::unique_ptr<juce::Label> dryValueLabel, wetValueLabel;
    std::array<std::unique_ptr<OrvTextButton>, numTextButtons> textButtons;
    std::unique_ptr<OrvNimbraGraphicEq> graphicEq;
    // The menu owns the colour dialog and the delay-network editor; the toolbar refers to the
    // menu and owns the preset browser, so it goes first.
    std::unique_ptr<OrvPresetPopupMenu> presetMenu;
    std::unique_ptr<ToolbarComponent> toolbar;
    bool delayEditorShown = false;

    // Declared after every control, so they go before the controls they hold.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> playModeAttachment;
    std::unique_ptr<juce::ParameterAttachment> dryTextAttachment, wetTextAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvSubComponent)
};
