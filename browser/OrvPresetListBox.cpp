#include "browser/OrvPresetListBox.h"

#include "browser/BrowserIcons.h"
#include "core/ModuleWorker.h"
#include "core/OrvConstants.h"
#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"
#include "core/XmlText.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
std::unique_ptr<juce::Drawable> starIn (juce::Colour colour)
{
    auto icon = juce::Drawable::createFromSVG (*juce::parseXML (orv::browsericons::star));
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colour);
    return icon;
}

// One line of the favourites file: its bytes as they stand and the key they spell, in lower case
// for matching. Lines are kept as bytes, so a line this list does not touch goes back to disk
// exactly as it came, whatever it holds (a NUL, text in another encoding).
struct FavouriteLine
{
    juce::MemoryBlock bytes;
    juce::String key;
};

// A key is written as one line: its line breaks, and the backslash that marks them, are escaped.
juce::String encodeFavouriteKey (const juce::String& key)
{
    return key.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r");
}

juce::String decodeFavouriteKey (const juce::String& line)
{
    if (! line.containsChar ('\\'))
        return line;
    juce::String key;
    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c == '\\' && (*p == '\\' || *p == 'n' || *p == 'r'))
        {
            const auto escaped = p.getAndAdvance();
            c = escaped == 'n' ? '\n' : (escaped == 'r' ? '\r' : '\\');
        }
        key += juce::String::charToString (c);
    }
    return key;
}

// The non-blank lines of the favourites file. Anything but a regular file reads as none.
std::vector<FavouriteLine> readFavouriteLines (const juce::File& file)
{
    std::vector<FavouriteLine> lines;
    juce::MemoryBlock bytes;
    if (! orv::readRegularFile (file, bytes))
        return lines;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i < size && data[i] != '\r' && data[i] != '\n')
            continue;
        if (i > start)
            lines.push_back ({ juce::MemoryBlock (data + start, i - start),
                               decodeFavouriteKey (orv::textFromBytes (data + start, i - start)).toLowerCase() });
        start = i + 1;
    }
    return lines;
}

// Keys match ignoring case; thousands of rows against thousands of lines stay one look-up each.
std::unordered_set<juce::String> favouriteKeysOf (const juce::Array<PresetListEntry>& rows)
{
    std::unordered_set<juce::String> keys;
    for (const auto& row : rows)
        if (row.favourite)
            keys.insert (row.getFavouriteKey().toLowerCase());
    return keys;
}
} // namespace

// What the list and its loads share. Each load holds it alive; once the list is gone, `owner` is
// null and a load that ends late hands nothing over.
struct OrvPresetListBox::LoadState
{
    std::atomic<int> generation { 0 }; // the newest load asked for
    std::mutex lock;
    OrvPresetListBox* owner = nullptr; // guarded by lock, as is all below
    int handedOverGeneration = 0;
    juce::Array<PresetListEntry> handedOverRows;
};

// Called once per load, on the worker thread, as its walk of the presets folder begins, with the
// load's stop check (non-zero once the load is to stop); the load goes on when it returns. The
// plug-in defines no such function and nothing in it sets one: the reference is weak, null in any
// host. A test program defines it, to hold a load inside its walk as a read from a hung network
// folder holds it.
extern "C" __attribute__ ((weak, visibility ("default"))) void orvPresetWalkEntered (int (*stopRequested) (void*), void* context);

void OrvPresetListBox::runLoad (const std::shared_ptr<LoadState>& state, int generation, const juce::File& folder,
                                const juce::File& favouritesFile, const orv::moduleworker::StopCheck& stopRequested)
{
    bool entered = false;
    const auto stale = [&]
    {
        if (! std::exchange (entered, true) && orvPresetWalkEntered != nullptr)
            orvPresetWalkEntered ([] (void* check) { return (*static_cast<const orv::moduleworker::StopCheck*> (check))() ? 1 : 0; },
                                  const_cast<orv::moduleworker::StopCheck*> (&stopRequested));
        return stopRequested() || state->generation.load() != generation;
    };
    juce::Array<PresetListEntry> rows;
    {
        // The arrows' walk and order: one rule for what is a preset, one order for both.
        const auto files = orv::findPresetFiles (folder, orv::presetFileExtension, true, stale);
        std::unordered_set<juce::String> favouriteKeys;
        for (const auto& line : readFavouriteLines (favouritesFile))
            favouriteKeys.insert (line.key);
        rows.ensureStorageAllocated (files.size());
        for (int i = 0; i < files.size() && ! stale(); ++i)
        {
            auto row = PresetListEntry::fromFile (i, files.getReference (i), folder);
            row.favourite = favouriteKeys.count (row.getFavouriteKey().toLowerCase()) > 0;
            rows.add (std::move (row));
        }
    }

    const std::lock_guard<std::mutex> guard (state->lock);
    if (! stale() && state->owner != nullptr && generation > state->handedOverGeneration)
    {
        state->handedOverGeneration = generation;
        state->handedOverRows = std::move (rows);
        state->owner->triggerAsyncUpdate();
    }
}

