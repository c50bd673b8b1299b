#pragma once

#include "browser/PresetListEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>

/*  The preset table: a favourite star, the name, the tags and the sound bank of every preset file
    below the presets folder.

    Reading the files runs on the module's one thread of its own (core/ModuleWorker), a load of
    this list replacing its load still waiting. Each load carries a generation number; it walks
    the folder, builds its rows in an array of its own, looks for a stop request before every
    folder entry and every file, and hands the whole array over. The message thread takes only the
    newest generation's rows, so two loads never mix. A load shares only a small state with the
    list, never the list itself: destruction tells it to stop and never waits on it, so a read the
    system holds up cannot hold up the host.

    Selecting rows loads nothing here: every selection change (and a double click) is broadcast,
    and the browser window decides what to load.
*/
class OrvPresetListBox : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::ChangeBroadcaster,
                         public juce::AsyncUpdater
{
public:
    OrvPresetListBox (const juce::String& presetsFolder, const juce::String& favouritesFileName, float scale);
    ~OrvPresetListBox() override;

    enum ColumnIds
    {
        favouriteColumn = 1,
        nameColumn,
        tagsColumn,
        soundbankColumn
    };

    void setupColumns();
    void setListScale (float newScale);

    /** Empties the table and starts loading the presets folder afresh. */
    void loadList();
    /** True from loadList until the newest load's rows were handed over. */
    bool isLoading() const noexcept;

    /** Shows the rows that pass the favourites, sound-bank and tag filters and whose name
        contains the text, in file order; deselects every row. */
    void applyFilters (const juce::String& searchText);

    /** Writes the favourites file, merged with what is on disk: the stars this list gave or took
        since it last read or wrote the file change, every other line stays as it is. The rows
        then show the merged stars; when the file cannot be written they show the stars on disk,
        the user is told, and the result is false. */
    bool saveFavourites();

    // Told why something the user did was not kept (set by the window).
    std::function<void (const juce::String& why)> tellUser;

    /** Selects the first shown row of exactly that path and says whether there was one; nothing
        changes without one. */
    bool selectRowForPath (const juce::String& path);

    juce::String getRelativeFolder (const juce::String& filePath) const;

    /** The last selected row when it is selected and shown, else an empty entry. */
    PresetListEntry getSelectedEntry() const;
    int getSelectedRowIndex() const;
    juce::Array<PresetListEntry> getSelectedEntries() const;
    int getHeaderHeight() const { return table.getHeaderHeight(); }
    juce::File getFavouritesFile() const;

    // The framework's table model.
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void handleAsyncUpdate() override;
    void resized() override;

    juce::Array<PresetListEntry> allEntries;
    juce::Array<PresetListEntry> shownEntries;
    juce::TableListBox table;
    juce::StringArray soundbankFilter;
    juce::StringArray tagFilter;
    juce::Font listFont;
    bool closeAfterLoad = false;
    float scale;
    std::unique_ptr<juce::Drawable> favouriteIcon;
    std::unique_ptr<juce::Drawable> plainIcon;
    const juce::String presetsFolder;
    const juce::String favouritesFileName;
    bool refreshPending = false;
    bool favouritesFilter = false;

    static constexpr int kMaxCellCharacters = 300;
    static constexpr int kCellTextLeft = 20, kCellTextRightMargin = 4;
    static constexpr juce::uint32 favouriteColour = 0xff0ba9e3;
    static constexpr juce::uint32 plainStarColour = 0xff565656;
    static constexpr juce::uint32 selectedRowColour = 0xff3b3f40;
    static constexpr juce::uint32 oddRowColour = 0xff1a1a1a;
    static constexpr juce::uint32 evenRowColour = 0xff1f1f1f;

private:
    struct LoadState;
    static void runLoad (const std::shared_ptr<LoadState>& state, int generation, const juce::File& folder,
                         const juce::File& favouritesFile, const std::function<bool()>& stopRequested);

    int shownGeneration = 0;
    // The favourite keys (lower case) as this list last read or wrote them.
    std::unordered_set<juce::String> favouriteBase;
    std::shared_ptr<LoadState> loadState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvPresetListBox)
};
