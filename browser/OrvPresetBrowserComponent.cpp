/*
 * Builds the preset browser window that lies over a parent component. The left panel holds the
 * current preset's name with save, duplicate and delete icons, its details, a search box, a
 * favourites star, and soundbank and tag chip filters; the preset table sits on the right with
 * zoom, reload, open-folder and close buttons along its foot. Row picks arrive from the list box
 * as change messages, which load the picked file through the processor interface and may close the
 * window; chip and star changes feed updateListFilter. A reload sets reloadPending and asks the
 * list to load, and a timer that runs only while the window is shown waits for the list's
 * refreshPending flag, applies the new rows, and clears reloadPending. Bounds come from
 * computeLayout, a pure function of scale, size and header height, which resized applies.
 */
#include "browser/OrvPresetBrowserComponent.h"

#include "browser/BrowserIcons.h"
#include "browser/PresetFiles.h"
#include "core/OrvConstants.h"
#include "core/PresetFileAccess.h"
#include "core/XmlText.h"

#include <cmath>
#include <map>
#include <unordered_set>

namespace
{
// The window's design numbers at scale 1; computeLayout turns them into bounds.
namespace design
{
constexpr float margin = 20.0f;
constexpr float buttonEdge = 40.0f;
constexpr float minLeftPanel = 360.0f;
constexpr float leftPanelInset = 10.0f;
// Worked example with scale 1 and a window 1100 wide: the share gives 500, and with inset 10 and
// margin 20 the left panel is 530; the 360 minimum only wins in narrow windows.
constexpr float leftPanelShare = 0.45454544f; // 1 / 2.2
constexpr float searchX = 64.0f;
constexpr float searchRightInset = 74.0f;
constexpr float searchHeight = 36.0f;
constexpr float filterHeading = 40.0f;
constexpr float tagFilterBottomGap = 8.0f;
constexpr float favouritesSize = 34.0f;
constexpr float searchIconX = 12.0f;
constexpr float searchIconSize = 38.0f;
constexpr float iconsFromPanelRight = 96.0f;
constexpr float iconTop = 10.0f;
constexpr float iconSize = 30.0f;
constexpr float iconGap = 6.0f;
constexpr float nameEditorX = 18.0f;
constexpr float nameEditorBottomGap = 2.0f;
constexpr float infoBottomGap = 20.0f;
constexpr float headingHeight = 30.0f;
constexpr float headingAboveFilter = 32.0f;
constexpr float textPointHeight = 19.0f;
// The height of the name field's font and of the panel headings, as a share of the table header
// height; a 30 pixel header gives an 18 pixel font.
constexpr float nameFontShare = 0.6f;
constexpr float dialogWidth = 600.0f;
constexpr float dialogHeight = 300.0f;
} // namespace design

int nearest (float x)
{
    // Used for the icon bounds: 30 * 1.25 = 37.5 gives 38, and 30 * 1.15 = 34.5 gives 34, where a
    // cast would give 37 and 34.
    return (int) std::nearbyint (x); // halves go to the even neighbour
}

std::unique_ptr<OrvIconButtonComponent> iconButton (const char* svg, juce::uint32 on, juce::uint32 off, bool momentary)
{
    // The two colours arrive as raw ARGB numbers and are wrapped here, so callers can pass
    // constants.
    return std::make_unique<OrvIconButtonComponent> (svg, juce::Colour (on), juce::Colour (off), momentary);
}
} // namespace