OrvPresetListBox::OrvPresetListBox (const juce::String& folder, const juce::String& favouritesName, float initialScale)
    : table ({}, this),
      listFont (juce::FontOptions().withHeight (14.0f)),
      scale (initialScale),
      presetsFolder (folder),
      favouritesFileName (favouritesName),
      loadState (std::make_shared<LoadState>())
{
    loadState->owner = this;
    listFont.setPointHeight (19.0f * scale);
    favouriteIcon = starIn (juce::Colour (favouriteColour));
    plainIcon = starIn (juce::Colour (plainStarColour));

    table.setMultipleSelectionEnabled (true);
    setupColumns();
    addAndMakeVisible (table);
    table.getVerticalScrollBar().setAutoHide (true);
    table.getHorizontalScrollBar().setAutoHide (true);
}

OrvPresetListBox::~OrvPresetListBox()
{
    // A waiting load goes; a running one stops at its next entry, and its rows are not wanted any
    // more. Nothing here waits for it: a read the system holds up must not hold up the host.
    orv::moduleworker::cancel (loadState.get());
    {
        const std::lock_guard<std::mutex> guard (loadState->lock);
        loadState->owner = nullptr;
        ++loadState->generation;
    }
    cancelPendingUpdate();
}

void OrvPresetListBox::setupColumns()
{
    table.setRowHeight (std::max (1, (int) (32.0f * scale)));
    auto& header = table.getHeader();
    header.removeAllColumns();
    const auto flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn (" ", favouriteColumn, (int) (40 * scale), (int) (40 * scale), (int) (70 * scale), flags);
    header.addColumn ("NAME", nameColumn, (int) (400 * scale), (int) (100 * scale), (int) (1000 * scale), flags);
    header.addColumn ("TAGS", tagsColumn, (int) (120 * scale), (int) (120 * scale), (int) (500 * scale), flags);
    header.addColumn ("SOUNDBANK", soundbankColumn, (int) (200 * scale), (int) (50 * scale), (int) (800 * scale), flags);
    table.getVerticalScrollBar().setAutoHide (true);
    table.getViewport()->setScrollBarThickness ((int) (20 * scale));
    table.setHeaderHeight ((int) (50 * scale));
    resized();
}

void OrvPresetListBox::setListScale (float newScale)
{
    scale = newScale;
    listFont.setPointHeight (19.0f * scale);
    setupColumns();
}

juce::File OrvPresetListBox::getFavouritesFile() const
{
    return juce::File (presetsFolder).getChildFile (favouritesFileName);
}

void OrvPresetListBox::loadList()
{
    allEntries.clear();
    shownEntries.clear();
    soundbankFilter.clear();
    tagFilter.clear();
    table.updateContent();
    repaint();

    // Earlier loads stop at their next entry; whatever they would hand over is of an old generation.
    // A load still waiting for the module's thread is replaced by this one.
    const int generation = ++loadState->generation;
    orv::moduleworker::post (loadState.get(),
                             [state = loadState, generation, folder = juce::File (presetsFolder), favourites = getFavouritesFile()] (
                                 const orv::moduleworker::StopCheck& stopRequested)
                             { runLoad (state, generation, folder, favourites, stopRequested); });
}

bool OrvPresetListBox::isLoading() const noexcept
{
    return shownGeneration != loadState->generation.load();
}

void OrvPresetListBox::handleAsyncUpdate()
{
    juce::Array<PresetListEntry> rows;
    int generation = 0;
    {
        const std::lock_guard<std::mutex> guard (loadState->lock);
        generation = loadState->handedOverGeneration;
        rows.swapWith (loadState->handedOverRows);
    }
    if (generation != loadState->generation.load() || generation == shownGeneration)
        return;

    shownGeneration = generation;
    favouriteBase = favouriteKeysOf (rows);
    allEntries = rows;
    shownEntries = std::move (rows);
    refreshPending = true;
}

