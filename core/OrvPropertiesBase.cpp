#include "core/OrvPropertiesBase.h"

#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"
#include "core/XmlText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const juce::String OrvPropertiesBase::presetsDirectoryPlaceholder { "enter presets directory path here!" };
const juce::String OrvPropertiesBase::presetsDirectoryNeedsAbsolutePath {
    "enter presets directory path here (needs write permissions)!"
};
const juce::String OrvPropertiesBase::unfinishedInstallMarker { ".bank-install-unfinished" };

namespace
{
const juce::String kBankRootTag { "programs" };
const juce::String kBankFileName { "ORV-Nimbra-bank.xml" };

juce::File withinFolder (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty())
        return {};

    // getChildFile resolves ".." and takes an absolute path as it is: both end up outside.
    auto target = folder.getChildFile (relativePath);
    return target.isAChildOf (folder) ? target : juce::File();
}

// What stands where a built-in file belongs, as the installation sees it.
struct InstallTarget
{
    enum Kind
    {
        free,
        taken, // the user's: a file with content, a link (wherever it leads), a folder, anything else
        leftOver, // an empty file: what a write cut short leaves, never a preset
        unreadable, // a file with content that cannot be opened: the user's as well, though unread
        unknown // nothing could be learnt of the name: it may hold anything
    };

    Kind kind;
    int error = 0; // why an unreadable or unknown file could not be looked at
};

InstallTarget installTargetAt (const juce::File& target)
{
    struct stat info {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return { errno == ENOENT ? InstallTarget::free : InstallTarget::unknown, errno };
    if (! S_ISREG (info.st_mode))
        return { InstallTarget::taken };
    if (info.st_size == 0)
        return { InstallTarget::leftOver };
    // Opened without waiting: a regular file never blocks, but the name may change under us.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return { errno == ENOENT ? InstallTarget::free : InstallTarget::unreadable, errno };
    ::close (fd);
    return { InstallTarget::taken };
}

// One save of the settings file at a time, among the instances of every process: a save reads the
// file and puts its own in its place, and another's file placed in between would be written over.
// The lock is on the folder, which stays while the file is replaced; it goes with its process. A
// folder that takes no lock (a network file system without locks) is saved into as before.
class SettingsSaveLock
{
public:
    SettingsSaveLock (const juce::File& folder, int timeoutMs)
    {
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (juce::Time::getMillisecondCounter() >= deadline)
            {
                busy = true;
                return;
            }
            juce::Thread::sleep (2);
        }
    }

    ~SettingsSaveLock()
    {
        // Closing the folder lets the lock go.
        if (fd >= 0)
            ::close (fd);
    }

    // Another save held the lock past the bound.
    bool busy = false;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsSaveLock)
};

#if JUCE_LINUX || JUCE_BSD
// The per-user configuration folder: XDG_CONFIG_HOME when it holds an absolute path, else
// ~/.config (a relative or empty value is to be ignored, as the convention says). A user who
// kept presets for years under ~/.config and then set XDG_CONFIG_HOME elsewhere keeps finding
// them: until our folder exists below XDG_CONFIG_HOME, the one below ~/.config is used as it
// is, neither moved nor copied.
juce::File userConfigFolder (const juce::String& ownFolderName)
{
    const auto homeConfig = juce::File ("~").getChildFile (".config");
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr)
    {
        const auto path = juce::String::fromUTF8 (configHome);
        if (path.startsWithChar ('/'))
        {
            const juce::File xdgConfig (path);
            if (! xdgConfig.getChildFile (ownFolderName).exists() && homeConfig.getChildFile (ownFolderName).isDirectory())
                return homeConfig;
            return xdgConfig;
        }
    }
    return homeConfig;
}
#endif
} // namespace

