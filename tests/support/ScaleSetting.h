#pragma once

// The editor's scale as the plug-in keeps it in its settings file below HOME: a test (or a
// benchmark) stores the scale a new instance should open at, and reads back what an instance kept.

#include <juce_core/juce_core.h>

inline juce::File settingsFileBelow (const juce::File& home)
{
    return home.getChildFile (".config/BilmAudioLine/ORV-Nimbra.xml");
}

// Writes the scale into the settings file, keeping whatever else the file holds.
inline void storeScale (const juce::File& home, const juce::String& scale)
{
    const auto settings = settingsFileBelow (home);
    auto xml = juce::XmlDocument::parse (settings);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("PROPERTIES");
    juce::XmlElement* entry = nullptr;
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == "scale")
            entry = value;
    if (entry == nullptr)
    {
        entry = xml->createNewChildElement ("VALUE");
        entry->setAttribute ("name", "scale");
    }
    entry->setAttribute ("val", scale);
    settings.getParentDirectory().createDirectory();
    xml->writeTo (settings);
}

// The scale the settings file holds, or an empty string.
inline juce::String storedScale (const juce::File& home)
{
    const auto xml = juce::XmlDocument::parse (settingsFileBelow (home));
    if (xml != nullptr)
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "scale")
                return value->getStringAttribute ("val");
    return {};
}