OrvPresetBrowserComponent::OrvPresetBrowserComponent (juce::Component& parentComponent, IOrvProcessorInterface& loader,
                                                      OrvPropertiesBase& settings, const juce::String& folder)
    : presetLoader (loader), parent (parentComponent), properties (settings), presetsFolder (folder),
      presetExtension (orv::presetFileExtension), browserFont (juce::FontOptions().withHeight (14.0f))
{
    using juce::Colour;
    // These colours reach the table header, list, popup menus, scroll bars, labels and text
    // editors of every child, because this look-and-feel is installed on the whole window below.
    lookAndFeel.setColour (juce::TableHeaderComponent::highlightColourId, Colour (0xff242424));
    lookAndFeel.setColour (juce::TableHeaderComponent::textColourId, Colour (0xffcccccc));
    lookAndFeel.setColour (juce::TableHeaderComponent::outlineColourId, Colour (0x00aaaaaa));
    lookAndFeel.setColour (juce::TableHeaderComponent::backgroundColourId, Colour (0xff181818));
    lookAndFeel.setColour (juce::ListBox::outlineColourId, Colour (0x00aaaaaa));
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, Colour (0x00ff1212));
    lookAndFeel.setColour (juce::ListBox::textColourId, Colour (0xffcccccc));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (0xff465e6d));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, Colour (0xffcccccc));
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Colour (0xff181818));
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, Colour (0xff434343));
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, Colour (0xff242424));
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, Colour (0xff121212));
    lookAndFeel.setColour (juce::Label::textColourId, Colour (labelColour));
    lookAndFeel.setColour (juce::TextEditor::backgroundColourId, Colour (0x00000000));
    lookAndFeel.setColour (juce::TextEditor::textColourId, Colour (0xffcccccc));
    lookAndFeel.setColour (juce::TextEditor::highlightColourId, Colour (0xff303030));
    lookAndFeel.setColour (juce::TextEditor::highlightedTextColourId, Colour (0xffcccccc));
    lookAndFeel.setColour (juce::TextEditor::focusedOutlineColourId, Colour (0x22aaaaaa));

    setLookAndFeel (&lookAndFeel);
    // Opaque is honest here: paint fills every pixel with the window colour, so nothing behind
    // needs painting.
    setOpaque (true);
    // Only a starting value: the setScale call at the end of the constructor sets the point height
    // from the scale.
    browserFont.setPointHeight (15.3f);

    // With listen false the button reports through its onClick handler only, not through
    // buttonClicked; the scale copied here is updated by every later setScale.
    const auto setUpTextButton = [this] (OrvFileBrowserTextButtonComponent& button, const char* text, bool listen)
    {
        button.buttonText = text;
        button.flashOnClick = true;
        button.scale = scale;
        button.setClickingTogglesState (true);
        button.setToggleState (false, juce::dontSendNotification);
        if (listen)
            button.addListener (this);
        addAndMakeVisible (button);
    };
    setUpTextButton (zoomInButton, "+", false);
    setUpTextButton (zoomOutButton, "-", false);
    // Each zoom step multiplies the current scale; setScale clamps the product to
    // kMinScale..kMaxScale, so repeated clicks stop at the limits.
    zoomInButton.onClick = [this]
    {
        if (zoomInButton.getToggleState())
            setScale (scale * kZoomInFactor);
    };
    zoomOutButton.onClick = [this]
    {
        if (zoomOutButton.getToggleState())
            setScale (scale * kZoomOutFactor);
    };
    setUpTextButton (closeButton, "CLOSE", true);
    setUpTextButton (openFolderButton, "OPEN FOLDER...", true);
    setUpTextButton (reloadButton, "RELOAD", true);

    searchBox = std::make_unique<juce::TextEditor>();
    // Every keystroke in the box refilters the table through textEditorTextChanged.
    searchBox->addListener (this);
    searchBox->setTextToShowWhenEmpty ("Search...", Colour (0x80aaaaaa));
    searchBox->setFont (browserFont);
    searchBox->setJustification (juce::Justification::centredLeft);
    searchBox->setBorder (juce::BorderSize<int> (0));
    addAndMakeVisible (*searchBox);

    // The star's toggle state becomes favouritesOnly in buttonClicked, and narrows the table
    // through updateListFilter.
    favouritesButton = iconButton (orv::browsericons::star, OrvPresetListBox::favouriteColour, 0xff3d3d3d, false);
    favouritesButton->addListener (this);
    addAndMakeVisible (*favouritesButton);

    presetListBox = std::make_unique<OrvPresetListBox> (presetsFolder, favouritesFileName, scale);
    // Row picks come back through changeListenerCallback; the folder is not read here, since
    // initialLoadPending leaves the first scan to the first showOverParent.
    presetListBox->addChangeListener (this);
    addAndMakeVisible (*presetListBox);
    initialLoadPending = true;

    searchIcon = juce::Drawable::createFromSVG (*juce::parseXML (orv::browsericons::magnifier));
    // The magnifier is optional: this block and resized both skip it when no drawable was made;
    // its black parts take the label colour and it passes clicks through to the search box.
    if (searchIcon != nullptr)
    {
        searchIcon->replaceColour (juce::Colours::black, Colour (labelColour));
        searchIcon->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*searchIcon);
    }
    favouritesOnly = false;

    // Both filter panels report chip changes to this component; changeListenerCallback tells them
    // from the list box by source and refilters.
    soundbankFilterView = std::make_unique<OrvFilterView> (this, scale);
    tagFilterView = std::make_unique<OrvFilterView> (this, scale);
    addAndMakeVisible (*soundbankFilterView);
    addAndMakeVisible (*tagFilterView);

    // The name font follows the table header height; resized sets it again whenever the header
    // height may have changed.
    presetNameEditor.setFont (browserFont.withHeight (design::nameFontShare * (float) presetListBox->getHeaderHeight()));
    presetNameEditor.setJustification (juce::Justification::centred);
    presetNameEditor.setColour (juce::TextEditor::backgroundColourId, Colour (0x00121212));
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, Colour (0x00121212));
    presetNameEditor.setBorder (juce::BorderSize<int> (0));
    presetNameEditor.addListener (this);
    addAndMakeVisible (presetNameEditor);

    // The three preset icons start hidden and are shown by the first pick of a row with a file.
    copyButton = iconButton (orv::browsericons::twoSheets, 0xffaaaaaa, 0xff888888, true);
    deleteButton = iconButton (orv::browsericons::bin, 0xffaaaaaa, 0xff888888, true);
    saveButton = iconButton (orv::browsericons::floppyDisk, 0xffaaaaaa, 0xff888888, true);
    for (auto* button : { copyButton.get(), deleteButton.get(), saveButton.get() })
    {
        button->addListener (this);
        addChildComponent (button); // shown from the first selection of an existing preset
    }
    // The save icon starts dimmed; typing in the name field raises it to full opacity in
    // textEditorTextChanged.
    saveButton->setAlpha (PresetInfoComponent::kIdleSaveAlpha);

    presetInfo = std::make_unique<PresetInfoComponent> (*presetListBox, browserFont, scale, *saveButton, *this);
    addAndMakeVisible (*presetInfo);

    juce::Component::SafePointer<OrvPresetBrowserComponent> self (this);
    // The SafePointer turns null when this window is deleted, so a failure reported after that
    // shows nothing instead of touching a destroyed component.
    folderRevealer.onFailure = [self] (const juce::String& why)
    {
        if (self != nullptr)
            self->tellUser (why);
    };
    presetListBox->tellUser = [this] (const juce::String& why) { tellUser (why); };

    // The default "99" is not below 10, so with no stored setting the scale already set is kept; a
    // stored "1.25" is used, and setScale clamps it.
    setScale (scaleFromSetting (properties.getSetting (orv::browserScaleKey, "99"), scale));
}

