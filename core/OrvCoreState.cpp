#include "core/OrvCore.h"

#include "core/CustomReverbSettingXml.h"
#include "core/OrvConstants.h"
#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"
#include "core/XmlText.h"
#include "eq/EqParameterKeys.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>

const juce::String OrvCore::newPresetLoadedMessage { "New Preset Loaded" };

namespace
{
constexpr int kStateVersion = 3;

juce::String parameterIdOf (juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        return withId->getParameterID();
    return {};
}

// A state change reaches the engine and the EQ bands through the parameters' listeners, as a
// host's automation does.
void setNotifying (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

const juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// A number from the document, or the fallback when the attribute is missing or its text is not a
// finite number. Hand-edited and converted files carry "nan", "inf" and 1e300; none of them may
// reach a parameter or a band, where they would turn the audio into NaNs, nor a conversion to
// float or int that has no room for them.
double finiteAttribute (const juce::XmlElement& e, const juce::String& name, double fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const double v = e.getDoubleAttribute (name, fallback);
    return std::isfinite (v) ? v : fallback;
}

float floatAttribute (const juce::XmlElement& e, const juce::String& name, double fallback)
{
    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, finiteAttribute (e, name, fallback));
}

int wholeAttribute (const juce::XmlElement& e, const juce::String& name, double fallback)
{
    return (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, finiteAttribute (e, name, fallback));
}

float normalisedAttribute (const juce::XmlElement& e, const juce::String& name, float fallback)
{
    return (float) juce::jlimit (0.0, 1.0, finiteAttribute (e, name, fallback));
}

// The framework's wrapper of a document in a host chunk (what copyXmlToBinary writes): a magic
// number, the text's length in bytes, the text. Unwrapped here rather than by getXmlFromBinary,
// whose parse trusts the bytes to be valid UTF-8 (see XmlText.h); a host may hand back anything.
// A state larger than a preset file may be is refused unread, as a preset file of that size is: a
// project from someone else can hand over gigabytes.
std::unique_ptr<juce::XmlElement> stateFromChunk (const void* data, int size)
{
    constexpr juce::uint32 kXmlChunkMagic = 0x21324356;
    constexpr int kHeaderBytes = 8;
    if (data == nullptr || size <= kHeaderBytes || (juce::int64) size > orv::kMaxHostStateBytes
        || juce::ByteOrder::littleEndianInt (data) != kXmlChunkMagic)
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;
    return orv::parseXmlBytes (juce::addBytesToPointer (data, kHeaderBytes), (size_t) juce::jmin (size - kHeaderBytes, length));
}

bool isEqBandParameter (const juce::String& id)
{
    return id.startsWith ("Eq") && id.length() > 4 && juce::CharacterFunctions::isDigit (id[2])
           && juce::CharacterFunctions::isDigit (id[3]);
}
} // namespace

bool OrvCore::sparedByKeepFlags (const juce::String& id) const
{
    const auto& p = *params;
    if (engine->keepMixOnLoad && (id == p.wetId || id == p.dryId))
        return true;
    // Keeping the EQ keeps all of it: the switch, the bands and their host parameters.
    if (engine->keepEqOnLoad && (id == p.eqBypassId || isEqBandParameter (id)))
        return true;
    return engine->keepCustomReverbOnLoad && id == p.modeId;
}

