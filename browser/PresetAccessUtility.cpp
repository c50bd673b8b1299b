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
        juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
    };
    tellSaveFailed = [this] (const juce::File& target)
    {
        OrvDialogComponent::showMessage (message, parent,
                                         "The preset could not be saved as " + orv::quotedName (target.getFileName()) + " in "
                                             + orv::quotedName (target.getParentDirectory().getFileName()) + ": "
                                             + orv::whyCannotWrite (target) + ".",
                                         1.0f);
    };
}

PresetAccessUtility::~PresetAccessUtility()
{
    *alive = nullptr;
    message.reset();
    saveDialog.reset();
}

juce::File PresetAccessUtility::proposedFile()
{
    juce::File folder;
    const auto current = presetLoader.getCurrentPresetPath();
    if (juce::File::isAbsolutePath (current) && juce::File (current).exists())
        folder = juce::File (current).getParentDirectory();

    if (folder == juce::File())
    {
        // A remembered folder that has gone since (an unplugged drive) is as good as none.
        const auto remembered = properties.getSetting (settingKey, presetsFolder);
        folder = juce::File::isAbsolutePath (remembered) && juce::File (remembered).isDirectory() ? juce::File (remembered)
                                                                                                : juce::File (presetsFolder);
    }
    // The name the processor holds may come from a host's project: it never leads out of the folder.
    return orv::childFileOf (folder, orv::legalFileStem (presetLoader.getCurrentPresetName(), "Preset") + "." + presetExtension);
}

void PresetAccessUtility::savePreset()
{
    saveDialog = std::make_unique<OrvSaveDialog> (dialogTitle, proposedFile(), "*." + presetExtension, &parent, "preset");
    saveDialog->launch ([weak = std::weak_ptr<PresetAccessUtility*> (alive)] (const juce::File& chosen)
                        {
                            if (auto self = weak.lock(); self != nullptr && *self != nullptr)
                                (*self)->saveChosenFile (chosen);
                        });
}

void PresetAccessUtility::saveChosenFile (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    const auto suffix = "." + presetExtension;
    const auto target = chosen.getFileExtension().equalsIgnoreCase (suffix)
                            ? chosen
                            : orv::childFileOf (chosen.getParentDirectory(), chosen.getFileName() + suffix);
    if (target == juce::File())
        return;
    if (! target.exists())
    {
        write (target);
        return;
    }

    if (askToReplace == nullptr)
        return;
    askToReplace (target, [weak = std::weak_ptr<PresetAccessUtility*> (alive), target] (bool replace)
                  {
                      if (auto self = weak.lock(); replace && self != nullptr && *self != nullptr)
                          (*self)->write (target);
                  });
}

void PresetAccessUtility::write (const juce::File& target)
{
    if (! presetLoader.savePreset (target.getFullPathName()))
    {
        if (tellSaveFailed != nullptr)
            tellSaveFailed (target);
        return;
    }
    properties.setSetting (settingKey, target.getParentDirectory().getFullPathName());
}
