#pragma once

#include "browser/IOrvPresetPopupMenu.h"
#include "browser/PresetAccessUtility.h"
#include "browser/PresetComponent.h"
#include "core/IOrvProcessorInterface.h"
#include "core/OrvPropertiesBase.h"
#include "uikit/IOrvLookAndFeel.h"
#include "uikit/widgets/OrvIconButtonComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/*  The strip along the top of the editor: the preset bar and the icons to open the preset
    browser, save the sound as a preset, undo and redo. It covers the whole content so that the
    browser window can be shown as its child over everything, and takes no clicks itself.

    The content creates it, sets barX and barWidth in its resized and then gives it the whole
    content's bounds. The icons act on the press of their momentary buttons only.
*/
class ToolbarComponent : public juce::Component,
                         private juce::Button::Listener
{
public:
    ToolbarComponent (IOrvProcessorInterface& processor, OrvPropertiesBase& properties, IOrvLookAndFeel& lookAndFeel,
                      IOrvPresetPopupMenu& popupMenu);
    ~ToolbarComponent() override;

    void resized() override;

    // Size factor of the bar and the icons.
    float barScale = 1.2f;
    // Left edge and width of the strip.
    int barX = 0;
    float barWidth = 300.0f;

    // The preset browser window: owned here, created hidden, shown as the topmost child by the
    // browser icon, which shows only once a window is given. show puts the window on the toolbar
    // (a window that lays itself out and loads its list when first shown brings its own); by
    // default it is added over the whole toolbar.
    void setBrowserWindow (std::unique_ptr<juce::Component> window, std::function<void (juce::Component&)> show = {});
    juce::Component* getBrowserWindow() const noexcept { return browserWindow.get(); }
    void openBrowser();

    PresetComponent& getPresetBar() noexcept { return *presetBar; }
    PresetAccessUtility& getPresetAccess() noexcept { return *presetAccess; }
    OrvIconButtonComponent& getOpenBrowserButton() noexcept { return *openBrowserButton; }
    OrvIconButtonComponent& getSavePresetButton() noexcept { return *savePresetButton; }
    OrvIconButtonComponent& getUndoButton() noexcept { return *undoButton; }
    OrvIconButtonComponent& getRedoButton() noexcept { return *redoButton; }

    // The key under which the folder of the last save is remembered.
    static const juce::String previousSavePathKey;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<OrvIconButtonComponent> openBrowserButton;
    std::unique_ptr<OrvIconButtonComponent> savePresetButton;
    std::unique_ptr<OrvIconButtonComponent> undoButton;
    std::unique_ptr<OrvIconButtonComponent> redoButton;
    std::unique_ptr<PresetComponent> presetBar;
    std::unique_ptr<PresetAccessUtility> presetAccess;
    std::unique_ptr<juce::Component> browserWindow;
    std::function<void (juce::Component&)> showBrowserWindow;
    IOrvProcessorInterface& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