OrvPropertiesBase::OrvPropertiesBase (const juce::String& product, const juce::String& extension,
                                      BankText factory, BankText customReverbSettings, juce::File module)
    : productName (product),
      presetExtension (extension),
      // Inside a plug-in the current application file is the plug-in module, not the host.
      moduleFolder (module != juce::File() ? module
                                          : juce::File::getSpecialLocation (juce::File::currentApplicationFile)
                                                .getParentDirectory()),
      factoryBank (factory),
      customReverbSettingBank (customReverbSettings)
{
    storageOptions.applicationName = productName;
    storageOptions.filenameSuffix = "xml";
   #if JUCE_LINUX || JUCE_BSD
    storageOptions.folderName = userConfigFolder ("BilmAudioLine").getChildFile ("BilmAudioLine").getFullPathName();
   #else
    storageOptions.folderName = "BilmAudioLine";
   #endif
    storageOptions.osxLibrarySubFolder = "Application Support";
    storageOptions.commonToAllUsers = false;
    storageOptions.ignoreCaseOfKeyNames = true;
    storageOptions.doNotSave = false;
    storageOptions.millisecondsBeforeSaving = 3000;
    storageOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    storageOptions.processLock = nullptr;
    // The framework's own save does not check its writes (on a full disk it puts a cut-off file in
    // place of the settings): it never writes here. This class writes the file with the options'
    // delay instead (saveSettingsIfNeeded).
    auto readOnlyOptions = storageOptions;
    readOnlyOptions.doNotSave = true;
    readOnlyOptions.millisecondsBeforeSaving = -1;
    settingsFile = readOnlyOptions.getDefaultFile();
    // Given no file, the framework reads none.
    userSettingsFile = std::make_unique<juce::PropertiesFile> (juce::File(), readOnlyOptions);
    readSettingsFile();

    // A relative folder would depend on the host's working folder; make the need for an absolute
    // path visible to whoever opens the settings file.
    if (! juce::File::isAbsolutePath (getSetting (specialPresetsDirectoryKey, presetsDirectoryPlaceholder)))
        setSetting (specialPresetsDirectoryKey, presetsDirectoryNeedsAbsolutePath);

    installBuiltInBanksIfMissing();
}

OrvPropertiesBase::~OrvPropertiesBase()
{
    deferredSave.stopTimer();
    saveSettingsIfNeeded();
}

void OrvPropertiesBase::installBuiltInBanksIfMissing()
{
    const juce::File folder (getPresetsFolder());
    const auto unfinished = folder.getChildFile (unfinishedInstallMarker);
    installBuiltInBanks = ! (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findDirectories, "*") > 0)
                          || unfinished.existsAsFile();
    if (! installBuiltInBanks)
        return;

    // Marked before the first sub-folder is made: an installation that a full disk cuts short
    // leaves sub-folders, and the mark says that the next start must go on with it. Where not even
    // the mark can be written nothing is, and the folder without sub-folders says the same.
    if (orv::writeUserFile (unfinished, nullptr, 0).failed())
    {
        installBuiltInBanks = false;
        return;
    }
    // What a later start could still do decides, not whether each file could be written: a file
    // with content that this process may not read stays as it is however often it is tried.
    installLeftWork = false;
    installFactoryPresets();
    installPresetsFromXmlBank (customReverbSettingBank.data, customReverbSettingBank.size);
    if (! installLeftWork)
        unfinished.deleteFile();
}

juce::PropertiesFile& OrvPropertiesBase::userSettings()
{
    // Never null: made in the constructor.
    return *userSettingsFile;
}

void OrvPropertiesBase::readSettingsFile()
{
    // What the framework reads from a file of these options, read as every file from outside is: a
    // file that does not parse gives no values, as the framework's own reading does.
    const auto document = orv::parseXmlFile (settingsFile);
    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return;
    const juce::ScopedLock lock (userSettings().getLock());
    auto& values = userSettings().getAllProperties();
    for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty() || changedKeys.contains (name, true))
            continue;
        const auto* child = e->getFirstChildElement();
        values.set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                           : e->getStringAttribute ("val"));
    }
}

juce::File OrvPropertiesBase::getSettingsFile()
{
    return settingsFile;
}

juce::File OrvPropertiesBase::getBankFile()
{
    return getSettingsFile().getSiblingFile (kBankFileName);
}

