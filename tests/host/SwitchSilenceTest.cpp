// A host that switches an instance off and on, or resets it, starts the next render from silence:
// Audacity's Preview then Apply on one instance, a DAW that stops and starts its engine. Each
// format is loaded the way its hosts do it (the VST2 through its entry point, the VST3 through its
// factory, the CLAP through its descriptor), the sound set as the host's state, a second of noise
// rendered, the instance switched in that format's way, then two seconds of silence rendered: not
// one sample of the earlier sound may come out. One table of the formats' switches against presets
// that between them use every stage that keeps sound: the delay-network cores with a setting of
// their own, the second tank, the pre-delay, the grain engine (beside, of and into the reverb,
// on the note grid), the bit and rate reduction, the EQ, the gate and ducking, and a tail frozen
// just before the switch.

#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/base/funknown.cpp"
#include "public.sdk/source/common/memorystream.h"

#include "tests/support/FactoryPreset.h"
#include "tests/support/StateChunk.h"
#include "tests/support/Vst3Module.h"
#include "tests/vst2/Vst2TestHost.h"
#include "tools/clap-host/ClapAudioBlock.h"
#include "tools/clap-host/ClapEvents.h"
#include "tools/clap-host/ClapHost.h"
#include "tools/clap-host/ClapModule.h"
#include "tools/clap-host/ClapPluginInstance.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kNoiseSeconds = 1.0;
constexpr double kSilenceSeconds = 2.0;

//==============================================================================
// The document with one attribute of its program set to another value.
std::string withProgramValue (std::string document, const std::string& attribute, const std::string& value)
{
    const auto key = " " + attribute + "=\"";
    const auto at = document.find (key);
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size();
    document.replace (from, document.find ('"', from) - from, value);
    return document;
}

//==============================================================================
// What the test asks of an instance in every format: take a state, start at the test's rate and
// block size, process a stereo block in place, and switch off and on (or reset) in one of the
// format's ways.
class SwitchedInstance
{
public:
    virtual ~SwitchedInstance() = default;
    virtual bool isValid() const = 0;
    virtual bool loadState (const std::vector<char>& chunk) = 0;
    virtual bool start() = 0;
    virtual bool process (std::vector<float> (&channels)[2]) = 0;
    virtual bool switchOffAndOn (int way) = 0;
};

//==============================================================================
class Vst2Switched final : public SwitchedInstance
{
public:
    enum Way
    {
        mainsOffAndOn
    };

    bool isValid() const override { return plugin.isValid(); }

    bool loadState (const std::vector<char>& chunk) override
    {
        plugin.setChunk (chunk);
        return true;
    }

    bool start() override
    {
        plugin.start (kRate, kBlock);
        return true;
    }

    bool process (std::vector<float> (&channels)[2]) override
    {
        const auto output = plugin.process ({ channels[0], channels[1] });
        if (output.size() < 2)
            return false;
        channels[0] = output[0];
        channels[1] = output[1];
        return true;
    }

    // Audacity's order between a Preview and an Apply.
    bool switchOffAndOn (int) override
    {
        plugin.dispatch (vst24::effect::stopProcess);
        plugin.dispatch (vst24::effect::mainsChanged, 0, 0);
        plugin.dispatch (vst24::effect::mainsChanged, 0, 1);
        plugin.dispatch (vst24::effect::startProcess);
        return true;
    }

private:
    Vst2Instance plugin;
};

//==============================================================================
using namespace Steinberg;