OrvPresetBrowserComponent::~OrvPresetBrowserComponent()
{
    // The timer and the list box's change messages are stopped first, so neither calls back into a
    // window partly torn down.
    stopTimer();
    presetListBox->removeAllChangeListeners();
    deleteDialog.reset();
    messageDialog.reset();
    presetInfo.reset();
    // The look-and-feel member is destroyed after this body, so no component may still point at
    // it; JUCE asserts when a look-and-feel in use is deleted.
    setLookAndFeel (nullptr);
}

float OrvPresetBrowserComponent::scaleFromSetting (const juce::String& text, float openingScale)
{
    // Text that is no number parses as 0, which is below 10 and returned; setScale then raises it
    // to kMinScale. Any value of 10 or more keeps openingScale.
    const auto value = text.getFloatValue();
    return value < 10.0f ? value : openingScale;
}

void OrvPresetBrowserComponent::showOverParent()
{
    // The window covers the whole parent; toFront(false) raises it without taking keyboard focus.
    setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (this);
    toFront (false);
    // Only the first showing reads the folder; later showings reuse the rows already read and only
    // reselect the current preset.
    if (initialLoadPending)
    {
        initialLoadPending = false;
        reloadPresetList (false);
        return; // the refresh step selects the current preset's row once the rows are in
    }
    showCurrentPreset();
}

void OrvPresetBrowserComponent::showCurrentPreset()
{
    // The arrows, the preset menu or the host may have changed the preset while the window was
    // away: the row, the name and the metadata shown, and what save, duplicate and delete act on,
    // are the current preset's, or nothing when it is not among the shown rows.
    if (! selectCurrentPresetRow())
        presetListBox->table.deselectAllRows();

    const auto entry = presetListBox->getSelectedEntry();
    presetNameEditor.showName (entry.name);
    presetInfo->refresh();
}

void OrvPresetBrowserComponent::closeWindow()
{
    parent.removeChildComponent (this);
}

void OrvPresetBrowserComponent::tellUser (const juce::String& message)
{
    OrvDialogComponent::showMessage (messageDialog, *this, message, scale);
}

bool OrvPresetBrowserComponent::selectCurrentPresetRow()
{
    const auto currentPath = presetLoader.getCurrentPresetPath();
    // A current path that matches a shown row is the simple case; a non-empty path that matches
    // none means the preset is filtered out or lies elsewhere, and nothing is selected.
    if (presetListBox->selectRowForPath (currentPath))
        return true;
    if (currentPath.isNotEmpty())
        return false;
    // The walk's order: the arrows step from the same file.
    juce::StringArray paths;
    for (const auto& row : presetListBox->allEntries)
        paths.add (row.path);
    // With an empty path the processor knows only a name, so the row is found among all rows,
    // shown or not, by orv::indexOfCurrentPreset; the select still fails when that row is filtered
    // out.
    const auto index = orv::indexOfCurrentPreset (paths, {}, presetLoader.getCurrentPresetName());
    return index >= 0 && presetListBox->selectRowForPath (paths[index]);
}

bool OrvPresetBrowserComponent::standsInForRestoredPreset (const PresetListEntry& entry)
{
    // True only when the processor has a name but no path and the entry is the row that name
    // resolves to; callers use it to avoid reloading a sound that is already in place.
    if (entry.path.isEmpty() || presetLoader.getCurrentPresetPath().isNotEmpty())
        return false;
    juce::StringArray paths;
    for (const auto& row : presetListBox->allEntries)
        paths.add (row.path);
    const auto index = orv::indexOfCurrentPreset (paths, {}, presetLoader.getCurrentPresetName());
    return index >= 0 && paths[index] == entry.path;
}

void OrvPresetBrowserComponent::setScale (float newScale)
{
    scale = juce::jlimit (kMinScale, kMaxScale, newScale);
    // Text is 19 points at scale 1, so a scale of 1.5 gives 28.5 points.
    browserFont.setPointHeight (design::textPointHeight * scale);
    // applyFontToAllText changes the text already typed, setFont the text typed later; both are
    // needed.
    searchBox->applyFontToAllText (browserFont);
    searchBox->setFont (browserFont);

    for (auto* button : { &closeButton, &openFolderButton, &reloadButton, &zoomInButton, &zoomOutButton })
    {
        button->scale = scale;
        button->repaint();
    }
    presetListBox->setListScale (scale);
    presetInfo->panelFont = browserFont;
    presetInfo->setPanelScale (scale);
    soundbankFilterView->setScale (scale);
    tagFilterView->setScale (scale);

    // Stored as text so the next window reads it back through scaleFromSetting.
    properties.setSetting (orv::browserScaleKey, juce::String ((double) scale));
    resized();
    repaint();
}

