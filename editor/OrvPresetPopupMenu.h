#pragma once

#include "browser/FolderRevealer.h"
#include "browser/IOrvPresetPopupMenu.h"
#include "browser/OrvDialogComponent.h"
#include "core/OrvConstants.h"
#include "core/PresetFileAccess.h"
#include "editor/IColourChanged.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class OrvCore;
class OrvColourDialog;
class DelayTimeEditor;
class INewSettingAdded;

/*  The preset bar's context menu. It offers the presets folder, the host-track-colour option and
    every preset file below the presets folder as a tree of sub-menus that mirrors the folders;
    choosing a preset loads it. The content creates one and keeps it for its whole life.

    Item ids: 4 opens the presets folder, 8 toggles the track colour, 100 and up are preset files,
    handed out depth first (a folder's own files before those of its first sub-folder).
*/
class OrvPresetPopupMenu : public IOrvPresetPopupMenu
{
public:
    // parent: the content, whose look-and-feel the menus take. currentTheme: the theme the content
    // shows, applied again when the track-colour option changes. With a setting listener the menu
    // also builds the two panels it shows over the content: the colour dialog (item 7) and the
    // delay-network editor; the theme the dialog holds is then the current one.
    OrvPresetPopupMenu (OrvCore& core, juce::Component& parent, IColourChanged& colourListener,
                        std::function<orv::ColourTheme()> currentTheme, INewSettingAdded* settingListener = nullptr);
    ~OrvPresetPopupMenu() override;

    juce::PopupMenu createMenu() override;
    void menuItemChosen (int itemId) override;

    // Adds the folder's preset files and, below them, a sub-menu per sub-folder. Both counters are
    // shared by the whole tree: folderCount bounds the walk, idCount hands out the ids.
    void addPresetFolder (juce::PopupMenu& menu, std::map<int, juce::String>& paths, const juce::String& folderPath,
                          const juce::String& extension, const juce::String& currentPath, int& folderCount, int& idCount);

    // The folder the "Show Presets Folder..." item opens; by default it asks the desktop to open it.
    std::function<void (const juce::File&)> openFolder;
    // Shows the folder for the default openFolder, and tells the user when it cannot.
    FolderRevealer folderRevealer;
    // Tells the user something did not happen, over the content, in the browser's message style.
    void tellUser (const juce::String& message);
    const OrvDialogComponent* getMessage() const noexcept { return messageDialog.get(); }

    const std::map<int, juce::String>& getPresetPaths() const noexcept { return presetPaths; }

    // The panels, when the menu was built with a setting listener; else null.
    OrvColourDialog* getColourDialog() const noexcept { return colourDialog.get(); }
    DelayTimeEditor* getDelayTimeEditor() const noexcept { return delayTimeEditor.get(); }

    static constexpr int showPresetsFolderId = 4;
    static constexpr int showColourDialogId = 7;
    static constexpr int trackColourId = 8;
    static constexpr int firstPresetId = 100;
    // The presets folder and at most 1000 folders below it.
    static constexpr int maxFolders = 1001;

    static const juce::String showPresetsFolderText;
    static const juce::String showColourDialogText;
    static const juce::String trackColourText;

private:
    juce::LookAndFeel* menuLookAndFeel() const;
    void addFolderTree (juce::PopupMenu& menu, std::map<int, juce::String>& paths, const orv::PresetFolderTree& node,
                        const juce::String& currentPath, int& folderCount, int& idCount);

    std::map<int, juce::String> presetPaths;
    juce::String currentPresetPath;
    OrvCore& core;
    juce::Component& parent;
    IColourChanged& colourListener;
    std::function<orv::ColourTheme()> currentTheme;
    std::unique_ptr<OrvColourDialog> colourDialog;
    std::unique_ptr<DelayTimeEditor> delayTimeEditor;
    std::unique_ptr<OrvDialogComponent> messageDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvPresetPopupMenu)
};