std::unique_ptr<juce::XmlElement> OrvCore::createStateXml()
{
    auto root = std::make_unique<juce::XmlElement> ("orv");
    root->setAttribute ("curprogram", 0);
    root->setAttribute ("version", kStateVersion);

    auto* program = new juce::XmlElement ("program");
    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isNotEmpty())
            program->setAttribute (id, (double) parameter->getValue());
    }

    program->setAttribute ("programname", orv::withXmlCharactersOnly (getCurrentPresetName()));
    auto& feed = engine->getWaveformFeed();
    program->setAttribute ("zoomX", (double) feed.zoomX.load());
    program->setAttribute ("zoomY", (double) feed.zoomY.load());
    program->setAttribute ("zoomStereo", (double) feed.zoomStereo.load());

    auto& bands = engine->getUserBands();
    if (! bands.isEmpty())
    {
        auto* eq = program->createNewChildElement ("parametriceq");
        eq->setAttribute ("visibledecibelrange", (double) bands.getReference (0).visibleDecibelRange.load());

        // Every band goes in, unused ones with "on" 0, so a band keeps its position on restore;
        // the dynamic settings travel too.
        for (auto& band : bands)
        {
            auto* e = eq->createNewChildElement ("eq");
            e->setAttribute ("type", band.type.load());
            e->setAttribute ("q", (double) band.q.load());
            e->setAttribute ("gain", (double) band.gain.load());
            e->setAttribute ("frequency", (double) band.frequency.load());
            e->setAttribute ("dboctave", band.slope.load());
            e->setAttribute ("mode", band.mode.load());
            e->setAttribute ("on", band.on.load() ? 1 : 0);
            e->setAttribute ("enabled", band.enabled.load() ? 1 : 0);
            e->setAttribute ("DynamicEnabled", band.dynamicEnabled.load() ? 1 : 0);
            e->setAttribute ("DynamicAutoThreshold", band.dynamicAutoThreshold.load() ? 1 : 0);
            e->setAttribute ("DynamicSideChain", band.dynamicSideChain.load() ? 1 : 0);
            e->setAttribute ("DynamicRange", (double) band.dynamicRange.load());
            e->setAttribute ("DynamicThreshold", (double) band.dynamicThreshold.load());
            e->setAttribute ("DynamicAttack", (double) band.dynamicAttack.load());
            e->setAttribute ("DynamicRelease", (double) band.dynamicRelease.load());
        }
    }

    writeCustomReverbSettingXml (*program, engine->getMainCore().getCustomSetting());
    root->addChildElement (program);
    return root;
}

void OrvCore::applyEqBands (const juce::XmlElement& program)
{
    auto& bands = engine->getUserBands();
    for (auto& band : bands)
        band.reset();

    const auto* eq = firstChildTagged (program, "parametriceq");
    if (eq == nullptr)
        return;

    auto& first = bands.getReference (0);
    first.visibleDecibelRange = floatAttribute (*eq, "visibledecibelrange", first.visibleDecibelRange.load());

    int index = 0;
    for (auto* e : eq->getChildIterator())
    {
        if (index >= bands.size())
            break;
        auto& band = bands.getReference (index);

        using Missing = EqSetting::DocumentDefaults;
        band.setType (e->getIntAttribute ("type", 0));
        band.setQ (floatAttribute (*e, "q", Missing::q));
        band.setGain (floatAttribute (*e, "gain", 0.0));
        band.setFrequency (floatAttribute (*e, "frequency", Missing::frequencyHz));
        band.setSlope (wholeAttribute (*e, "dboctave", 0.0));
        band.setMode (wholeAttribute (*e, "mode", 0.0));
        band.changeOn (e->getBoolAttribute ("on", false));
        band.setEnabled (e->getBoolAttribute ("enabled", Missing::enabled));
        band.setDynamicEnabled (e->getBoolAttribute ("DynamicEnabled", false));
        band.setDynamicAutoThreshold (e->getBoolAttribute ("DynamicAutoThreshold", Missing::dynamicAutoThreshold));
        band.setDynamicSideChain (e->getIntAttribute ("DynamicSideChain", 0) != 0);
        band.setDynamicRange (floatAttribute (*e, "DynamicRange", Missing::dynamicRangeDb));
        band.setDynamicThreshold (floatAttribute (*e, "DynamicThreshold", Missing::dynamicThresholdDb));
        band.setDynamicAttack (floatAttribute (*e, "DynamicAttack", Missing::dynamicAttackSeconds));
        band.setDynamicRelease (floatAttribute (*e, "DynamicRelease", Missing::dynamicReleaseSeconds));

        if (index == 0)
            first.visibleDecibelRange = floatAttribute (*e, "visibledecibelrange", first.visibleDecibelRange.load());
        ++index;
    }
}

