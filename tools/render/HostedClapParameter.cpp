/*
 * Maps JUCE's normalised 0..1 value onto the CLAP plain range and back, and hands every read,
 * write and text conversion to the owning HostedClapPlugin by CLAP id.
 */
#include "tools/render/HostedClapParameter.h"

#include "tools/render/HostedClapPlugin.h"

#include <cmath>

HostedClapParameter::HostedClapParameter (HostedClapPlugin& ownerToUse, const clap_param_info_t& info)
    : owner (ownerToUse),
      id (info.id),
      name (juce::String::fromUTF8 (info.name)),
      modulePath (juce::String::fromUTF8 (info.module)),
      minValue (info.min_value),
      maxValue (info.max_value),
      defaultValue (0.0f),
      stepped ((info.flags & CLAP_PARAM_IS_STEPPED) != 0),
      automatable ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0)
{
    // Computed in the body after minValue and maxValue are set; a default outside the range is
    // clamped to 0 or 1.
    defaultValue = toNormalised (info.default_value);
}

double HostedClapParameter::toPlain (float normalised) const noexcept
{
    // With range 0..4 and stepped, 0.6 gives 2.4, which rounds to 2; input outside 0..1 is clamped
    // first.
    const double plain = minValue + (double) juce::jlimit (0.0f, 1.0f, normalised) * (maxValue - minValue);
    return stepped ? std::round (plain) : plain;
}

float HostedClapParameter::toNormalised (double plain) const noexcept
{
    // An empty or inverted range maps every value to 0 rather than dividing by zero or a negative
    // span.
    if (maxValue <= minValue)
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, (plain - minValue) / (maxValue - minValue));
}

float HostedClapParameter::getValue() const
{
    return toNormalised (owner.getPlainValue (id));
}

void HostedClapParameter::setValue (float newValue)
{
    owner.setPlainValue (id, toPlain (newValue));
}

juce::String HostedClapParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return owner.getValueText (id, toPlain (normalisedValue)).substring (0, maximumStringLength);
}

float HostedClapParameter::getValueForText (const juce::String& text) const
{
    if (const auto plain = owner.getValueForText (id, text))
        return toNormalised (*plain);

    // Text the plug-in cannot parse leaves the current value.
    return getValue();
}

int HostedClapParameter::getNumSteps() const
{
    if (stepped && maxValue > minValue)
        return (int) std::round (maxValue - minValue) + 1;

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}
