#pragma once

#include "core/IOrvProcessorInterface.h"
#include "core/OrvPropertiesBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/*  Saves the sound as a preset file under a name the user picks in a save dialog, and remembers
    the folder of the last save for the next dialog.

    Saving never replaces a file unasked: the dialog asks about the file it was given, and when
    the preset extension is appended afterwards and that file exists, this asks again. A save that
    cannot be written is told, and leaves the remembered folder as it was.
*/
class PresetAccessUtility
{
public:
    PresetAccessUtility (juce::String settingKey, IOrvLoadPresetBrowser& presetLoader, juce::Component& parent,
                         OrvPropertiesBase& properties, juce::String presetsFolder, juce::String presetExtension);
    ~PresetAccessUtility();

    // Opens the save dialog; a second call while it is open replaces it.
    void savePreset();

    // The file the dialog proposes: the current preset's folder and name, else the folder of the
    // last save, else the presets folder.
    juce::File proposedFile();

    // The dialog's completion: the file the user chose, empty when the dialog was cancelled.
    void saveChosenFile (const juce::File& chosen);

    // Asked before an existing file is replaced; the answer is true for OK. By default an
    // asynchronous OK / Cancel box over the parent.
    std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> askToReplace;
    // Told when a save could not be written. By default an asynchronous message box.
    std::function<void (const juce::File& target)> tellSaveFailed;

    const juce::String& getSettingKey() const noexcept { return settingKey; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    static const juce::String dialogTitle;

private:
    void write (const juce::File& target);

    const juce::String settingKey;
    std::unique_ptr<juce::FileChooser> fileChooser;
    IOrvLoadPresetBrowser& presetLoader;
    juce::Component& parent;
    OrvPropertiesBase& properties;
    const juce::String presetsFolder;
    const juce::String presetExtension;
    // Callbacks of dialogs still open hold a weak copy: they do nothing once the utility is gone.
    std::shared_ptr<PresetAccessUtility*> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetAccessUtility)
};