void OrvCore::setStateFromXml (const juce::XmlElement* state)
{
    auto& p = *params;

    // Everything not spared by a keep flag starts from its default, so a document that lacks a
    // value, or no document at all, never leaves a value of the previous preset behind.
    for (auto it = p.parameterMap.begin(); it != p.parameterMap.end(); ++it)
        if (! sparedByKeepFlags (it.getKey()))
            if (auto* parameter = it.getValue())
                setNotifying (*parameter, parameter->getDefaultValue());

    if (state != nullptr && state->getTagName().equalsIgnoreCase ("orv"))
    {
        const int version = state->getIntAttribute ("version", 1);
        const juce::XmlElement emptyProgram ("program");
        const auto* program = state->getFirstChildElement();
        if (program == nullptr)
            program = &emptyProgram;

        {
            const juce::ScopedLock sl (presetLock);
            currentPresetName = program->getStringAttribute ("programname", "default");
        }

        auto& feed = engine->getWaveformFeed();
        // Through the setter, so the restored time scale holds from the next frame on.
        feed.setTimeZoom (floatAttribute (*program, "zoomX", feed.zoomX.load()));
        feed.zoomY = floatAttribute (*program, "zoomY", feed.zoomY.load());
        feed.zoomStereo = floatAttribute (*program, "zoomStereo", feed.zoomStereo.load());

        if (! engine->keepCustomReverbOnLoad)
        {
            auto& core = engine->getMainCore();
            auto setting = core.getCustomSetting();
            readCustomReverbSettingXml (*program, setting);
            core.setCustomSetting (setting);
            core.requestRebuild();
        }

        for (auto* parameter : getParameters())
        {
            const auto id = parameterIdOf (parameter);
            if (id.isEmpty() || sparedByKeepFlags (id))
                continue;
            setNotifying (*parameter, normalisedAttribute (*program, id, parameter->getValue()));
        }

        // Older documents stored two values on other scales.
        const auto migrate = [&] (const juce::String& id, auto&& convert) {
            if (auto* parameter = p.getParameter (id))
                setNotifying (*parameter, convert (normalisedAttribute (*program, id, parameter->getValue())));
        };
        if (version < 2)
        {
            if (auto* parameter = p.getParameter (p.grainDelayFeedbackId))
            {
                const float v = normalisedAttribute (*program, p.grainDelayFeedbackId, parameter->getValue());
                if (v < 1.0f)
                    setNotifying (*parameter, 1.0f - std::sqrt (1.0f - v));
            }
        }
        if (version <= 2)
            migrate (p.grainInputId, [] (float g) {
                const float routing = g > 0.5f ? 0.0f : (g < 0.5f ? 1.0f : 0.5f);
                return routing * 0.33333334f;
            });

        if (! engine->keepEqOnLoad && ! engine->getUserBands().isEmpty())
            applyEqBands (*program);
    }

    sendActionMessage (newPresetLoadedMessage);
}

void OrvCore::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto state = createStateXml())
        copyXmlToBinary (*state, destData);
}

void OrvCore::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = stateFromChunk (data, sizeInBytes);
    restoreHostState (state.get());
}

void OrvCore::restoreHostState (const juce::XmlElement* state)
{
    {
        const auto previous = hostRestoreThread.exchange (juce::Thread::getCurrentThreadId());
        const juce::ScopeGuard restored { [&] { hostRestoreThread.store (previous); } };
        setStateFromXml (state);
    }

    // The chunk does not say which file the sound came from, and the path of whatever preset this
    // instance opened with names another sound: keeping it would let a save in the browser rename
    // that file to the project's program name.
    setCurrentPresetPath ({});

    // JUCE 8.0.6 has no flag for changed values alone: changed parameter info is what makes each
    // wrapper's host reread the parameters (a VST2 host gets audioMasterUpdateDisplay; a VST3 host
    // rereads them anyway after IEditController::setComponentState). The texts are read with them,
    // so a notice of the delay's that another thread left waiting is taken along.
    delayTextNotice->takePending();
    updateHostDisplay (ChangeDetails {}.withParameterInfoChanged (true));
}

void OrvCore::tellHostStateChanged()
{
    // Each wrapper has its own way: JUCE's VST2 wrapper sends audioMasterUpdateDisplay for a
    // changed program, its VST3 wrapper restarts the component and marks it dirty for changed
    // state, and the CLAP layer marks the host's state dirty for either. The delay's texts, when
    // they changed meanwhile (a preset that switches its sync), go with it in one notice.
    updateHostDisplay (ChangeDetails {}
                           .withProgramChanged (true)
                           .withNonParameterStateChanged (true)
                           .withParameterInfoChanged (delayTextNotice != nullptr && delayTextNotice->takePending()));
}

void OrvCore::addListener (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (hostListenerLock);
    for (auto* relay : hostListenerRelays)
        if (&relay->getTarget() == listener)
            return;

    juce::AudioProcessor::addListener (hostListenerRelays.add (new HostListenerRelay (*listener, hostRestoreThread)));
}