class Vst3Switched final : public SwitchedInstance,
                           private orvtest::Vst3Instance
{
public:
    enum Way
    {
        activeOffAndOn,
        processingOffAndOn
    };

    Vst3Switched()
    {
        for (int c = 0; c < 2; ++c)
        {
            side[c].assign (kBlock, 0.0f);
            out[c].assign (kBlock, 0.0f);
            sidePointers[c] = side[c].data();
            outPointers[c] = out[c].data();
        }
    }

    bool isValid() const override { return processor != nullptr; }

    bool loadState (const std::vector<char>& chunk) override
    {
        auto* stream = new MemoryStream();
        int32 written = 0;
        stream->write (const_cast<char*> (chunk.data()), (int32) chunk.size(), &written);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        const bool loaded = component->setState (stream) == kResultOk;
        stream->release();
        return loaded && written == (int32) chunk.size();
    }

    bool start() override
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, kBlock, kRate };
        return processor->setupProcessing (setup) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
               && component->setActive (true) == kResultOk && processor->setProcessing (true) != kInternalError;
    }

    bool process (std::vector<float> (&channels)[2]) override
    {
        float* mainPointers[2] = { channels[0].data(), channels[1].data() };
        Vst::AudioBusBuffers inputs[2], outputs[1];
        inputs[0].numChannels = 2;
        inputs[0].channelBuffers32 = mainPointers;
        inputs[1].numChannels = 2;
        inputs[1].channelBuffers32 = sidePointers;
        outputs[0].numChannels = 2;
        outputs[0].channelBuffers32 = outPointers;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = (int32) channels[0].size();
        data.numInputs = component->getBusCount (Vst::kAudio, Vst::kInput);
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        if (processor->process (data) != kResultOk)
            return false;
        channels[0].assign (out[0].begin(), out[0].begin() + data.numSamples);
        channels[1].assign (out[1].begin(), out[1].begin() + data.numSamples);
        return true;
    }

    bool switchOffAndOn (int way) override
    {
        if (processor->setProcessing (false) != kResultOk)
            return false;
        if (way == activeOffAndOn && (component->setActive (false) != kResultOk || component->setActive (true) != kResultOk))
            return false;
        return processor->setProcessing (true) == kResultOk;
    }

private:
    std::vector<float> side[2], out[2];
    float* sidePointers[2] {};
    float* outPointers[2] {};
};

//==============================================================================
ClapModule& clapModule()
{
    static ClapModule module (ORV_CLAP_PATH);
    return module;
}

class ClapSwitched final : public SwitchedInstance
{
public:
    enum Way
    {
        activeOffAndOn,
        processingOffAndOn,
        reset
    };

    bool isValid() const override { return (bool) instance; }

    bool loadState (const std::vector<char>& chunk) override { return instance.loadState (chunk); }

    bool start() override { return instance.activate (kRate, 1, kBlock) && instance.startProcessing(); }

    bool process (std::vector<float> (&channels)[2]) override
    {
        const auto frames = (uint32_t) channels[0].size();
        for (int c = 0; c < 2; ++c)
        {
            std::copy (channels[c].begin(), channels[c].end(), block.mainIn[c].begin());
            std::fill (block.sideIn[c].begin(), block.sideIn[c].end(), 0.0f);
        }
        const ClapInputEvents in;
        const ClapOutputEvents outEvents;
        const auto data = block.process (frames, nullptr, in, outEvents);
        const auto* plugin = instance.get();
        if (plugin->process (plugin, &data) == CLAP_PROCESS_ERROR)
            return false;
        for (int c = 0; c < 2; ++c)
            std::copy (block.out[c].begin(), block.out[c].begin() + frames, channels[c].begin());
        return true;
    }

    bool switchOffAndOn (int way) override
    {
        const auto* plugin = instance.get();
        if (way == reset)
        {
            plugin->reset (plugin);
            return true;
        }
        instance.stopProcessing();
        if (way == activeOffAndOn)
        {
            instance.deactivate();
            if (! instance.activate (kRate, 1, kBlock))
                return false;
        }
        return instance.startProcessing();
    }

private:
    ClapHost host;
    ClapPluginInstance instance { clapModule(), host.get(), "com.orv-bilm-audio-line.orv-nimbra" };
    ClapAudioBlock block;
};

//==============================================================================
struct FormatSwitch
{
    const char* name;
    std::function<std::unique_ptr<SwitchedInstance>()> make;
    int way;
};

template <typename Instance>
std::unique_ptr<SwitchedInstance> make()
{
    return std::make_unique<Instance>();
}

const FormatSwitch kSwitches[] = {
    { "Vst2MainsOffAndOn", make<Vst2Switched>, Vst2Switched::mainsOffAndOn },
    { "Vst3SetActiveOffAndOn", make<Vst3Switched>, Vst3Switched::activeOffAndOn },
    { "Vst3SetProcessingOffAndOn", make<Vst3Switched>, Vst3Switched::processingOffAndOn },
    { "ClapDeactivateAndActivate", make<ClapSwitched>, ClapSwitched::activeOffAndOn },
    { "ClapStopAndStartProcessing", make<ClapSwitched>, ClapSwitched::processingOffAndOn },
    { "ClapReset", make<ClapSwitched>, ClapSwitched::reset },
};

struct SoundCase
{
    const char* name;
    const char* preset;
    // Freeze switched on by the host's state between the noise and the switch: the tail that
    // freeze holds goes with the switch, freeze itself stays on.
    bool frozenBeforeSwitch;
};

