#pragma once

#include "WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "browser/OrvPresetBrowserComponent.h"
#include "browser/PresetFiles.h"
#include "core/OrvConstants.h"
#include "uikit/OrvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Delivers every message already waiting, and those they post in turn, up to a bound.
inline void drainMessages()
{
    for (int i = 0; i < 10000; ++i)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            return;
}

// Pumps messages until the condition holds or the bound passes; the answer is the condition.
template <typename Condition>
bool waitUntil (Condition condition, int boundMilliseconds = 20000)
{
    return pumpUntil (condition, boundMilliseconds);
}

// The editor's faces as the process default while a test draws: fonts resolve through it.
struct DefaultFaces
{
    DefaultFaces()
    {
        previous = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }
    ~DefaultFaces()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previous == &lookAndFeel ? nullptr : previous);
        juce::Typeface::clearTypefaceCache();
    }
    OrvLookAndFeel lookAndFeel;
    juce::LookAndFeel* previous = nullptr;
};

// A preset document the processor accepts, with "size" at the given normalised value and
// optional root attributes (written as given, e.g. R"( tags="a b")").
inline juce::String presetText (float size, const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orv curprogram=\"0\" version=\"3\"" + rootAttributes
           + ">\r\n  <program size=\"" + juce::String (size) + "\"/>\r\n</orv>\r\n";
}

// A path below the folder taken as it stands: getChildFile would read a leading "~" as a home.
inline juce::File below (const juce::File& folder, const juce::String& relativePath)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + relativePath);
}

inline juce::File writePreset (const juce::File& folder, const juce::String& relativePathWithoutExtension, float size = 0.5f,
                               const juce::String& rootAttributes = {})
{
    const auto file = below (folder, relativePathWithoutExtension + "." + orv::presetFileExtension);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (presetText (size, rootAttributes));
    return file;
}

// Every file below the folder with its bytes: what a test compares before and after.
inline std::map<juce::String, juce::MemoryBlock> folderContents (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        contents[entry.getFile().getRelativePathFrom (folder)] = data;
    }
    return contents;
}

// A folder nothing can be written into, for as long as the object lives; root needs the
// immutable flag, as permissions do not stop it.
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        if (::getuid() == 0)
            ok = std::system (("chattr +i '" + folder.getFullPathName() + "' 2>/dev/null").toRawUTF8()) == 0;
        else
            ok = ::chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (::getuid() == 0)
            std::system (("chattr -i '" + folder.getFullPathName() + "' 2>/dev/null").toRawUTF8());
        else
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }
    juce::File folder;
    bool ok = false;
};

// A processor in a home of its own and the browser over a component the size of the editor
// content. By default the browser lists a folder of the test's own; the factory bank that the
// processor installs lies in its presets folder.
struct BrowserFixture
{
    explicit BrowserFixture (bool useFactoryFolder = false)
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        folder = useFactoryFolder ? juce::File (processor->getPresetsFolder()) : home.get().getChildFile ("presets");
        folder.createDirectory();
        content.setSize (1314, 1000);
    }

    ~BrowserFixture()
    {
        browser.reset();
        drainMessages();
    }

    // Shows a new browser; waits for its first load's rows unless told not to.
    OrvPresetBrowserComponent& open (bool waitForTheRows = true)
    {
        browser = std::make_unique<OrvPresetBrowserComponent> (content, *processor, processor->getProperties(),
                                                               juce::File::addTrailingSeparator (folder.getFullPathName()));
        browser->showOverParent();
        if (waitForTheRows)
            settle();
        return *browser;
    }

    // Waits for the newest load's rows and runs the window's refresh step on them.
    void settle()
    {
        EXPECT_TRUE (waitUntil ([this] { return ! list().isLoading(); }));
        browser->timerCallback();
        drainMessages();
    }

    void reload (bool keepFilters)
    {
        browser->reloadPresetList (keepFilters);
        settle();
    }

    OrvPresetListBox& list() { return *browser->presetListBox; }

    juce::StringArray shownNames()
    {
        juce::StringArray names;
        for (const auto& row : list().shownEntries)
            names.add (row.name);
        return names;
    }

    int rowOf (const juce::String& name)
    {
        for (int i = 0; i < list().shownEntries.size(); ++i)
            if (list().shownEntries.getReference (i).name == name)
                return i;
        return -1;
    }

    // A click on a row: the table's selection, then the window's reaction to its message.
    void selectRow (int row)
    {
        list().table.selectRow (row);
        drainMessages();
    }

    void select (const juce::String& name) { selectRow (rowOf (name)); }

    // A press and release of a momentary icon button.
    static void press (OrvButton& button)
    {
        button.mouseDown (mouseAt (button));
        button.mouseUp (mouseAt (button));
        drainMessages();
    }

    float size() { return processor->getParams().getParameter ("size")->getValue(); }

    ScopedTempHome home;
    DefaultFaces faces;
    std::unique_ptr<OrvCore> processor = std::make_unique<OrvCore>();
    juce::Component content;
    juce::File folder;
    std::unique_ptr<OrvPresetBrowserComponent> browser;
};

// Bank/A (current, favourite) and Bank/B side by side in a browser of their own, A selected.
struct TwoPresets
{
    TwoPresets()
    {
        a = writePreset (f.folder, "Bank/A", 0.2f);
        b = writePreset (f.folder, "Bank/B", 0.7f);
        f.folder.getChildFile ("favorite.txt").replaceWithText ("Bank  A"); // a save writes it back as it is
        f.open();
        f.select ("A");
    }

    void saveWithName (const juce::String& typed)
    {
        f.browser->presetNameEditor.setText (typed, true);
        f.browser->saveSelectedPreset();
        drainMessages();
    }

    // The message the browser shows, if any.
    juce::String message() const
    {
        auto* dialog = f.browser->messageDialog.get();
        return dialog != nullptr && dialog->getParentComponent() == f.browser.get() ? dialog->message : juce::String();
    }

    BrowserFixture f;
    juce::File a, b;
};