void OrvPresetListBox::applyFilters (const juce::String& searchText)
{
    table.deselectAllRows();
    shownEntries.clear();
    for (const auto& row : allEntries)
    {
        if (favouritesFilter && ! row.favourite)
            continue;
        if (! soundbankFilter.isEmpty() && ! soundbankFilter.contains (row.soundbankKey, true))
            continue;
        if (! tagFilter.isEmpty())
        {
            bool tagged = false;
            for (const auto& tag : row.tags)
                tagged = tagged || tagFilter.contains (tag, true);
            if (! tagged)
                continue;
        }
        if (searchText.isNotEmpty() && ! row.name.containsIgnoreCase (searchText))
            continue;
        shownEntries.add (row);
    }
    table.updateContent();
    repaint();
}

bool OrvPresetListBox::saveFavourites()
{
    // Another editor may have written the file since this list read it: its stars stay. What is
    // on disk now, less the stars this list took away since it last read or wrote the file, plus
    // those it gave; a key this list's rows no longer carry (a renamed preset, a changed tag)
    // counts as taken away, so its star moves with the row.
    const auto file = getFavouritesFile();
    const auto lines = readFavouriteLines (file);
    const auto mine = favouriteKeysOf (allEntries);
    std::unordered_set<juce::String> favourites;
    for (const auto& line : lines)
        if (favouriteBase.count (line.key) == 0 || mine.count (line.key) > 0)
            favourites.insert (line.key);
    for (const auto& key : mine)
        if (favouriteBase.count (key) == 0)
            favourites.insert (key);

    std::unordered_set<juce::String> rowKeys;
    for (auto* rows : { &allEntries, &shownEntries })
        for (auto& row : *rows)
        {
            const auto key = row.getFavouriteKey().toLowerCase();
            rowKeys.insert (key);
            row.favourite = favourites.count (key) > 0;
        }
    favouriteBase = favouriteKeysOf (allEntries);

    // The keys of the favourite rows in row order, then the lines of presets not loaded now (on a
    // drive that is not mounted, moved aside for a moment) exactly as they were.
    juce::MemoryOutputStream out;
    const auto separate = [&out]
    {
        if (out.getDataSize() > 0)
            out.write ("\r\n", 2);
    };
    for (const auto& row : allEntries)
        if (row.favourite)
        {
            separate();
            out << encodeFavouriteKey (row.getFavouriteKey());
        }
    for (const auto& line : lines)
        if (rowKeys.count (line.key) == 0 && favourites.count (line.key) > 0)
        {
            separate();
            out.write (line.bytes.getData(), line.bytes.getSize());
        }

    // A file that holds this already is left alone: the browser's save button writes the stars on
    // every press, and on a full disk that write would fail and hide what the press was about.
    juce::MemoryBlock onDisk;
    if (orv::readRegularFile (file, onDisk) && onDisk.matches (out.getData(), out.getDataSize()))
    {
        repaint();
        return true;
    }
    const auto result = orv::writeUserFile (file, out.getData(), out.getDataSize());
    const bool written = result.wasOk();
    if (! written)
    {
        // The stars shown are the ones kept: those on disk.
        const auto why = result.getErrorMessage();
        std::unordered_set<juce::String> kept;
        for (const auto& line : readFavouriteLines (file))
            kept.insert (line.key);
        for (auto* rows : { &allEntries, &shownEntries })
            for (auto& row : *rows)
                row.favourite = kept.count (row.getFavouriteKey().toLowerCase()) > 0;
        favouriteBase = favouriteKeysOf (allEntries);
        if (tellUser != nullptr)
            tellUser ("The favourites could not be saved to " + file.getFullPathName() + ": " + why + ".");
    }
    repaint();
    return written;
}

bool OrvPresetListBox::selectRowForPath (const juce::String& path)
{
    if (path.isEmpty())
        return false;
    for (int i = 0; i < shownEntries.size(); ++i)
        if (shownEntries.getReference (i).path == path)
        {
            table.selectRow (i);
            return true;
        }
    return false;
}

juce::String OrvPresetListBox::getRelativeFolder (const juce::String& filePath) const
{
    return PresetListEntry::relativeFolder (juce::File (filePath), juce::File (presetsFolder));
}

int OrvPresetListBox::getSelectedRowIndex() const
{
    const auto row = table.getLastRowSelected();
    return row >= 0 && row < shownEntries.size() && table.isRowSelected (row) ? row : -1;
}

PresetListEntry OrvPresetListBox::getSelectedEntry() const
{
    const auto row = getSelectedRowIndex();
    return row >= 0 ? shownEntries[row] : PresetListEntry();
}