const SoundCase kSounds[] = {
    // Delay-network setting of its own, pre-delay, steep EQ bands, second tank.
    { "WoodenHall", "Talvi Brennock/Reverb/Wooden Hall TB.orvnimbra", false },
    // Grains of the reverb.
    { "GrainsOfTheReverb", "Factory ORV/Pads & Synths/Chord Cinematic New.orvnimbra", false },
    // Grains beside the reverb with bit and rate reduction.
    { "LoFiGrains", "Factory ORV/FX/FX Lo Fi Boom.orvnimbra", false },
    // Bit and rate reduction alone.
    { "LoFi", "Factory ORV/Vocals/Vocal Lo Fi.orvnimbra", false },
    // Grains on the note grid.
    { "SyncedGrains", "Factory ORV/Sequences/Seq Random.orvnimbra", false },
    // Gate.
    { "Gate", "Factory ORV/Drums/Drum Short Gated.orvnimbra", false },
    // Ducking on the input.
    { "Ducking", "Talvi Brennock/Drums/Kick Bloom TB.orvnimbra", false },
    // Grains with ducking.
    { "GrainsDucked", "Factory ORV/Vocals/Vocal Grains II.orvnimbra", false },
    // A tail frozen at the moment of the switch.
    { "Frozen", "Talvi Brennock/Reverb/Cathedral TB.orvnimbra", true },
};

struct Case
{
    FormatSwitch format;
    SoundCase sound;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.format.name << "/" << c.sound.name; }

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& format : kSwitches)
        for (const auto& sound : kSounds)
            cases.push_back ({ format, sound });
    return cases;
}

class SwitchOffAndOn : public ::testing::TestWithParam<Case>
{
};

// Reproducible noise at -12 dBFS, different in the two channels.
struct Noise
{
    float next()
    {
        seed = seed * 1664525u + 1013904223u;
        return 0.25f * ((float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f);
    }

    std::uint32_t seed = 7;
};
} // namespace

TEST_P (SwitchOffAndOn, TheRenderAfterItStartsFromSilence)
{
    const auto& [format, sound] = GetParam();
    const auto document = orvtest::factoryPreset (sound.preset);
    ASSERT_FALSE (document.empty()) << sound.preset;

    auto plugin = format.make();
    ASSERT_TRUE (plugin->isValid());
    ASSERT_TRUE (plugin->loadState (orvtest::stateChunkOf (document)));
    ASSERT_TRUE (plugin->start());

    Noise noise;
    std::vector<float> channels[2];
    double noisePeak = 0.0;
    for (int done = 0; done < (int) (kNoiseSeconds * kRate); done += kBlock)
    {
        for (auto& channel : channels)
        {
            channel.resize (kBlock);
            for (auto& sample : channel)
                sample = noise.next();
        }
        ASSERT_TRUE (plugin->process (channels));
        for (const auto& channel : channels)
            for (const float sample : channel)
                noisePeak = std::max (noisePeak, (double) std::abs (sample));
    }
    // The sound was there to be carried over.
    ASSERT_GT (noisePeak, 0.01);

    if (sound.frozenBeforeSwitch)
        ASSERT_TRUE (plugin->loadState (orvtest::stateChunkOf (withProgramValue (document, "freeze", "1.0"))));

    ASSERT_TRUE (plugin->switchOffAndOn (format.way));

    double peak = 0.0;
    int firstSound = -1, soundingSamples = 0;
    for (int done = 0; done < (int) (kSilenceSeconds * kRate); done += kBlock)
    {
        for (auto& channel : channels)
            channel.assign (kBlock, 0.0f);
        ASSERT_TRUE (plugin->process (channels));
        for (int i = 0; i < kBlock; ++i)
            for (const auto& channel : channels)
                if (channel[(size_t) i] != 0.0f)
                {
                    peak = std::max (peak, (double) std::abs (channel[(size_t) i]));
                    ++soundingSamples;
                    if (firstSound < 0)
                        firstSound = done + i;
                }
    }

    EXPECT_EQ (soundingSamples, 0) << soundingSamples << " samples of the earlier sound after the switch, the first at "
                                   << firstSound << ", peak " << 20.0 * std::log10 (std::max (peak, 1.0e-30)) << " dBFS";
}

INSTANTIATE_TEST_SUITE_P (FormatsAndStages, SwitchOffAndOn, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          { return std::string (info.param.format.name) + "_" + info.param.sound.name; });
