#include "editor/OrvPresetPopupMenu.h"

#include "core/OrvCore.h"
#include "core/PresetFileAccess.h"
#include "core/PresetLoadResult.h"
#include "editor/DelayTimeEditor.h"
#include "editor/OrvColourDialog.h"

#include <algorithm>

const juce::String OrvPresetPopupMenu::showPresetsFolderText { "Show Presets Folder..." };
const juce::String OrvPresetPopupMenu::showColourDialogText { "Show Color Dialog..." };
const juce::String OrvPresetPopupMenu::trackColourText { "Track Color (when supported by DAW)" };

namespace
{
juce::String withSeparator (juce::String path)
{
    const auto separator = juce::File::getSeparatorString();
    return path.endsWith (separator) ? path : path + separator;
}
} // namespace

OrvPresetPopupMenu::OrvPresetPopupMenu (OrvCore& c, juce::Component& p, IColourChanged& listener,
                                        std::function<orv::ColourTheme()> theme, INewSettingAdded* settingListener)
    : core (c), parent (p), colourListener (listener), currentTheme (std::move (theme))
{
    if (settingListener != nullptr)
    {
        // The dialog applies the stored theme as it is built: the content has all its children by now.
        colourDialog = std::make_unique<OrvColourDialog> (core.getProperties(), parent, colourListener);
        colourDialog->setLookAndFeel (menuLookAndFeel());
        delayTimeEditor = std::make_unique<DelayTimeEditor> (core, parent, *settingListener);
        delayTimeEditor->setLookAndFeel (menuLookAndFeel());
    }

    // When no file browser can be started the user is told, over the content, where the folder is.
    folderRevealer.onFailure = [this] (const juce::String& why) { tellUser (why); };
    openFolder = [this] (const juce::File& folder) { folderRevealer.reveal (folder); };
}

void OrvPresetPopupMenu::tellUser (const juce::String& message)
{
    // The content is laid out at the design size, where the browser's message size fits.
    OrvDialogComponent::showMessage (messageDialog, parent, message, 1.0f);
}

OrvPresetPopupMenu::~OrvPresetPopupMenu()
{
    messageDialog.reset();
    delayTimeEditor.reset();
    colourDialog.reset();
}

juce::LookAndFeel* OrvPresetPopupMenu::menuLookAndFeel() const
{
    // The content's own look-and-feel (or its nearest ancestor's): the editor's, with its menu
    // font and item height, rather than whatever the process default happens to be.
    return &parent.getLookAndFeel();
}

juce::PopupMenu OrvPresetPopupMenu::createMenu()
{
    presetPaths.clear();
    currentPresetPath = core.getCurrentPresetPath();

    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel());
    menu.addItem (showPresetsFolderId, showPresetsFolderText);
    menu.addSeparator();
    if (colourDialog != nullptr)
        menu.addItem (showColourDialogId, showColourDialogText);
    const auto trackColour = core.getProperties().getSetting (orv::takeTrackColourKey, {});
    menu.addItem (trackColourId, trackColourText, true, trackColour.isNotEmpty());
    menu.addSeparator();

    int folderCount = 0;
    int idCount = 0;
    addPresetFolder (menu, presetPaths, core.getProperties().getPresetsFolder(), orv::presetFileExtension,
                     currentPresetPath, folderCount, idCount);
    return menu;
}

void OrvPresetPopupMenu::addPresetFolder (juce::PopupMenu& menu, std::map<int, juce::String>& paths,
                                          const juce::String& folderPath, const juce::String& extension,
                                          const juce::String& currentPath, int& folderCount, int& idCount)
{
    if (folderPath.isEmpty() || ! juce::File::isAbsolutePath (folderPath))
        return;
    // The walk every other list of the folder takes (hidden entries, links, loops, order), bounded.
    const auto tree = orv::readPresetFolderTree (juce::File (folderPath), extension, true, {}, std::max (0, maxFolders - folderCount));
    addFolderTree (menu, paths, tree, currentPath, folderCount, idCount);
}

void OrvPresetPopupMenu::addFolderTree (juce::PopupMenu& menu, std::map<int, juce::String>& paths, const orv::PresetFolderTree& node,
                                        const juce::String& currentPath, int& folderCount, int& idCount)
{
    ++folderCount;
    for (const auto& file : node.presets)
    {
        const auto id = firstPresetId + idCount++;
        const auto path = file.getFullPathName();
        const bool isCurrent = currentPath.isNotEmpty() && currentPath == path;
        menu.addItem (id, file.getFileNameWithoutExtension(), true, isCurrent);
        paths[id] = path;
    }

    for (const auto& sub : node.subFolders)
    {
        juce::PopupMenu subMenu;
        subMenu.setLookAndFeel (menuLookAndFeel());
        addFolderTree (subMenu, paths, sub, currentPath, folderCount, idCount);
        // The separator belongs to the compared prefix, so "Pads" is no ancestor of "Pads 2/x".
        const auto prefix = withSeparator (sub.folder.getFullPathName());
        const bool onCurrentPath = currentPath.isNotEmpty() && currentPath.startsWith (prefix);
        // Moved in: a copy would copy every menu below it again at each level of a deep tree.
        menu.addSubMenu (sub.folder.getFileName(), std::move (subMenu), true, nullptr, onCurrentPath);
    }
}

void OrvPresetPopupMenu::menuItemChosen (int itemId)
{
    if (itemId == showPresetsFolderId)
    {
        if (openFolder != nullptr)
            openFolder (juce::File (core.getProperties().getPresetsFolder()));
        return;
    }

    if (itemId == showColourDialogId)
    {
        if (colourDialog != nullptr)
            colourDialog->showOnParent();
        return;
    }

    if (itemId == trackColourId)
    {
        auto& properties = core.getProperties();
        const auto value = properties.getSetting (orv::takeTrackColourKey, "false");
        if (const auto kept = properties.setSetting (orv::takeTrackColourKey, value == "true" ? juce::String() : juce::String ("true"));
            kept.failed())
            tellUser (properties.settingsNotSavedMessage (kept.getErrorMessage()));
        if (colourDialog != nullptr)
            colourListener.colourChanged (colourDialog->colours);
        else
            colourListener.colourChanged (currentTheme != nullptr ? currentTheme() : orv::defaultColourTheme);
        return;
    }

    // Through the processor's preset interface, which leaves everything as it is for a file
    // that has vanished since the menu was built; one that is there but does not load is told.
    if (const auto found = presetPaths.find (itemId); found != presetPaths.end())
    {
        const auto result = core.loadPreset (found->second);
        if (result != orv::PresetLoadResult::loaded && result != orv::PresetLoadResult::missing)
            tellUser (orv::presetNotLoadedMessage (juce::File (found->second), result));
    }
}
