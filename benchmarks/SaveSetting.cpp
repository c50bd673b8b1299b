// Writes a preset file from parameter values, as the plug-in itself saves one: the random search
// keeps its heaviest setting this way.
//   orv_save_setting OUTPUT NAME INDEX=VALUE...   (the host's parameter index, values normalised to
//   0..1 as a host sets them)
#include "core/OrvCore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: orv_save_setting OUTPUT NAME INDEX=VALUE...\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OrvCore core;

    for (auto* parameter : core.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const auto& parameters = core.getParameters();
    for (int i = 3; i < argc; ++i)
    {
        const juce::String setting (argv[i]);
        const int index = setting.upToFirstOccurrenceOf ("=", false, false).getIntValue();
        if (! juce::isPositiveAndBelow (index, parameters.size()))
        {
            std::fprintf (stderr, "orv_save_setting: no parameter %d\n", index);
            return 1;
        }
        parameters[index]->setValueNotifyingHost (setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }

    core.setCurrentPresetName (argv[2]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (const auto saved = core.savePreset (output.getFullPathName()); saved.failed())
    {
        std::fprintf (stderr, "orv_save_setting: cannot write %s: %s\n", argv[1], saved.getErrorMessage().toRawUTF8());
        return 1;
    }
    return 0;
}