OrvPresetBrowserComponent::Layout OrvPresetBrowserComponent::computeLayout (float s, int W, int H, int hh)
{
    using namespace design;
    Layout l;
    const int m = (int) (design::margin * s);
    const int e = (int) (buttonEdge * s);
    // A cast truncates each scaled value, so at a scale of 1.25 the 20 pixel margin is 25 and the
    // 40 pixel button edge 50.
    const int L = (int) std::max (minLeftPanel * s, leftPanelInset * s + leftPanelShare * (float) W + (float) m);
    l.margin = m;
    l.leftPanelWidth = L;

    // The details panel is as wide as the left panel less a margin on each side, and as tall as
    // its description needs for that width plus a gap.
    const int infoWidth = L - 2 * m;
    const int infoHeight = (int) (infoBottomGap * s + (float) PresetInfoComponent::descriptionBottomFor (infoWidth, s));
    l.presetInfo = { m, hh + m / 2, infoWidth, infoHeight };

    const int searchLeft = (int) (searchX * s);
    l.searchBox = { searchLeft, l.presetInfo.getBottom() + m / 2, (int) ((float) L - searchRightInset * s - (float) searchLeft),
                    (int) (searchHeight * s) };

    // The soundbank panel starts a margin and a heading below the search box, and the tag panel
    // halfway down the rest; if the search box ended at 300 in a window 700 high at scale 1, t1 is
    // 360, t2 is 530, the soundbank panel 130 high and the tag panel 162.
    const int t1 = (int) ((float) m + filterHeading * s + (float) l.searchBox.getBottom());
    const int t2 = t1 + (H - t1) / 2;
    l.soundbankFilterTop = t1;
    l.tagFilterTop = t2;
    l.soundbankFilterView = { m, t1, L - m, (H - t1) / 2 - 2 * m };
    l.tagFilterView = { m, t2, L - m, (int) ((float) (H - t2) - tagFilterBottomGap * s) };

    l.presetListBox = { L, 0, W - L, H - e };
    l.zoomOut = { L, H - e - 1, e, e };
    l.zoomIn = { l.zoomOut.getRight() + 1, H - e - 1, e, e };
    // Worked example with W 1100, L 530, s 1: e is 40, c = (1100 - 610 - 2) / 3 = 162, so zoom-out
    // starts at x 530, zoom-in at 571, reload at 612, open-folder at 775 and close at 938, ending
    // at 1100.
    const int c = (W - (2 * e + L) - 2) / 3;
    l.reload = { l.zoomIn.getRight() + 1, H - e - 1, c, e };
    l.openFolder = { l.reload.getX() + c + 1, H - e - 1, c, e };
    l.close = { l.openFolder.getX() + c + 1, H - e - 1, c, e };

    // The star sits a margin right of the search box; at scale 1 with L 530 the box runs from 64
    // to 456, so the star spans 476 to 510.
    l.favourites = { l.searchBox.getRight() + m, l.searchBox.getY(), (int) (favouritesSize * s), (int) (favouritesSize * s) };
    l.searchIcon = { searchIconX, (float) l.searchBox.getY(), searchIconSize * s, searchIconSize * s };

    // At scale 1 with L 530: save is 30 square at x 434, copy is 26 square at x 472 and y 12, and
    // delete is 30 square at x 502 and y 10, so copy is drawn 4 pixels smaller and 2 pixels lower.
    l.saveButton = { nearest ((float) L - iconsFromPanelRight * s), nearest (iconTop * s), nearest (iconSize * s), nearest (iconSize * s) };
    const int copySize = nearest (std::max (0.0f, iconSize * s - 4.0f));
    l.copyButton = { nearest ((float) L - iconsFromPanelRight * s + 2.0f + (float) l.saveButton.getWidth() + iconGap * s),
                     nearest (iconTop * s + 2.0f), copySize, copySize };
    l.deleteButton = { l.copyButton.getX() + (int) ((float) l.copyButton.getWidth() + iconGap * s) - 2, l.copyButton.getY() - 2,
                       l.copyButton.getWidth() + 4, l.copyButton.getHeight() + 4 };
    l.presetNameEditor = { (int) (nameEditorX * s), 0, L, (int) ((float) hh - nameEditorBottomGap * s) };
    // The name text must stop an icon gap left of the save icon: 434 - 6 = 428 in the example
    // above.
    l.presetNameTextRight = l.saveButton.getX() - nearest (iconGap * s);
    return l;
}

void OrvPresetBrowserComponent::resized()
{
    const int hh = presetListBox->getHeaderHeight();
    const auto l = computeLayout (scale, getWidth(), getHeight(), hh);
    // These four are kept because paint needs them to place the panels and headings.
    margin = l.margin;
    leftPanelWidth = l.leftPanelWidth;
    soundbankFilterTop = l.soundbankFilterTop;
    tagFilterTop = l.tagFilterTop;

    presetInfo->setBounds (l.presetInfo);
    searchBox->setBounds (l.searchBox);
    soundbankFilterView->setBounds (l.soundbankFilterView);
    tagFilterView->setBounds (l.tagFilterView);
    presetListBox->setBounds (l.presetListBox);
    zoomOutButton.setBounds (l.zoomOut);
    zoomInButton.setBounds (l.zoomIn);
    reloadButton.setBounds (l.reload);
    openFolderButton.setBounds (l.openFolder);
    closeButton.setBounds (l.close);
    favouritesButton->setBounds (l.favourites);
    if (searchIcon != nullptr)
        searchIcon->setTransformToFit (l.searchIcon, juce::RectanglePlacement::centred);
    saveButton->setBounds (l.saveButton);
    copyButton->setBounds (l.copyButton);
    deleteButton->setBounds (l.deleteButton);

    const auto nameFont = browserFont.withHeight (design::nameFontShare * (float) hh);
    presetNameEditor.setFont (nameFont);
    presetNameEditor.applyFontToAllText (nameFont);
    presetNameEditor.setJustification (juce::Justification::centredLeft);
    presetNameEditor.setBounds (l.presetNameEditor);
    // setTextRight takes a position inside the editor, so the editor's own x is taken off: 428 -
    // 18 = 410 at scale 1.
    presetNameEditor.setTextRight (l.presetNameTextRight - l.presetNameEditor.getX());
    // The ellipsis is worked out again after the font and width change, or a long name could be
    // cut at the old width.
    presetNameEditor.updateEllipsis();

    // The keys are not used: getSelectedKeys also lays the chips out again for the panels' new
    // widths.
    soundbankFilterView->getList().getSelectedKeys();
    tagFilterView->getList().getSelectedKeys();
    // A dialog is resized only while it is still attached to this window.
    for (auto* dialog : { deleteDialog.get(), messageDialog.get() })
        if (dialog != nullptr && dialog->getParentComponent() == this)
            dialog->setBounds (getLocalBounds());
}

