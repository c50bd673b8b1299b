#include "core/OrvPropertiesBase.h"

#include "core/XmlText.h"

#include <cstdlib>

const juce::String OrvPropertiesBase::presetsDirectoryPlaceholder { "enter presets directory path here!" };
const juce::String OrvPropertiesBase::presetsDirectoryNeedsAbsolutePath {
    "enter presets directory path here (needs write permissions)!"
};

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
    applicationProperties.setStorageParameters (storageOptions);

    // A relative folder would depend on the host's working folder; make the need for an absolute
    // path visible to whoever opens the settings file.
    if (! juce::File::isAbsolutePath (getSetting (specialPresetsDirectoryKey, presetsDirectoryPlaceholder)))
        setSetting (specialPresetsDirectoryKey, presetsDirectoryNeedsAbsolutePath);

    const juce::File folder (getPresetsFolder());
    installBuiltInBanks = ! (folder.isDirectory()
                             && folder.getNumberOfChildFiles (juce::File::findDirectories, "*") > 0);

    installFactoryPresets();
    installPresetsFromXmlBank (customReverbSettingBank.data, customReverbSettingBank.size);
}

OrvPropertiesBase::~OrvPropertiesBase() = default;

juce::PropertiesFile& OrvPropertiesBase::userSettings()
{
    // Never null: the storage parameters are set in the constructor.
    return *applicationProperties.getUserSettings();
}

juce::File OrvPropertiesBase::getSettingsFile()
{
    return userSettings().getFile();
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

void OrvPropertiesBase::installFactoryPresets()
{
    installPresetsFromXmlBank (factoryBank.data, factoryBank.size);
}

void OrvPropertiesBase::installPresetsFromXmlBank (const char* text, int length)
{
    if (text == nullptr || length <= 0 || ! installBuiltInBanks)
        return;

    const juce::File folder (getPresetsFolder());
    const auto bank = juce::parseXML (juce::String::fromUTF8 (text, length));
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase (kBankRootTag))
        return;

    for (auto* entry : bank->getChildIterator())
    {
        // An entry must not reach outside the presets folder, whatever its path says.
        const auto target = withinFolder (folder, entry->getStringAttribute ("path"));
        if (target == juce::File())
            continue;

        // A symbolic link stands in the entry's way like a file, also when it leads nowhere or
        // round in a loop (exists() says no to both): writing would replace the user's link.
        target.getParentDirectory().createDirectory();
        if (! target.exists() && ! target.isSymbolicLink())
            entry->writeTo (target);
    }
}

void OrvPropertiesBase::buildBankFromPresetsFolder()
{
    const juce::File folder (getPresetsFolder());
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*." + presetExtension,
                                        juce::File::FollowSymlinks::noCycles);
    files.sort();

    juce::XmlElement bank (kBankRootTag);
    for (const auto& file : files)
    {
        auto entry = orv::parseXmlFile (file);
        if (entry == nullptr)
            continue;

        entry->setAttribute ("presetName", file.getFileNameWithoutExtension());
        entry->setAttribute ("path", file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));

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

    bank.writeTo (getBankFile());
}

void OrvPropertiesBase::setSetting (juce::String key, juce::String value)
{
    auto& settings = userSettings();
    settings.setValue (key, value);

    const juce::ScopedLock lock (settings.getLock());
    settings.saveIfNeeded();
}

void OrvPropertiesBase::setSettingDeferred (const juce::String& key, const juce::String& value)
{
    userSettings().setValue (key, value);
}

void OrvPropertiesBase::saveSettingsIfNeeded()
{
    auto& settings = userSettings();
    const juce::ScopedLock lock (settings.getLock());
    settings.saveIfNeeded();
}

juce::String OrvPropertiesBase::getSetting (juce::String key, juce::String defaultValue)
{
    return userSettings().getValue (key, defaultValue);
}
