#pragma once

#include "WidgetTestSupport.h"

#include "browser/IOrvPresetPopupMenu.h"
#include "core/IOrvProcessorInterface.h"
#include "core/OrvConstants.h"
#include "core/OrvCore.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

// A processor whose presets folder holds only what the test lays out, in a home of its own.
struct PresetFixture
{
    PresetFixture()
    {
        presets = juce::File (core->getPresetsFolder());
        presets.deleteRecursively();
        presets.createDirectory();
        core->setCurrentPresetPath ({});
        core->setCurrentPresetName ("Default");
    }

    // A preset file below the presets folder (or at an absolute path), its "size" at the value.
    juce::File addPreset (const juce::String& relative, float size = 0.5f)
    {
        const auto file = juce::File::isAbsolutePath (relative) ? juce::File (relative) : presets.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        auto state = core->createStateXml();
        if (auto* program = state->getChildByName ("program"))
            program->setAttribute ("size", (double) size);
        file.replaceWithText (state->toString());
        return file;
    }

    float sizeValue() { return core->getParams().getParameter ("size")->getValue(); }
    void setSize (float v)
    {
        auto* p = core->getParams().getParameter ("size");
        p->beginChangeGesture();
        p->setValueNotifyingHost (v);
        p->endChangeGesture();
    }

    // Names of the files below the presets folder, relative, sorted.
    std::set<std::string> relativeFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (presets, true, "*", juce::File::findFiles))
            names.insert (entry.getFile().getRelativePathFrom (presets).toStdString());
        return names;
    }

    ScopedTempHome home;
    std::unique_ptr<OrvCore> core = std::make_unique<OrvCore>();
    juce::File presets;
};

// The processor as the preset bar sees it, counting the loads it is asked for.
struct CountingProcessor : IOrvProcessorInterface
{
    explicit CountingProcessor (OrvCore& c) : core (c) {}

    orv::PresetLoadResult loadPreset (juce::String path) override
    {
        ++loads;
        return core.loadPreset (path);
    }
    juce::Result savePreset (juce::String path) override { return core.savePreset (path); }
    juce::String getCurrentPresetPath() override { return core.getCurrentPresetPath(); }
    juce::String getCurrentPresetName() override { return core.getCurrentPresetName(); }
    void setCurrentPresetPath (juce::String path) override { core.setCurrentPresetPath (path); }
    void setCurrentPresetName (juce::String name) override { core.setCurrentPresetName (name); }
    juce::String getPresetsFolder() override { return core.getPresetsFolder(); }
    bool undo() override { return core.undo(); }
    bool redo() override { return core.redo(); }

    OrvCore& core;
    int loads = 0;
};

// A menu that records what it is asked.
struct RecordingMenu : IOrvPresetPopupMenu
{
    juce::PopupMenu createMenu() override
    {
        ++created;
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        return menu;
    }
    void menuItemChosen (int itemId) override { chosen.push_back (itemId); }

    int created = 0;
    std::vector<int> chosen;
};

// Where tests put windows of their own: the bottom right of the test display, away from the
// hosted editors, which other test processes open, grab and drag near the top left at the same
// time. A menu opens above a bar placed here.
inline const juce::Point<int> kFarCorner { 2100, 1520 };

// A press and a release of the main mouse button at the component's centre.
inline void pressAndRelease (juce::Component& component, bool release = true)
{
    const auto event = mouseAt (component);
    component.mouseDown (event);
    if (release)
        component.mouseUp (event);
}

// Makes a folder refuse new files, also for root (which file modes do not stop): true when it
// took. undo() puts it back.
struct UnwritableFolder
{
    explicit UnwritableFolder (const juce::File& f) : folder (f)
    {
        folder.setReadOnly (true, false);
        if (getuid() == 0)
            immutable = std::system (("chattr +i \"" + folder.getFullPathName() + "\" 2>/dev/null").toRawUTF8()) == 0;
        const auto probe = folder.getChildFile ("probe");
        took = ! probe.create().wasOk();
        probe.deleteFile();
    }
    ~UnwritableFolder() { undo(); }

    void undo()
    {
        if (immutable)
            std::system (("chattr -i \"" + folder.getFullPathName() + "\" 2>/dev/null").toRawUTF8());
        immutable = false;
        folder.setReadOnly (false, false);
    }

    juce::File folder;
    bool immutable = false;
    bool took = false;
};