void OrvPresetBrowserComponent::paint (juce::Graphics& g)
{
    const int hh = presetListBox->getHeaderHeight();
    g.fillAll (juce::Colour (windowColour));
    g.setColour (juce::Colour (panelColour));
    // The panel colour covers the details area from the header down, and a band around the search
    // box reaching half a margin above and below it.
    g.fillRect (0, hh, leftPanelWidth, presetInfo->getHeight());
    g.fillRect (0, searchBox->getY() - (int) ((float) margin * 0.5f), leftPanelWidth, searchBox->getHeight() + margin);

    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (browserFont.withHeight (design::nameFontShare * (float) hh));
    // Each heading is drawn 32 pixels above its panel's top at scale 1, in a 30 pixel line, scaled
    // with the window.
    g.drawText ("SOUNDBANKS:", margin, (int) ((float) soundbankFilterTop - design::headingAboveFilter * scale), getWidth(),
                (int) (design::headingHeight * scale), juce::Justification::centredLeft, true);
    g.drawText ("TAGS:", margin, (int) ((float) tagFilterTop - design::headingAboveFilter * scale), getWidth(),
                (int) (design::headingHeight * scale), juce::Justification::centredLeft, true);
}

void OrvPresetBrowserComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == searchBox.get())
        presetListBox->applyFilters (searchBox->getText());
    else if (&editor == &presetNameEditor)
        saveButton->setAlpha (1.0f);
}

void OrvPresetBrowserComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A hidden list box sends nothing to act on.
    if (! presetListBox->isVisible())
        return;
    if (source != presetListBox.get())
    {
        // Any broadcaster other than the list box is a chip list, so the chips' selection is
        // turned into the list's filter.
        updateListFilter();
        return;
    }

    const auto entry = presetListBox->getSelectedEntry();
    if (entry.path.isNotEmpty())
    {
        if (! juce::File (entry.path).existsAsFile())
        {
            // Gone behind our back: neither a load nor a close.
            presetListBox->closeAfterLoad = false;
            // Clearing closeAfterLoad keeps the window open, so the user sees the list without
            // that file after the next reload.
            return;
        }
        // Picking the preset that is already current counts as loaded, so it can still close the
        // window without loading the file again.
        auto result = orv::PresetLoadResult::loaded;
        if (presetLoader.getCurrentPresetPath() != entry.path && ! standsInForRestoredPreset (entry))
            result = presetLoader.loadPreset (entry.path);
        presetInfo->refresh();
        for (auto* button : { saveButton.get(), deleteButton.get(), copyButton.get() })
            button->setVisible (true);
        if (result != orv::PresetLoadResult::loaded)
        {
            // The row stays picked, so the file can be deleted or looked at; the name field keeps
            // the preset that is really loaded, and nothing closes over a sound that did not change.
            unloadablePath = entry.path;
            presetNameEditor.showName (presetLoader.getCurrentPresetName());
            presetListBox->closeAfterLoad = false;
            tellUser (orv::presetNotLoadedMessage (juce::File (entry.path), result));
            return;
        }
        unloadablePath.clear();
        // Always the row's own name: the processor's may come from elsewhere (a host's project),
        // and a save renames the file when the field differs from its name.
        presetNameEditor.showName (entry.name);
    }

    // A pick with no file also reaches this point, so a pending close still happens.
    if (presetListBox->closeAfterLoad)
    {
        presetListBox->closeAfterLoad = false;
        closeWindow();
    }
}

void OrvPresetBrowserComponent::buttonClicked (juce::Button* button)
{
    // These stay live while a reload is pending: a slow scan must not lock the user out.
    if (button == &closeButton)
    {
        if (closeButton.getToggleState())
            closeWindow();
        return;
    }
    if (button == favouritesButton.get())
    {
        favouritesOnly = favouritesButton->getToggleState();
        updateListFilter();
        return;
    }

    // While a scan is pending, reload, save, delete, duplicate and open-folder do nothing, since
    // the rows they would act on are about to be replaced.
    if (reloadPending.load())
        return;

    if (button == &reloadButton)
    {
        if (reloadButton.getToggleState())
            reloadPresetList (false);
    }
    else if (button == saveButton.get())
    {
        if (saveButton->getToggleState())
            saveSelectedPreset();
    }
    else if (button == deleteButton.get())
    {
        if (deleteButton->getToggleState())
            requestDeleteSelectedPreset();
    }
    else if (button == copyButton.get())
    {
        if (copyButton->getToggleState())
            duplicateSelectedPreset();
    }
    else if (button == &openFolderButton)
    {
        if (openFolderButton.getToggleState())
            folderRevealer.reveal (juce::File (presetsFolder));
    }
}

