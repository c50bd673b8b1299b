// Writes the fuzzers' seed corpus from what the plug-in itself produces: host chunks and preset
// files of a few factory presets and of a scrambled state, and the built-in setting files.
//
//   orv_fuzz_make_seeds tests/fuzz/corpus
#include "core/OrvCore.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orv-fuzz-seeds", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int written = 0;
    {
        OrvCore core; // installs the built-in banks into the fresh home
        const juce::File presets (core.getPresetsFolder());

        const auto writeState = [&] (const juce::String& name) {
            juce::MemoryBlock chunk;
            core.getStateInformation (chunk);
            corpus.getChildFile ("state_chunk").getChildFile (name + ".chunk").replaceWithData (chunk.getData(), chunk.getSize());
            core.savePreset (corpus.getChildFile ("preset_file").getChildFile (name + ".orvnimbra").getFullPathName());
            written += 2;
        };

        writeState ("default");
        for (const char* name : { "Factory ORV/Drums/Drum Room.orvnimbra", "Factory ORV/Pads & Synths/Chord Dream.orvnimbra",
                                  "Factory ORV/FX/FX Sync Offsets 16.orvnimbra" })
        {
            const auto file = presets.getChildFile (name);
            if (core.loadPresetFile (file) != orv::PresetLoadResult::loaded)
            {
                std::fprintf (stderr, "missing factory preset %s\n", name);
                return 1;
            }
            writeState (file.getFileNameWithoutExtension());
            // The factory files themselves have an older shape than what the plug-in writes.
            file.copyFileTo (corpus.getChildFile ("preset_file").getChildFile ("factory " + file.getFileName()));
            ++written;
        }

        juce::Random random (13);
        for (auto* parameter : core.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        writeState ("scrambled");

        for (const char* name : { "Default Crisp", "Room Big", "Crisp Short" })
        {
            presets.getChildFile (juce::String (name) + ".orvnimbraparam")
                .copyFileTo (corpus.getChildFile ("reverb_setting").getChildFile (juce::String (name) + ".orvnimbraparam"));
            ++written;
        }
    }
    home.deleteRecursively();
    std::printf ("%d seed files written below %s\n", written, corpus.getFullPathName().toRawUTF8());
    return 0;
}
