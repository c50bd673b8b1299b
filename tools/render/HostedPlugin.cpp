#include "tools/render/HostedPlugin.h"

#include "tools/render/HostedClapParameter.h"
#include "tools/render/HostedClapPlugin.h"
#include "tools/render/RenderError.h"

#include "core/PresetLoadResult.h"

#include <cstdlib>

namespace
{
juce::AudioPluginFormat* formatForFile (juce::AudioPluginFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    const juce::String formatName = extension == ".vst3" ? "VST3" : extension == ".so" ? "VST" : "";
    for (auto* format : formats.getFormats())
    {
        if (formatName.isNotEmpty() ? format->getName() == formatName
                                    : format->fileMightContainThisPluginType (file.getFullPathName()))
            return format;
    }
    throw RenderError ("cannot load " + file.getFullPathName() + ": not a .vst3 bundle, a VST2 .so or a .clap");
}

// The CLAP layer publishes each parameter under the low 31 bits of JUCE's hash of its string ID
// (the next free number on the rare collision, which this cannot follow; the name still finds it).
bool matchesClapHashOf (const juce::String& hostId, const juce::String& pluginId)
{
    return hostId == juce::String ((juce::int64) ((juce::uint32) pluginId.hashCode() & 0x7fffffffu));
}

// A host shows CLAP parameters in the tree of their module: "module/name" names one unambiguously.
bool matchesClapModulePath (const juce::AudioProcessorParameter& parameter, const juce::String& path)
{
    auto* clapParameter = dynamic_cast<const HostedClapParameter*> (&parameter);
    return clapParameter != nullptr && clapParameter->getModulePath().isNotEmpty()
           && path.equalsIgnoreCase (clapParameter->getModulePath() + "/" + clapParameter->getName (1024));
}

// JUCE's VST3 wrapper publishes each parameter under a hash of its string ID, and that number is
// what the host sees as the ID; comparing hashes lets a user name parameters as the plug-in does.
bool matchesVst3HashOf (const juce::String& hostId, const juce::String& pluginId)
{
    constexpr bool studioOneCompatible = true; // JUCE's default for JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS
    return hostId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (pluginId, studioOneCompatible));
}

juce::String hostParameterId (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return juce::String (parameter.getParameterIndex());
}
// The shared object that holds a VST3 bundle's or a VST2's code on this machine.
juce::File moduleBinaryOf (const juce::File& pluginFile)
{
    if (! pluginFile.getFileExtension().equalsIgnoreCase (".vst3"))
        return pluginFile;
   #if defined(__x86_64__)
    const juce::String architecture ("x86_64-linux");
   #elif defined(__aarch64__)
    const juce::String architecture ("aarch64-linux");
   #else
    const juce::String architecture ("i386-linux");
   #endif
    return pluginFile.getChildFile ("Contents").getChildFile (architecture).getChildFile (
        pluginFile.getFileNameWithoutExtension() + ".so");
}
} // namespace

HostedPlugin::HostedPlugin (const juce::File& pluginFile, double sampleRate, int blockSize, unsigned int randSeed)
{
    if (! pluginFile.exists())
        throw RenderError ("plug-in not found: " + pluginFile.getFullPathName());

    // JUCE's hosting has no CLAP format; the renderer hosts a .clap itself, behind the same interface.
    if (pluginFile.getFileExtension().equalsIgnoreCase (".clap"))
    {
        instance = HostedClapPlugin::load (pluginFile, [randSeed] { std::srand (randSeed); });
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        pluginDescription = instance->getPluginDescription();
        return;
    }

    formats.addDefaultFormats();
    auto* format = formatForFile (formats, pluginFile);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, pluginFile.getFullPathName());
    if (found.isEmpty())
        throw RenderError ("no " + format->getName() + " plug-in found in " + pluginFile.getFullPathName());

    // Opened here first, the module runs its static initialisers (the VST3 SDK's seed rand() from the
    // clock and draw from it) before we seed, and stays loaded however often the format opens it.
    pluginDescription = *found.getFirst();
    pinnedModule.open (moduleBinaryOf (pluginFile).getFullPathName());
    std::srand (randSeed);
    juce::String error;
    instance = formats.createPluginInstance (pluginDescription, sampleRate, blockSize, error);
    if (instance == nullptr)
        throw RenderError ("cannot create " + pluginDescription.name + " from " + pluginFile.getFullPathName()
                           + (error.isNotEmpty() ? ": " + error : juce::String()));
}