void OrvPresetBrowserComponent::reloadPresetList (bool keepFilters)
{
    // Set before loadList, and cleared by timerCallback once the new rows are applied or by the
    // window closing.
    reloadPending.store (true);
    reloadKeepsFilters = keepFilters;
    presetInfo->clearFields();
    // A full reload starts from no filters: the star is off, and the chip panels stay empty until
    // timerCallback rebuilds them from the new rows.
    if (! keepFilters)
    {
        presetListBox->favouritesFilter = false;
        favouritesOnly = false;
        favouritesButton->setToggleState (false, juce::dontSendNotification);
        soundbankFilterView->getList().setItems ({}, {});
        tagFilterView->getList().setItems ({}, {});
    }
    presetListBox->loadList();
}

void OrvPresetBrowserComponent::updateListFilter()
{
    presetListBox->favouritesFilter = favouritesOnly;
    // An empty chip selection gives an empty key list; how the list reads that is up to
    // applyFilters.
    presetListBox->soundbankFilter = soundbankFilterView->getList().getSelectedKeys();
    presetListBox->tagFilter = tagFilterView->getList().getSelectedKeys();
    presetListBox->applyFilters (searchBox->getText());
    // The filter may have moved or hidden the current preset's row, so it is looked for again; the
    // result is not needed here.
    selectCurrentPresetRow();
}

void OrvPresetBrowserComponent::rebuildChips()
{
    // Keys equal but for case are one bank or tag; the first row names it. A set keeps this one
    // look-up per key, however many tags a file brings.
    juce::StringArray bankKeys, bankLabels;
    std::unordered_set<juce::String> seenBanks;
    for (const auto& row : presetListBox->allEntries)
        if (row.soundbankKey.length() > 1 && seenBanks.insert (row.soundbankKey.toLowerCase()).second)
        {
            bankKeys.add (row.soundbankKey);
            bankLabels.add (row.soundbankLabel);
        }
    juce::Array<int> order;
    for (int i = 0; i < bankKeys.size(); ++i)
        order.add (i);
    // Indices are sorted, not the arrays, so each key stays paired with its label; stable_sort
    // keeps first-seen order among labels that differ only in case.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return bankLabels[a].compareIgnoreCase (bankLabels[b]) < 0; });
    juce::StringArray sortedKeys, sortedLabels;
    for (auto i : order)
    {
        sortedKeys.add (bankKeys[i]);
        sortedLabels.add (bankLabels[i]);
    }

    juce::StringArray tags;
    std::unordered_set<juce::String> seenTags;
    for (const auto& row : presetListBox->allEntries)
        for (const auto& tag : row.tags)
            if (tag.length() > 1 && seenTags.insert (tag.toLowerCase()).second)
                tags.add (tag);
    // Tags get the same rules as banks, then a case-blind sort: rows tagged "pad", "Pad" and
    // "Bass" give the chips "Bass" and "pad".
    tags.sort (true);

    // Beyond a few hundred chips a panel is a wall nobody reads; a file with thousands of tags
    // must not build thousands of components on the message thread.
    const auto firstChips = [] (juce::StringArray& items)
    {
        if (items.size() > kMaxChipsPerPanel)
            items.removeRange (kMaxChipsPerPanel, items.size() - kMaxChipsPerPanel);
    };
    // Keys and labels are cut to the same length, so they stay paired.
    firstChips (sortedKeys);
    firstChips (sortedLabels);
    firstChips (tags);

    soundbankFilterView->getList().setItems (sortedKeys, sortedLabels);
    // A tag is both the chip's key and its label.
    tagFilterView->getList().setItems (tags, tags);
}

void OrvPresetBrowserComponent::parentHierarchyChanged()
{
    // Adding to or removing from the parent does not change isVisible itself, so the timer is
    // started or stopped through the same path.
    visibilityChanged();
}

void OrvPresetBrowserComponent::visibilityChanged()
{
    // A closed window has nothing to refresh: its timer would only wake the editor's process.
    if (getParentComponent() != nullptr && isVisible())
    {
        if (! isTimerRunning())
            startTimer (refreshIntervalMs);
    }
    else
    {
        stopTimer();
        // Clearing the flag keeps a reopened window from staying locked; refreshPending stays on
        // the list, so a scan finished while closed is applied on the next tick after reopening.
        reloadPending.store (false);
    }
}

void OrvPresetBrowserComponent::timerCallback()
{
    if (getParentComponent() == nullptr || ! isVisible())
    {
        reloadPending.store (false);
        return;
    }
    // The list raises refreshPending when its rows are ready; until then each tick does nothing.
    if (! presetListBox->refreshPending)
        return;
    presetListBox->refreshPending = false;

    // Keeping filters, the chips stay as they are and only the rows are filtered again and shown.
    if (reloadKeepsFilters)
    {
        updateListFilter();
        presetListBox->table.updateContent();
        presetListBox->repaint();
    }
    else
    {
        rebuildChips();
        // The star and the search may have been set while the rows were read: what shows is
        // what they say.
        updateListFilter();
    }
    reloadPending.store (false);
}