juce::Array<PresetListEntry> OrvPresetListBox::getSelectedEntries() const
{
    juce::Array<PresetListEntry> selected;
    for (int i = 0; i < shownEntries.size(); ++i)
        if (table.isRowSelected (i))
            selected.add (shownEntries[i]);
    return selected;
}

int OrvPresetListBox::getNumRows()
{
    return shownEntries.size();
}

void OrvPresetListBox::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    g.fillAll (juce::Colour (rowIsSelected ? selectedRowColour : (rowNumber % 2 != 0 ? oddRowColour : evenRowColour)));
}

void OrvPresetListBox::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (rowNumber, shownEntries.size()))
        return;
    const auto row = shownEntries[rowNumber];

    if (columnId == favouriteColumn)
    {
        if (auto* icon = row.favourite ? favouriteIcon.get() : plainIcon.get())
            icon->drawWithin (g, { 5.0f, 0.0f, (float) (width - 4), (float) height },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        return;
    }

    juce::String text;
    if (columnId == nameColumn)
        text = row.name;
    else if (columnId == tagsColumn)
    {
        // No more than a cell can show: laying out a whole long list on every paint is slow.
        for (const auto& tag : row.tags)
        {
            if (text.length() > kMaxCellCharacters)
                break;
            text << (text.isEmpty() ? "" : " ") << tag;
        }
    }
    else if (columnId == soundbankColumn)
        text = row.soundbankLabel;

    // The text ends inside the cell, so that one too long ends in its ellipsis rather than a
    // letter cut by the cell's edge.
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (listFont);
    g.drawText (text, juce::Rectangle<int> (kCellTextLeft, 0, juce::jmax (0, width - kCellTextLeft - kCellTextRightMargin), height),
                juce::Justification::centredLeft, true);
}

void OrvPresetListBox::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId != favouriteColumn || ! juce::isPositiveAndBelow (rowNumber, shownEntries.size()))
        return;

    auto& shown = shownEntries.getReference (rowNumber);
    shown.favourite = ! shown.favourite;
    for (auto& row : allEntries)
        if (row.id == shown.id)
        {
            row.favourite = shown.favourite;
            break;
        }
    saveFavourites();
    repaint();
}

void OrvPresetListBox::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    closeAfterLoad = true;
    sendChangeMessage();
}

void OrvPresetListBox::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (shownEntries.size() < 2)
        return;

    const int direction = isForwards ? 1 : -1;
    const auto firstTag = [] (const PresetListEntry& e) { return e.tags.isEmpty() ? juce::String() : e.tags[0]; };
    const auto before = [&] (const PresetListEntry& a, const PresetListEntry& b)
    {
        switch (newSortColumnId)
        {
            case favouriteColumn: return a.favourite && ! b.favourite; // favourites first either way
            case nameColumn: return a.name.compareNatural (b.name, false) * direction < 0;
            case tagsColumn: return firstTag (a).compareNatural (firstTag (b), false) * direction < 0;
            case soundbankColumn: return a.soundbankKey.compareNatural (b.soundbankKey, false) * direction < 0;
            default: return false;
        }
    };
    // The selection stays with its presets, not with the row numbers: the name editor and the
    // save, duplicate and delete actions act on the selected preset.
    juce::StringArray selectedPaths;
    for (const auto& row : getSelectedEntries())
        selectedPaths.add (row.path);
    const auto lastPath = getSelectedEntry().path;

    std::stable_sort (shownEntries.begin(), shownEntries.end(), before);
    table.updateContent();

    int lastRow = -1;
    table.deselectAllRows();
    for (int i = 0; i < shownEntries.size(); ++i)
    {
        const auto& path = shownEntries.getReference (i).path;
        if (path == lastPath)
            lastRow = i;
        else if (selectedPaths.contains (path))
            table.selectRow (i, true, false);
    }
    if (lastRow >= 0)
        table.selectRow (lastRow, false, false);
    repaint();
}

void OrvPresetListBox::selectedRowsChanged (int)
{
    sendChangeMessage();
}

void OrvPresetListBox::resized()
{
    table.setBounds (getLocalBounds());
    const int c1 = (int) (40 * scale);
    const int w = (int) std::max ((float) getWidth(), 600.0f * scale);
    auto& header = table.getHeader();
    // The columns add up to more than the width: the table scrolls sideways.
    if (header.getNumColumns (false) == 4)
    {
        header.setColumnWidth (favouriteColumn, c1);
        header.setColumnWidth (nameColumn, w / 2 - c1);
        header.setColumnWidth (tagsColumn, w / 4);
        header.setColumnWidth (soundbankColumn, w / 2);
    }
}
