/*
 * Saves the processor's preset through an OrvSaveDialog. savePreset builds the dialog around
 * proposedFile, and the user's choice arrives in saveChosenFile. saveChosenFile adds the preset
 * extension and, when that file exists, asks through askToReplace. write then has presetLoader
 * save the preset and records the folder under settingKey. Outcomes go back through the dialog's
 * Finish; without one, a failure goes to tellSaveFailed. The constructor installs default message
 * boxes for both hooks, and callers may replace them. Callbacks hold weak copies of alive, so they
 * do nothing once the utility is destroyed.
 */
#include "browser/PresetAccessUtility.h"

#include "core/PresetFileAccess.h"

const juce::String PresetAccessUtility::dialogTitle { "Save preset." };

PresetAccessUtility::PresetAccessUtility (juce::String key, IOrvLoadPresetBrowser& loader, juce::Component& p,
                                          OrvPropertiesBase& props, juce::String folder, juce::String extension)
    : settingKey (std::move (key)),
      presetLoader (loader),
      parent (p),
      properties (props),
      presetsFolder (std::move (folder)),
      presetExtension (std::move (extension)),
      alive (std::make_shared<PresetAccessUtility*> (this))
{
    askToReplace = [this] (const juce::File& existing, std::function<void (bool)> answer)
    {
        const auto options = juce::MessageBoxOptions::makeOptionsOkCancel (
            juce::MessageBoxIconType::QuestionIcon, dialogTitle,
            "\"" + existing.getFileName() + "\" exists already in " + existing.getParentDirectory().getFullPathName()
                + ".\nReplace it?",
            "OK", "Cancel", &parent);
        // The OK button returns 1, so only OK answers true; Cancel or a dismissed box answers
        // false.
        juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
    };
    tellSaveFailed = [this] (const juce::File&, const juce::String& text) { OrvDialogComponent::showMessage (message, parent, text, 1.0f); };
}

juce::String PresetAccessUtility::notSavedMessage (const juce::File& target, const juce::String& why)
{
    return "The preset " + orv::quotedName (target.getFileNameWithoutExtension()) + " was not saved: " + why + ".";
}

PresetAccessUtility::~PresetAccessUtility()
{
    *alive = nullptr;
    // alive is nulled first, so a replace answer or dialog choice that arrives later returns
    // early. The dialog's destructor closes its box.
    message.reset();
    saveDialog.reset();
}

juce::File PresetAccessUtility::proposedFile()
{
    juce::File folder;
    const auto current = presetLoader.getCurrentPresetPath();
    // A current path that is relative or whose file no longer exists gives no folder; for example,
    // an empty path falls through to the remembered folder.
    if (juce::File::isAbsolutePath (current) && juce::File (current).exists())
        folder = juce::File (current).getParentDirectory();

    if (folder == juce::File())
    {
        // A remembered folder that has gone since (an unplugged drive) is as good as none.
        const auto remembered = properties.getSetting (settingKey, presetsFolder);
        // A remembered value that is relative or not an existing directory falls back to
        // presetsFolder.
        folder = juce::File::isAbsolutePath (remembered) && juce::File (remembered).isDirectory() ? juce::File (remembered)
                                                                                                : juce::File (presetsFolder);
    }
    // The name the processor holds may come from a host's project: it never leads out of the folder.
    return orv::childFileOf (folder, orv::legalFileStem (presetLoader.getCurrentPresetName(), "Preset") + "." + presetExtension);
}

void PresetAccessUtility::savePreset()
{
    // Replacing the unique_ptr destroys any open dialog, and that dialog's callbacks go inert
    // through its own alive slot.
    saveDialog = std::make_unique<OrvSaveDialog> (dialogTitle, proposedFile(), "*." + presetExtension, &parent, "preset");
    saveDialog->launch ([weak = std::weak_ptr<PresetAccessUtility*> (alive)] (const juce::File& chosen, OrvSaveDialog::Finish finish)
                        {
                            if (auto self = weak.lock(); self != nullptr && *self != nullptr)
                                (*self)->saveChosenFile (chosen, std::move (finish));
                        });
}

void PresetAccessUtility::saveChosenFile (const juce::File& chosen, OrvSaveDialog::Finish finish)
{
    // An empty path is a cancel: nothing is written and finish is not called.
    if (chosen.getFullPathName().isEmpty())
        return;
    // A Finish with no failure text leaves the dialog open with no message.
    const auto notSaved = [&finish]
    {
        if (finish != nullptr)
            finish (false, {});
    };

    const auto suffix = "." + presetExtension;
    // The comparison ignores case. With extension "p", "Pad" becomes "Pad.p", "Pad.P" stays as is,
    // and "Pad.txt" becomes "Pad.txt.p".
    const auto target = chosen.getFileExtension().equalsIgnoreCase (suffix)
                            ? chosen
                            : orv::childFileOf (chosen.getParentDirectory(), chosen.getFileName() + suffix);
    // An empty file from childFileOf counts as not saved.
    if (target == juce::File())
        return notSaved();
    if (! target.exists())
    {
        write (target, finish);
        return;
    }

    // Without a way to ask, an existing file is never replaced.
    if (askToReplace == nullptr)
        return notSaved();
    // target and finish are copied into the answer callback, because the answer can come after
    // this call has returned.
    askToReplace (target, [weak = std::weak_ptr<PresetAccessUtility*> (alive), target, finish] (bool replace)
                  {
                      auto self = weak.lock();
                      if (self == nullptr || *self == nullptr)
                          return;
                      if (replace)
                          (*self)->write (target, finish);
                      else if (finish != nullptr)
                          finish (false, {}); // back in the dialog, for another name
                  });
}

void PresetAccessUtility::write (const juce::File& target, const OrvSaveDialog::Finish& finish)
{
    // Nothing is remembered on failure, so the folder setting changes only when a save succeeds.
    if (const auto saved = presetLoader.savePreset (target.getFullPathName()); saved.failed())
    {
        const auto text = notSavedMessage (target, saved.getErrorMessage());
        // The dialog's Finish shows the failure inside the dialog while it is open. Only without a
        // Finish does tellSaveFailed get the message.
        if (finish != nullptr)
            finish (false, text);
        else if (tellSaveFailed != nullptr)
            tellSaveFailed (target, text);
        return;
    }
    properties.setSetting (settingKey, target.getParentDirectory().getFullPathName());
    if (finish != nullptr)
        finish (true, {});
}