bool OrvPresetBrowserComponent::renamePreset (const PresetListEntry& entry, const juce::String& typedName, juce::String& why)
{
    // A field emptied by mistake goes back without a word; every other refusal says why.
    const auto name = typedName.trim();
    // An empty field returns false with why left empty, so the caller shows the old name without a
    // message.
    if (name.isEmpty())
        return false;
    if (why = orv::whyNotAName (name, "preset"); why.isNotEmpty())
        return false;

    const juce::File oldFile (entry.path);
    if (entry.path.isEmpty() || ! oldFile.existsAsFile())
    {
        why = "The preset " + orv::quotedName (entry.name) + " is not there any more.";
        return false;
    }
    const auto newFile = orv::childFileOf (oldFile.getParentDirectory(), name + oldFile.getFileExtension());
    // A name that cannot form a child of the folder gives a default File, reported as an invalid
    // name.
    if (newFile == juce::File())
    {
        why = orv::whyNotAName ({}, "preset");
        return false;
    }
    // A symbolic link is refused too, because exists() can be false for a link whose target is
    // gone.
    if (newFile.exists() || newFile.isSymbolicLink())
    {
        why = "A preset named " + orv::quotedName (name) + " exists already.";
        return false;
    }
    juce::String moveFailure;
    if (! orv::presetfiles::moveWithoutReplacing (oldFile, newFile, &moveFailure))
    {
        why = orv::quotedName (entry.name) + " could not be renamed to " + orv::quotedName (name) + ": " + moveFailure + ".";
        return false;
    }

    const auto oldPath = entry.path;
    const auto newPath = newFile.getFullPathName();
    // The rows are changed in place in both lists instead of rescanning the folder, so selection,
    // filter and scroll stay as they were.
    for (auto* rows : { &presetListBox->allEntries, &presetListBox->shownEntries })
        for (auto& row : *rows)
            if (row.path == oldPath)
            {
                row.path = newPath;
                row.folder = presetListBox->getRelativeFolder (newPath);
                row.name = newFile.getFileNameWithoutExtension();
            }
    presetListBox->repaint();
    // The favourites are saved again now that a row's path has changed.
    presetListBox->saveFavourites();

    // Only the processor's current preset follows the rename; its sound is not loaded again.
    if (presetLoader.getCurrentPresetPath() == oldPath)
    {
        presetLoader.setCurrentPresetPath (newPath);
        presetLoader.setCurrentPresetName (newFile.getFileNameWithoutExtension());
    }
    return true;
}

void OrvPresetBrowserComponent::loadAndTell (const juce::String& path)
{
    const auto result = presetLoader.loadPreset (path);
    // A missing file is passed over without a message; every other failed result is reported.
    if (result != orv::PresetLoadResult::loaded && result != orv::PresetLoadResult::missing)
        tellUser (orv::presetNotLoadedMessage (juce::File (path), result));
}

bool OrvPresetBrowserComponent::writeMetadata (const juce::Array<PresetListEntry>& rows)
{
    // The tags text is normalised once and written to every selected file.
    const auto tags = orv::presetfiles::normaliseTags (presetInfo->tagsEditor.getText());
    juce::StringArray failures, refused;
    for (const auto& selected : rows)
    {
        const juce::File file (selected.path);
        if (selected.path.isEmpty())
            continue;

        // A file that does not load as a preset keeps what it holds; the user is told, rather
        // than seeing the edit vanish.
        auto readable = orv::PresetLoadResult::loaded;
        if (orv::readPresetDocument (file, readable) == nullptr)
        {
            refused.add (orv::presetNotChangedMessage (file, readable));
            continue;
        }

        // Only our own documents are written, each as it is on disk at the moment of writing (a
        // sound another editor saved into it meanwhile stays); anything else stays as it is.
        juce::String why;
        const bool written = orv::presetfiles::rewritePresetDocument (file, [&] (juce::XmlElement& root)
        {
            // Only the fields the user edited are written, so editing one field across many files
            // leaves their other details as they were; all but the description are trimmed.
            if (presetInfo->authorEdited)
                root.setAttribute (orv::authorKey, orv::withXmlCharactersOnly (presetInfo->authorEditor.getText().trim()));
            if (presetInfo->soundbankEdited)
                root.setAttribute (orv::soundbankKey, orv::withXmlCharactersOnly (presetInfo->soundbankEditor.getText().trim()));
            if (presetInfo->tagsEdited)
                root.setAttribute (orv::tagsKey, orv::withXmlCharactersOnly (tags));
            if (presetInfo->descriptionEdited)
                root.setAttribute (orv::descriptionKey, orv::withXmlCharactersOnly (presetInfo->descriptionEditor.getText()));
        }, &why);
        // The rows are read again below either way: what shows is what the file holds.
        if (! written)
            failures.add (orv::quotedName (selected.name) + ": " + why);

        const juce::File folder (presetsFolder);
        for (auto* list : { &presetListBox->shownEntries, &presetListBox->allEntries })
            for (auto& row : *list)
                if (row.path == selected.path)
                {
                    // Both lists are updated, so the shown row and its copy in all rows agree with
                    // the file.
                    row.deriveFromFolders (folder);
                    row.readMetadata();
                }
    }
    if (! failures.isEmpty())
        tellUser ("The details could not be saved to " + failures.joinIntoString ("; ", 0, 3)
                  + (failures.size() > 3 ? "; and " + juce::String (failures.size() - 3) + " more." : "."));

    if (! refused.isEmpty())
    {
        constexpr int kMostNamed = 3;
        auto text = refused.joinIntoString ("\n", 0, kMostNamed);
        // Each refused file gets a line; with five, three are named and "(2 more)" follows.
        if (refused.size() > kMostNamed)
            text << "\n(" << (refused.size() - kMostNamed) << " more)";
        tellUser (text);
    }
    // Refused files do not count as failures: only a failed write keeps the fields for another
    // try.
    return failures.isEmpty();
}

