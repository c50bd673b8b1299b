#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  The user-settings file, the choice of the presets folder and the first-use installation of the
    two built-in banks (factory presets and delay-network settings).

    The settings file lives in the per-user configuration folder's "BilmAudioLine" (on Linux:
    $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; while $XDG_CONFIG_HOME holds no
    "BilmAudioLine" yet and ~/.config does, the one under ~/.config, left where it is).

    The presets folder is, first match wins:
        1. <folder of the plug-in module>/<product>/presets, when anything exists there;
        2. the user setting "specialPresetsDirectory", when it is an absolute path that exists and
           may be written;
        3. <folder of the settings file>/<product>/presets, created when missing.

    A bank is an XML text with the root "programs"; each child is one file, written with its
    "path" (relative to the presets folder) as the root of that file. The banks are installed only
    while the presets folder holds no sub-folder, or while an earlier installation is marked as
    unfinished (a full disk at first start leaves sub-folders with some files), decided once at
    construction, and an existing file is never overwritten, so user edits of installed presets
    survive. An installation is unfinished only while a later start could still place a file: a
    file with content that this process may not read stays, is reported and is not tried again.

    Every file here (settings, bank, installed files) is written through orv::writeUserFile: whole
    or not at all. The settings file is written by this class, 3000 ms after a deferred change or
    at once, never by the framework's own save, which does not check its writes; a save that fails
    leaves the file as it was and is tried again with the next one.
*/
class OrvPropertiesBase
{
public:
    struct BankText
    {
        const char* data = nullptr;
        int size = 0;
    };

    // moduleFolder: the folder of the plug-in module; empty means the module this code runs in.
    OrvPropertiesBase (const juce::String& productName, const juce::String& presetExtension,
                       BankText factoryBank, BankText customReverbSettingBank, juce::File moduleFolder = {});
    virtual ~OrvPropertiesBase();

    /** The full path of the presets folder, ending with the path separator. */
    virtual juce::String getPresetsFolder();

    /** The factory bank into the presets folder; a failure says why (the first one). */
    virtual juce::Result installFactoryPresets();

    /** Collects every preset file under the presets folder into one bank document, written to
        getBankFile(): the inverse of the installer, for refreshing the factory bank. */
    virtual juce::Result buildBankFromPresetsFolder();

    /** Stores the value and saves the settings file at once when anything changed. A failure says
        why; the value stays and is saved with the next save. */
    virtual juce::Result setSetting (juce::String key, juce::String value);

    virtual juce::String getSetting (juce::String key, juce::String defaultValue);

    /** Stores the value at once and leaves the writing to the settings file's delayed save: for
        values that change many times a second, such as the editor's size while it is dragged. */
    void setSettingDeferred (const juce::String& key, const juce::String& value);

    /** Writes the settings file now when anything is waiting to be saved: what this instance
        changed, over what the file holds then (another instance may have saved meanwhile). */
    juce::Result saveSettingsIfNeeded();

    // How long a save waits for another instance's save of the settings file to end.
    static constexpr int settingsSaveLockTimeoutMs = 1000;

    /** Reads the settings file again for every value this instance has not changed since it last
        saved: another instance of the plug-in may have saved the file meanwhile. */
    void refreshSettings();

    /** What the user reads when a save of the settings failed for that reason. */
    juce::String settingsNotSavedMessage (const juce::String& why);

    /** Writes each entry of a bank text into the presets folder; see the class comment. A
        failure says why (the first one); the entries that could be written are. */
    juce::Result installPresetsFromXmlBank (const char* text, int length);

    juce::File getSettingsFile();
    juce::File getBankFile();
    bool willInstallBuiltInBanks() const noexcept { return installBuiltInBanks; }

    // The hidden file in the presets folder that marks an installation of the banks as not
    // finished: it is written before the first entry and removed once every entry is there.
    static const juce::String unfinishedInstallMarker;

    const juce::String scaleKey { "scale" };
    const juce::String specialPresetsDirectoryKey { "specialPresetsDirectory" };
    static constexpr float defaultScale = 0.6f;

    static const juce::String presetsDirectoryPlaceholder;
    static const juce::String presetsDirectoryNeedsAbsolutePath;

protected:
    const juce::String productName;
    const juce::String presetExtension;
    const juce::File moduleFolder;
    juce::PropertiesFile::Options storageOptions;
    // The user settings. The framework's PropertiesFile neither reads the file (its parser has no
    // bound on nesting: a damaged file would take the host down at every start) nor writes it
    // (it does not check its writes); this class does both.
    std::unique_ptr<juce::PropertiesFile> userSettingsFile;

private:
    juce::PropertiesFile& userSettings();
    // The file's values, but for those this instance changed and has not saved yet.
    void readSettingsFile();
    void noteChangeOf (const juce::String& key, const juce::String& value);
    // busy: another instance's save held the file past the bound, and nothing was written.
    juce::Result save (bool& busy);
    void installBuiltInBanksIfMissing();

    struct DeferredSave : juce::Timer
    {
        explicit DeferredSave (OrvPropertiesBase& o) : owner (o) {}
        void timerCallback() override;
        OrvPropertiesBase& owner;
    };

    juce::File settingsFile;
    // The keys this instance changed since it last saved the file.
    juce::StringArray changedKeys;
    const BankText factoryBank;
    const BankText customReverbSettingBank;
    bool installBuiltInBanks = false;
    // Set by an install that left a file a later start could still place.
    bool installLeftWork = false;
    DeferredSave deferredSave { *this };

    JUCE_DECLARE_NON_COPYABLE (OrvPropertiesBase)
};
