#pragma once

#include "browser/OrvDialogComponent.h"
#include "browser/OrvSaveDialog.h"
#include "core/IOrvProcessorInterface.h"
#include "core/OrvPropertiesBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/*  Saves the sound as a preset file under a name the user picks in a save dialog, and remembers
    the folder of the last save for the next dialog.

    Saving never replaces a file unasked: when the file to be written (the chosen name with the
    preset extension) exists, this asks, once. The dialog reads a typed name as a name in the folder
    it shows (OrvSaveDialog), so the remembered folder is always one the user chose in it. A save
    that cannot be written is told with why, and leaves the remembered folder as it was.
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
    // Told when a save could not be written. By default a message over the parent saying why.
    std::function<void (const juce::File& target)> tellSaveFailed;

    const juce::String& getSettingKey() const noexcept { return settingKey; }
    OrvSaveDialog* getSaveDialog() const noexcept { return saveDialog.get(); }
    const OrvDialogComponent* getMessage() const noexcept { return message.get(); }

    static const juce::String dialogTitle;

private:
    void write (const juce::File& target);

    const juce::String settingKey;
    std::unique_ptr<OrvSaveDialog> saveDialog;
    std::unique_ptr<OrvDialogComponent> message;
    IOrvLoadPresetBrowser& presetLoader;
    juce::Component& parent;
    OrvPropertiesBase& properties;
    const juce::String presetsFolder;
    const juce::String presetExtension;
    // Callbacks of dialogs still open hold a weak copy: they do nothing once the utility is gone.
    std::shared_ptr<PresetAccessUtility*> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetAccessUtility)
};