void OrvCore::removeListener (juce::AudioProcessorListener* listener)
{
    const juce::ScopedLock sl (hostListenerLock);
    for (int i = hostListenerRelays.size(); --i >= 0;)
    {
        if (&hostListenerRelays.getUnchecked (i)->getTarget() == listener)
        {
            juce::AudioProcessor::removeListener (hostListenerRelays.getUnchecked (i));
            hostListenerRelays.remove (i);
        }
    }
}

void OrvCore::getCurrentProgramStateInformation (juce::MemoryBlock& destData) { getStateInformation (destData); }

void OrvCore::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

orv::PresetLoadResult OrvCore::loadPresetFile (juce::File file)
{
    // A pipe, a device or a huge file under a preset's name is refused, never waited on.
    auto result = orv::PresetLoadResult::missing;
    const auto document = orv::readPresetDocument (file, result);
    if (document == nullptr)
        return result;

    setCurrentPresetPath (file.getFullPathName());
    setStateFromXml (document.get());
    storeCurrentPresetName (file.getFileNameWithoutExtension());
    // The name and the delay-network setting came with the file, and no parameter told the host.
    tellHostStateChanged();
    return orv::PresetLoadResult::loaded;
}

orv::PresetLoadResult OrvCore::loadPreset (juce::String path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return orv::PresetLoadResult::missing;
    return loadPresetFile (juce::File (path));
}

juce::Result OrvCore::savePreset (juce::String path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return juce::Result::fail (orv::describeFileError (ENOENT));

    const juce::File file (path);
    const auto state = createStateXml();
    // The name goes into the file, and becomes the current one only once the file is written: a
    // save that fails leaves the bar, the browser and the host's next save of the state as they were.
    if (auto* program = state->getChildByName ("program"))
        program->setAttribute ("programname", orv::withXmlCharactersOnly (file.getFileNameWithoutExtension()));
    // The state holds no metadata: a save over a preset keeps what the user gave it in the
    // browser and the sound bank a factory preset names, in the same single write.
    if (file.existsAsFile())
        if (const auto previous = orv::parseXmlFile (file); previous != nullptr && previous->getTagName().equalsIgnoreCase ("orv"))
            for (const auto* key : { &orv::authorKey, &orv::soundbankKey, &orv::tagsKey, &orv::descriptionKey })
                if (previous->hasAttribute (*key))
                    state->setAttribute (*key, previous->getStringAttribute (*key));

    if (auto written = orv::writeUserXmlFile (file, *state); written.failed())
        return written;
    setCurrentPresetPath (file.getFullPathName());
    setCurrentPresetName (file.getFileNameWithoutExtension());
    return juce::Result::ok();
}

juce::String OrvCore::getCurrentPresetPath()
{
    const juce::ScopedLock sl (presetLock);
    return currentPresetPath;
}

juce::String OrvCore::getCurrentPresetName()
{
    const juce::ScopedLock sl (presetLock);
    return currentPresetName;
}

void OrvCore::setCurrentPresetPath (juce::String path)
{
    const juce::ScopedLock sl (presetLock);
    currentPresetPath = std::move (path);
}

void OrvCore::setCurrentPresetName (juce::String name)
{
    // A save under another name or a rename in the browser: the state the host keeps names the old one.
    if (storeCurrentPresetName (std::move (name)))
        tellHostStateChanged();
}

bool OrvCore::storeCurrentPresetName (juce::String name)
{
    const juce::ScopedLock sl (presetLock);
    if (currentPresetName == name)
        return false;
    currentPresetName = std::move (name);
    return true;
}

juce::String OrvCore::getPresetsFolder() { return properties->getPresetsFolder(); }
bool OrvCore::undo() { return params->undoManager.undo(); }
bool OrvCore::redo() { return params->undoManager.redo(); }

void OrvCore::loadDefaultPreset()
{
    const juce::File folder (getPresetsFolder());
    if (! folder.isDirectory())
        return;

    // The walk's rule and order, as the browser and the arrows list the folder.
    const auto wanted = "default." + orv::presetFileExtension;
    juce::Array<juce::File> found;
    for (const auto& file : orv::findPresetFiles (folder, orv::presetFileExtension, true))
        if (file.getFileName().equalsIgnoreCase (wanted))
            found.add (file);

    if (found.isEmpty())
        return;
    loadPresetFile (found.getFirst());
}