HostedPlugin::~HostedPlugin() = default;

void HostedPlugin::useStereoLayout()
{
    auto layout = instance->getBusesLayout();
    for (int bus = 0; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = bus == 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = bus == 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();

    // A plug-in that refuses this keeps its own layout; the renderer maps stereo onto whatever it has.
    instance->setBusesLayout (layout);

    if (instance->getTotalNumOutputChannels() < 1)
        throw RenderError (pluginDescription.name + " has no audio output");
}

void HostedPlugin::applyPreset (const juce::File& presetFile)
{
    if (! presetFile.existsAsFile())
        throw RenderError ("preset not found: " + presetFile.getFullPathName());

    // Read as the plug-in reads a preset file, bound and all: the file may come from anyone.
    auto result = orv::PresetLoadResult::missing;
    // A document the plug-in's own load refuses is refused here with the same reason, before any
    // render: the default sound under the preset's name would be a failure reported as success.
    const auto document = orv::readPresetDocument (presetFile, result);
    if (document == nullptr)
        throw RenderError ("cannot read the preset " + presetFile.getFullPathName() + ": " + orv::reasonText (result));

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*document, chunk);
    restoreState (chunk);
}

// The hosted instance's setStateInformation takes the host's own container of the state, not the
// plug-in's chunk: for a VST3 the component state inside a "VST3PluginState" document, for a VST2 a
// bank. Building that container is what makes the plug-in's setStateInformation see our chunk.
void HostedPlugin::restoreState (const juce::MemoryBlock& pluginChunk)
{
    if (pluginDescription.pluginFormatName == "VST3")
    {
        juce::XmlElement container ("VST3PluginState");
        container.createNewChildElement ("IComponent")->addTextElement (pluginChunk.toBase64Encoding());
        juce::MemoryBlock hostChunk;
        juce::AudioProcessor::copyXmlToBinary (container, hostChunk);
        instance->setStateInformation (hostChunk.getData(), (int) hostChunk.getSize());
        return;
    }

   #if JUCE_PLUGINHOST_VST
    if (pluginDescription.pluginFormatName == "VST")
    {
        constexpr bool wholeBank = false;
        if (! juce::VSTPluginFormat::setChunkData (instance.get(), pluginChunk.getData(), (int) pluginChunk.getSize(), wholeBank))
            throw RenderError (pluginDescription.name + " did not accept the preset's state");
        return;
    }
   #endif

    instance->setStateInformation (pluginChunk.getData(), (int) pluginChunk.getSize());
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    const auto& parameters = instance->getParameters();
    const bool isVst3 = pluginDescription.pluginFormatName == "VST3";
    const bool isClap = pluginDescription.pluginFormatName == "CLAP";

    for (auto* parameter : parameters)
        if (hostParameterId (*parameter) == id)
            return parameter;

    if (isVst3)
        for (auto* parameter : parameters)
            if (matchesVst3HashOf (hostParameterId (*parameter), id))
                return parameter;

    if (isClap)
        for (auto* parameter : parameters)
            if (matchesClapHashOf (hostParameterId (*parameter), id) || matchesClapModulePath (*parameter, id))
                return parameter;

    // VST2 has no string IDs (its IDs are indices): the name is the other handle a user sees.
    for (auto* parameter : parameters)
        if (parameter->getName (256).equalsIgnoreCase (id))
            return parameter;

    return nullptr;
}

void HostedPlugin::setParameter (const juce::String& id, float normalisedValue)
{
    auto* parameter = findParameter (id);
    if (parameter == nullptr)
        throw RenderError ("unknown parameter ID \"" + id + "\" in " + pluginDescription.name
                           + " (--list-params shows them)");

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

juce::String HostedPlugin::describeParameters() const
{
    juce::String text;
    for (auto* parameter : instance->getParameters())
    {
        text << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 4) << "  "
             << hostParameterId (*parameter).paddedRight (' ', 12) << "  " << parameter->getName (256).quoted()
             << " = " << juce::String (parameter->getValue(), 6) << " (" << parameter->getCurrentValueAsText() << ")\n";
    }
    return text;
}
