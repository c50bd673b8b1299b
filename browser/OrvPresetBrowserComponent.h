#pragma once

#include "browser/FolderRevealer.h"
#include "browser/OrvDialogComponent.h"
#include "browser/OrvFileBrowserTextButtonComponent.h"
#include "browser/OrvFilterView.h"
#include "browser/OrvPresetListBox.h"
#include "browser/PresetInfoComponent.h"
#include "browser/PresetNameField.h"
#include "core/IOrvProcessorInterface.h"
#include "core/OrvPropertiesBase.h"
#include "uikit/OrvLookAndFeel.h"
#include "uikit/widgets/OrvIconButtonComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/*  The preset browser: opens over the whole editor content, lists the presets with their
    favourites, tags and sound banks, filters them, loads them into the processor, and renames,
    duplicates, describes and deletes preset files. Preset files are the user's work: nothing here
    replaces or erases one; a delete moves the file aside to "<name>.deleted".

    The owner (the toolbar) creates it once per editor and shows it with showOverParent; the
    window takes itself off again with CLOSE or after a double-click load.
*/
class OrvPresetBrowserComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ChangeListener,
                                  public juce::TextEditor::Listener,
                                  public juce::Timer
{
public:
    OrvPresetBrowserComponent (juce::Component& parent, IOrvProcessorInterface& presetLoader, OrvPropertiesBase& properties,
                               const juce::String& presetsFolder);
    ~OrvPresetBrowserComponent() override;

    /** Covers the parent as its topmost child; the first time also loads the list. */
    void showOverParent();
    /** Selects the current preset's row (none when it is not shown) and shows its name and
        metadata. */
    void showCurrentPreset();
    /** Takes the window off its parent; it keeps its list, filters and scale. */
    void closeWindow();
    /** Tells the user something did not happen as asked, in the window's message style. */
    void tellUser (const juce::String& message);

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void reloadPresetList (bool keepFilters);
    void updateListFilter();

    // The actions of the icon buttons.
    void saveSelectedPreset();
    void duplicateSelectedPreset();
    void requestDeleteSelectedPreset();
    void confirmDelete (const juce::String& askedPath, int answer);

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    // The refresh step, every 200 ms while the window is open: rows read meanwhile come in.
    void timerCallback() override;

    // The window's layout at a scale on a content of W x H with a table header hh high; resized
    // applies it.
    struct Layout
    {
        int margin = 0, leftPanelWidth = 0, soundbankFilterTop = 0, tagFilterTop = 0;
        juce::Rectangle<int> presetInfo, searchBox, soundbankFilterView, tagFilterView, presetListBox;
        juce::Rectangle<int> zoomOut, zoomIn, reload, openFolder, close, favourites;
        juce::Rectangle<float> searchIcon;
        juce::Rectangle<int> saveButton, copyButton, deleteButton, presetNameEditor;
        // Where the name's text ends, left of the icons, in the window's coordinates.
        int presetNameTextRight = 0;
    };
    static Layout computeLayout (float scale, int width, int height, int headerHeight);

    // The stored "BrowserScale": a number below 10 is limited to the scale range; anything else
    // (no setting reads "99") keeps the opening scale.
    static float scaleFromSetting (const juce::String& text, float openingScale);

    static constexpr int refreshIntervalMs = 200;
    // The chips one filter panel shows at most.
    static constexpr int kMaxChipsPerPanel = 500;
    static constexpr float kMinScale = 0.41f;
    static constexpr float kMaxScale = 1.5f;
    static constexpr float kOpeningScale = 0.9f;
    static constexpr float kZoomInFactor = 1.05f;
    static constexpr float kZoomOutFactor = 0.95f;
    static constexpr const char* favouritesFileName = "favorite.txt";
    static constexpr juce::uint32 windowColour = 0xff181818;
    static constexpr juce::uint32 panelColour = 0xff202020;
    static constexpr juce::uint32 labelColour = 0xffcccccc;

    OrvBrowserLookAndFeel lookAndFeel;
    int margin = 20;
    int soundbankFilterTop = 200;
    int tagFilterTop = 440;
    bool initialLoadPending = false;
    IOrvProcessorInterface& presetLoader;
    juce::Component& parent;
    OrvPropertiesBase& properties;
    std::unique_ptr<OrvPresetListBox> presetListBox;
    std::unique_ptr<juce::TextEditor> searchBox;
    std::unique_ptr<OrvIconButtonComponent> favouritesButton;
    OrvFileBrowserTextButtonComponent closeButton, openFolderButton, reloadButton, zoomInButton, zoomOutButton;
    const juce::String presetsFolder;
    const juce::String presetExtension;
    std::unique_ptr<OrvFilterView> soundbankFilterView, tagFilterView;
    std::unique_ptr<PresetInfoComponent> presetInfo;
    std::unique_ptr<juce::Drawable> searchIcon;
    std::unique_ptr<OrvIconButtonComponent> copyButton, deleteButton, saveButton;
    std::unique_ptr<OrvDialogComponent> deleteDialog;
    // The last message about something that did not happen (a refused rename, a failed write).
    std::unique_ptr<OrvDialogComponent> messageDialog;
    FolderRevealer folderRevealer;
    // The picked row whose file did not load: its name is not in the name field.
    juce::String unloadablePath;
    PresetNameField presetNameEditor { juce::Colour (windowColour) };
    juce::Font browserFont;
    float scale = kOpeningScale;
    bool favouritesOnly = false;
    int leftPanelWidth = 0;
    bool reloadKeepsFilters = false;
    std::atomic<bool> reloadPending { false };

private:
    // Renames the entry's file to the typed name in its own folder; false (and nothing changed)
    // when the name breaks the name rule, something of that name exists or the move fails. `why`
    // then says so, or stays empty for a field that simply holds no name.
    bool renamePreset (const PresetListEntry& entry, const juce::String& typedName, juce::String& why);
    // Loads a preset and says so when the file did not load.
    void loadAndTell (const juce::String& path);
    // Writes the edited details into the rows' files; false when a write failed (the user has been
    // told why). A file that does not load as a preset is refused, not failed.
    bool writeMetadata (const juce::Array<PresetListEntry>& rows);
    // Selects the row that stands for the current preset (see orv::indexOfCurrentPreset); false,
    // and nothing selected, when no shown row does.
    bool selectCurrentPresetRow();
    // True for the row that stands for a preset a host restored: it is shown as current, but its
    // file is not what plays, and selecting it loads nothing over the restored sound.
    bool standsInForRestoredPreset (const PresetListEntry& entry);
    void rebuildChips();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvPresetBrowserComponent)
};
