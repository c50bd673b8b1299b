#include "core/ParameterText.h"

#include "engine/MixGain.h"
#include "engine/ReverbEngine.h"

#include <cmath>

namespace orv::ParameterText
{
namespace
{
float leadingNumber (const juce::String& text)
{
    return static_cast<float> (text.getDoubleValue());
}

// The number after any leading white space and one optional prefix character, such as the "x" of
// a time factor.
float numberAfterPrefix (const juce::String& text, juce::juce_wchar prefix)
{
    auto t = text.trimStart();
    if (t.startsWithChar (prefix))
        t = t.substring (1);
    return leadingNumber (t);
}

bool startsWithIgnoringCase (const juce::String& text, const char* word)
{
    return text.trimStart().startsWithIgnoreCase (word);
}

// Both note choices have 24 steps: the step n is 23 a + 0.5 rounded down, a being the engine's
// amount (the grain sync time's value, the delay's value squared).
constexpr int kNoteSteps = 24;

// "1/3", "1/4T", "3/16.": a note value, offered or not, never a number to be read up to its slash.
bool isNoteValue (const juce::String& typed)
{
    return typed.containsChar ('/');
}

// The delay's control squares its value before the engine reads it.
float delayValueForAmount (float amount)
{
    return std::sqrt (juce::jlimit (0.0f, 1.0f, amount));
}

// The middle of a step, where the texts are looked up, so that a value read back from a note
// shows that note again however the squaring rounds.
float delayValueOfStep (int n)
{
    return delayValueForAmount ((float) n / (float) (kNoteSteps - 1));
}
} // namespace

juce::String percentText (float x)
{
    return juce::String (static_cast<double> (x * 100.0f), 2) + "%";
}

float percentValue (const juce::String& text)
{
    return leadingNumber (text) * 0.01f;
}

juce::String decibelText (float x)
{
    return juce::Decibels::toString (juce::Decibels::gainToDecibels (mixGain (x)));
}

float decibelValue (const juce::String& text)
{
    if (startsWithIgnoringCase (text, "-inf"))
        return 0.0f;
    const double db = text.getDoubleValue();
    if (db <= -100.0)
        return 0.0f;
    const double gain = std::pow (10.0, db / 20.0);
    return static_cast<float> (std::log (19.0 * gain + 1.0) / std::log (20.0));
}

float plainValue (const juce::String& text)
{
    return leadingNumber (text);
}

juce::String windowText (float x)
{
    return juce::String (static_cast<int> (std::floor (x * 12.0f + 1.5f))) + " W";
}

juce::String stepCountText (int n)
{
    return juce::String (static_cast<double> (n + 1), 0);
}

juce::String timeFactorText (float x)
{
    const float f = x > 0.5f ? 6.0f * x - 2.0f : 1.8f * x + 0.1f;
    return "x" + juce::String (static_cast<double> (f), 2);
}

float timeFactorValue (const juce::String& text)
{
    const float f = numberAfterPrefix (text, 'x');
    return f > 1.0f ? (f + 2.0f) / 6.0f : (f - 0.1f) / 1.8f;
}

juce::String colourPercentText (float x)
{
    return juce::String (static_cast<double> (200.0f * x - 100.0f), 2) + "%";
}

float colourPercentValue (const juce::String& text)
{
    return (leadingNumber (text) + 100.0f) / 200.0f;
}

juce::String semitoneText (float x)
{
    return juce::String (static_cast<double> (x), 2);
}

juce::String integerText (int n)
{
    return juce::String (n);
}

int integerValue (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    long long value = 0;
    while (p.isDigit())
    {
        value = value * 10 + (p.getAndAdvance() - '0');
        if (value > std::numeric_limits<int>::max())
            break;
    }
    value = std::min<long long> (value, std::numeric_limits<int>::max());
    return static_cast<int> (negative ? -value : value);
}

juce::String bitsText (float x)
{
    return juce::String (static_cast<int> (x * 22.0f + 2.5f)) + " Bit";
}

float bitsValue (const juce::String& text)
{
    return leadingNumber (text) * 0.045454547f - 0.11363637f;
}

juce::String sampleRateText (float x)
{
    if (! (x < 1.0f))
        return "OFF";
    return juce::String (static_cast<int> (x * 48000.0f)) + "Hz";
}

float sampleRateValue (const juce::String& text)
{
    if (startsWithIgnoringCase (text, "off"))
        return 1.0f;
    return static_cast<float> (text.getDoubleValue() * (1.0 / 48000.0));
}

juce::String delayText (float x, bool sync)
{
    return juce::String (ReverbEngine::delayTimeTextFor (x * x, sync).text);
}

float delayValue (const juce::String& text, bool sync, float standing)
{
    const auto typed = text.trim();
    if (typed.startsWithIgnoreCase ("off"))
        return 0.0f;

    if (isNoteValue (typed))
    {
        if (sync)
            for (int n = 0; n < kNoteSteps; ++n)
                if (typed.equalsIgnoreCase (delayText (delayValueOfStep (n), true)))
                    return delayValueOfStep (n);
        return standing;
    }

    // A decimal comma, as a user whose locale writes one types it, is a point.
    const auto time = typed.replaceCharacter (',', '.');
    double seconds = time.getDoubleValue();
    if (std::isnan (seconds))
        return standing;
    if (time.endsWithIgnoreCase ("ms"))
        seconds *= 0.001;
    return delayValueForAmount (static_cast<float> (seconds / 4.0));
}

juce::String grainSyncTimeText (float x)
{
    return juce::String (ReverbEngine::grainSyncTimeTextFor (x));
}

float grainSyncTimeValue (const juce::String& text, float standing)
{
    const auto typed = text.trim();
    for (int n = 0; n < kNoteSteps; ++n)
    {
        const float x = (float) n / (float) (kNoteSteps - 1);
        if (typed.equalsIgnoreCase (grainSyncTimeText (x)))
            return x;
    }
    return isNoteValue (typed) ? standing : plainValue (typed);
}
} // namespace orv::ParameterText