juce::String OrvPropertiesBase::getPresetsFolder()
{
    const auto besideModule = moduleFolder.getChildFile (productName)
                                  .getChildFile ("presets");
    if (besideModule.exists())
        return juce::File::addTrailingSeparator (besideModule.getFullPathName());

    const auto special = getSetting (specialPresetsDirectoryKey, presetsDirectoryPlaceholder);
    if (juce::File::isAbsolutePath (special))
    {
        const juce::File chosen (special);
        if (chosen.exists() && chosen.hasWriteAccess())
            return juce::File::addTrailingSeparator (chosen.getFullPathName());
    }

    const auto perUser = getSettingsFile().getParentDirectory().getChildFile (productName).getChildFile ("presets");
    perUser.createDirectory(); // a failure shows later as an empty folder
    return juce::File::addTrailingSeparator (perUser.getFullPathName());
}

juce::Result OrvPropertiesBase::installFactoryPresets()
{
    return installPresetsFromXmlBank (factoryBank.data, factoryBank.size);
}

juce::Result OrvPropertiesBase::installPresetsFromXmlBank (const char* text, int length)
{
    if (text == nullptr || length <= 0 || ! installBuiltInBanks)
        return juce::Result::ok();

    const juce::File folder (getPresetsFolder());
    const auto bank = juce::parseXML (juce::String::fromUTF8 (text, length));
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase (kBankRootTag))
        return juce::Result::ok();

    auto outcome = juce::Result::ok();
    for (auto* entry : bank->getChildIterator())
    {
        // An entry must not reach outside the presets folder, whatever its path says.
        const auto target = withinFolder (folder, entry->getStringAttribute ("path"));
        if (target == juce::File())
            continue;

        // A symbolic link stands in the entry's way like a file, also when it leads nowhere or
        // round in a loop: writing would replace the user's link. An empty file is what an
        // installation that died between claiming the name and placing the file leaves where the
        // file system has no rename that refuses to replace: it is taken for missing, or that
        // preset would stay empty for good. A file with content that cannot be opened (no
        // permission, no descriptor left) may hold the user's work: it stays, and the installation
        // says why; it is done with that file, which no later start would treat otherwise. A name
        // of which nothing could be learnt is tried again at the next start.
        const auto standing = installTargetAt (target);
        if (standing.kind == InstallTarget::taken)
            continue;
        if (standing.kind == InstallTarget::unreadable || standing.kind == InstallTarget::unknown)
        {
            if (outcome.wasOk())
                outcome = juce::Result::fail (standing.error == EACCES || standing.error == EPERM
                                                  ? juce::String ("there is no permission to read it")
                                                  : orv::describeFileError (standing.error));
            installLeftWork = installLeftWork || standing.kind == InstallTarget::unknown;
            continue;
        }
        auto written = target.getParentDirectory().createDirectory();
        auto placed = InstallTarget::free;
        if (written.wasOk())
        {
            // A new file is placed only while nothing stands there: what another instance
            // installing at the same moment, or the user, put there first stays. An empty file
            // is looked at again once the bytes are on the disk, the moment before it is
            // replaced: the user may have written to it meanwhile.
            orv::UserFileWrite file (target);
            const auto bytes = orv::userXmlFileBytes (*entry);
            written = file.write (bytes.getData(), bytes.getSize());
            placed = standing.kind == InstallTarget::leftOver ? installTargetAt (target).kind : InstallTarget::free;
            if (written.wasOk() && placed == InstallTarget::leftOver)
                written = file.replaceTarget();
            else if (written.wasOk() && placed == InstallTarget::free)
                written = file.placeAsNewFile();
        }
        if (written.failed() && installTargetAt (target).kind != InstallTarget::taken)
        {
            if (outcome.wasOk())
                outcome = written;
            installLeftWork = true;
        }
    }
    return outcome;
}

