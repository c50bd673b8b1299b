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
    that cannot be written is told with why, inside the dialog where it is still open; it leaves
    the file there, the current preset's name and path and the remembered folder as they were.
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

    // The dialog's completion: the file the user chose, empty when the dialog was cancelled. How
    // the save went goes to finish (the dialog's), or without one a failure to tellSaveFailed.
    void saveChosenFile (const juce::File& chosen, OrvSaveDialog::Finish finish = {});

    // Asked before an existing file is replaced; the answer is true for OK. By default an
    // asynchronous OK / Cancel box over the parent.
    std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> askToReplace;
    // Told when a save without a dialog to tell it in could not be written: the whole message. By
    // default a message over the parent.
    std::function<void (const juce::File& target, const juce::String& message)> tellSaveFailed;

    // What the user reads when a save did not happen: The preset "Keep" was not saved: the disk is full.
    static juce::String notSavedMessage (const juce::File& target, const juce::String& why);

    const juce::String& getSettingKey() const noexcept { return settingKey; }
    OrvSaveDialog* getSaveDialog() const noexcept { return saveDialog.get(); }
    const OrvDialogComponent* getMessage() const noexcept { return message.get(); }

    static const juce::String dialogTitle;

private:
    void write (const juce::File& target, const OrvSaveDialog::Finish& finish);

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
