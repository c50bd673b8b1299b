#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/params.h>

class HostedClapPlugin;

// A CLAP parameter seen through JUCE's parameter interface. CLAP has no normalised domain: the
// host knows only the plain range, so 0..1 here spans min..max linearly (stepped parameters snap to
// whole values), the way a CLAP host's generic automation does. Its ID is the CLAP id as a decimal.
class HostedClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    HostedClapParameter (HostedClapPlugin& owner, const clap_param_info_t& info);

    clap_id getClapId() const noexcept { return id; }
    const juce::String& getModulePath() const noexcept { return modulePath; }
    double toPlain (float normalised) const noexcept;
    float toNormalised (double plain) const noexcept;

    juce::String getParameterID() const override { return juce::String (id); }
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maximumStringLength) const override { return name.substring (0, maximumStringLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return stepped; }
    bool isAutomatable() const override { return automatable; }

private:
    HostedClapPlugin& owner;
    clap_id id;
    juce::String name, modulePath;
    double minValue, maxValue;
    float defaultValue;
    bool stepped, automatable;
};
