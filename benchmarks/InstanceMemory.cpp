// Resident memory per plug-in instance, measured as a host meets it: instances of the processor
// are made one after another in this one process, each prepared, given a preset and fed enough
// noise to write every ring it holds once; the figure is the growth of the process's resident set
// per instance after the first (the first also pays for code, tables and the library's own
// start-up).
//   orv_instance_memory PRESET SAMPLE_RATE [INSTANCES=6] [SECONDS=12]
#include "core/OrvCore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return -1;
}

void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: orv_instance_memory PRESET SAMPLE_RATE [INSTANCES] [SECONDS]\n");
        return 2;
    }

    const juce::File preset (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const double rate = std::atof (argv[2]);
    const int count = argc > 3 ? std::max (2, std::atoi (argv[3])) : 6;
    const double seconds = argc > 4 ? std::atof (argv[4]) : 12.0;
    constexpr int kBlock = 512;

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<OrvCore>> instances;
    std::vector<long> resident;
    juce::Random random (25);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;

    for (int n = 0; n < count; ++n)
    {
        auto core = std::make_unique<OrvCore>();
        core->setRateAndBufferSizeDetails (rate, kBlock);
        core->prepareToPlay (rate, kBlock);
        if (core->loadPresetFile (preset) != orv::PresetLoadResult::loaded)
        {
            std::fprintf (stderr, "orv_instance_memory: cannot load %s\n", argv[1]);
            return 1;
        }

        const auto blocks = (int) (seconds * rate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            fill (buffer, random);
            core->processBlock (buffer, midi);
        }

        instances.push_back (std::move (core));
        resident.push_back (residentKilobytes());
    }

    const double perInstance = (double) (resident.back() - resident.front()) / (double) (count - 1) / 1024.0;
    std::printf ("resident MB per instance: %.2f\n", perInstance);
    return 0;
}