void OrvPresetBrowserComponent::saveSelectedPreset()
{
    const auto entry = presetListBox->getSelectedEntry();
    const auto typed = presetNameEditor.getText().trim();
    // The save acts on the selected row, not on the processor's preset.
    const bool unloadable = entry.path.isNotEmpty() && entry.path == unloadablePath;
    if (unloadable)
    {
        // The field shows the loaded preset's name, not this file's: nothing to rename it to.
        presetNameEditor.showName (presetLoader.getCurrentPresetName());
    }
    else if (entry.path.isNotEmpty() && typed != entry.name.trim())
    {
        juce::String why;
        if (renamePreset (entry, typed, why))
            presetNameEditor.showName (juce::File (presetListBox->getSelectedEntry().path).getFileNameWithoutExtension());
        else
        {
            presetNameEditor.showName (entry.name);
            if (why.isNotEmpty())
                tellUser (why);
        }
    }

    // Details that a write could not take (a full disk, a read-only file) stay in their fields,
    // marked, for another try; a file that is no preset this plug-in reads shows what it holds.
    const bool detailsLeft = presetInfo->anyEdited() && ! writeMetadata (presetListBox->getSelectedEntries());

    presetListBox->saveFavourites();
    if (! detailsLeft)
        presetInfo->refresh();
    presetListBox->repaint();

    // The sound being worked on stays: only another preset is loaded.
    const auto selected = presetListBox->getSelectedEntry();
    // After a rename of the current preset its new path is already current, so nothing is loaded.
    if (selected.path.isNotEmpty() && selected.path != presetLoader.getCurrentPresetPath() && selected.path != unloadablePath
        && ! standsInForRestoredPreset (selected))
        loadAndTell (selected.path);
}

void OrvPresetBrowserComponent::duplicateSelectedPreset()
{
    const auto entry = presetListBox->getSelectedEntry();
    const juce::File source (entry.path);
    if (entry.path.isEmpty() || ! source.existsAsFile())
        return;

    const auto target = findFreePresetFile (source);
    // A default File means no free name was found; getting the source back would copy a file onto
    // itself.
    if (target == juce::File() || target == source)
        return;

    const auto copied = orv::presetfiles::copyWithoutReplacing (source, target);
    // The list is read again whether or not the copy worked, keeping the filters, so the table
    // shows what is on disk.
    reloadPresetList (true);
    if (copied.wasOk())
        loadAndTell (target.getFullPathName());
    else
        tellUser (orv::quotedName (entry.name) + " could not be duplicated: " + copied.getErrorMessage() + ".");
}

void OrvPresetBrowserComponent::requestDeleteSelectedPreset()
{
    const auto entry = presetListBox->getSelectedEntry();
    if (entry.path.isEmpty())
        return;

    const juce::String message = "Delete the Preset \"" + entry.name + "\" ?";
    // Any earlier question is dropped first, so only one delete dialog exists at a time.
    deleteDialog.reset();
    deleteDialog = std::make_unique<OrvDialogComponent> (*this, message, (int) (design::dialogWidth * scale),
                                                         (int) (design::dialogHeight * scale), juce::StringArray { "CANCEL", "YES" },
                                                         browserFont.getHeightInPoints());
    // The question is about this file, whatever is selected by the time it is answered.
    deleteDialog->onResult = [this, path = entry.path] (int answer) { confirmDelete (path, answer); };
}

void OrvPresetBrowserComponent::confirmDelete (const juce::String& askedPath, int answer)
{
    if (answer < 1 || askedPath.isEmpty())
        return;

    const juce::File preset (askedPath);
    // The file is moved aside under a new name rather than removed; a default File means every
    // such name is taken.
    const auto target = orv::presetfiles::deletedPresetTarget (preset);
    const auto name = preset.getFileNameWithoutExtension();
    if (target == juce::File())
    {
        // A thousand earlier deletes of this name: nothing is moved.
        tellUser (orv::quotedName (name) + " was not deleted: the names it would be put aside under are all taken.");
        return;
    }
    juce::String why;
    if (! orv::presetfiles::moveWithoutReplacing (preset, target, &why))
    {
        // Show what is on disk, change nothing else.
        reloadPresetList (true);
        tellUser (orv::quotedName (name) + " was not deleted: " + why + ".");
        return;
    }

    auto& rows = presetListBox->shownEntries;
    if (rows.size() >= 2)
    {
        int row = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).path == askedPath)
                row = i;
        // The neighbour above takes the selection, or the one below when the deleted row was
        // first: deleting row 4 selects row 3, deleting row 0 selects row 1, and a row not found
        // (-1) gives row 0.
        const int next = row > 0 ? row - 1 : (row == 0 ? 1 : 0);
        presetListBox->table.selectRow (next);
        // The neighbour is loaded so a preset stays in play; with fewer than two shown rows
        // nothing is selected or loaded.
        loadAndTell (rows.getReference (next).path);
    }
    // The moved file drops out of the rows only when this reload is applied on a later timer tick.
    reloadPresetList (true);
}