juce::Result OrvPropertiesBase::buildBankFromPresetsFolder()
{
    const juce::File folder (getPresetsFolder());
    // What the browser lists, in its order.
    const auto files = orv::findPresetFiles (folder, presetExtension, true);

    juce::XmlElement bank (kBankRootTag);
    for (const auto& file : files)
    {
        auto entry = orv::parseXmlFile (file);
        if (entry == nullptr)
            continue;

        entry->setAttribute ("presetName", orv::withXmlCharactersOnly (file.getFileNameWithoutExtension()));
        entry->setAttribute ("path", orv::withXmlCharactersOnly (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/')));

        for (auto* child : entry->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("midimap"))
            {
                entry->removeChildElement (child, true);
                break;
            }
        }

        bank.addChildElement (entry.release());
    }

    return orv::writeUserXmlFile (getBankFile(), bank);
}

void OrvPropertiesBase::noteChangeOf (const juce::String& key, const juce::String& value)
{
    auto& settings = userSettings();
    const juce::ScopedLock lock (settings.getLock());
    if (! settings.containsKey (key) || settings.getValue (key) != value)
        changedKeys.addIfNotAlreadyThere (key, true);
    settings.setValue (key, value);
}

void OrvPropertiesBase::refreshSettings()
{
    readSettingsFile();
}

juce::Result OrvPropertiesBase::setSetting (juce::String key, juce::String value)
{
    // A value this instance held already may no longer be the file's: another instance saved its
    // own meanwhile, and the value given now goes over it.
    readSettingsFile();
    noteChangeOf (key, value);
    return saveSettingsIfNeeded();
}

void OrvPropertiesBase::setSettingDeferred (const juce::String& key, const juce::String& value)
{
    auto& settings = userSettings();
    noteChangeOf (key, value);
    if (settings.needsToBeSaved() && ! deferredSave.isTimerRunning())
        deferredSave.startTimer (storageOptions.millisecondsBeforeSaving);
}

void OrvPropertiesBase::DeferredSave::timerCallback()
{
    stopTimer();
    // A failure stays waiting: the next save, at the latest the editor's closing, tries again. A
    // file another instance kept busy is tried again after the same delay.
    bool busy = false;
    if (owner.save (busy).failed() && busy)
        startTimer (owner.storageOptions.millisecondsBeforeSaving);
}

juce::Result OrvPropertiesBase::saveSettingsIfNeeded()
{
    bool busy = false;
    return save (busy);
}

juce::Result OrvPropertiesBase::save (bool& busy)
{
    auto& settings = userSettings();
    const juce::ScopedLock lock (settings.getLock());
    if (! settings.needsToBeSaved())
        return juce::Result::ok();

    const auto file = settingsFile;
    if (file == juce::File())
        return juce::Result::fail (orv::describeFileError (ENOENT));
    if (auto folder = file.getParentDirectory().createDirectory(); folder.failed())
        return folder;
    const SettingsSaveLock onlySave (file.getParentDirectory(), settingsSaveLockTimeoutMs);
    if (onlySave.busy)
    {
        busy = true;
        return juce::Result::fail ("another instance of the plug-in kept the file busy");
    }

    // What another instance saved meanwhile stays: only this one's changes go over the file.
    readSettingsFile();

    // The document the framework writes for these options, byte for byte.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = settings.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement ("VALUE");
        e->setAttribute ("name", orv::withXmlCharactersOnly (values.getAllKeys()[i]));
        // A value that reads as XML is stored as such, as the framework does (and reads back).
        if (auto child = orv::parseXmlText (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", orv::withXmlCharactersOnly (values.getAllValues()[i]));
    }

    auto written = orv::writeUserXmlFile (file, document);
    if (written.wasOk())
    {
        settings.setNeedsToBeSaved (false);
        changedKeys.clearQuick();
    }
    return written;
}

juce::String OrvPropertiesBase::settingsNotSavedMessage (const juce::String& why)
{
    return "The settings could not be saved to " + getSettingsFile().getFullPathName() + ": " + why + ".";
}

juce::String OrvPropertiesBase::getSetting (juce::String key, juce::String defaultValue)
{
    return userSettings().getValue (key, defaultValue);
}
