/*
 * Builds the strip along the top of the editor: the preset bar, a helper that loads and saves
 * presets, and four icon buttons, and it lays a preset browser window over the whole strip when
 * asked. The constructor creates the children and listens to each icon. resized places them from
 * barX, barWidth and barScale, so these must be set before the bounds are given. buttonClicked
 * sends each press to the browser, to the helper's save, or to the processor's undo and redo. The
 * browser icon stays hidden, and openBrowser does nothing, until setBrowserWindow has handed over
 * a window.
 */
#include "browser/ToolbarComponent.h"

#include "browser/ToolbarIcons.h"
#include "core/OrvConstants.h"

const juce::String ToolbarComponent::previousSavePathKey { "PreviousSampleSavePathKey" };

namespace
{
// The pressed icon keeps 5/7 of the text colour's brightness.
constexpr float kPressedShade = 0.714285731f;
} // namespace

ToolbarComponent::ToolbarComponent (IOrvProcessorInterface& p, OrvPropertiesBase& properties, IOrvLookAndFeel& lookAndFeel,
                                    IOrvPresetPopupMenu& popupMenu)
    : processor (p)
{
    presetBar = std::make_unique<PresetComponent> (popupMenu, lookAndFeel, processor);
    addAndMakeVisible (*presetBar);

    presetAccess = std::make_unique<PresetAccessUtility> (previousSavePathKey, processor, *this, properties,
                                                          processor.getPresetsFolder(), orv::presetFileExtension);

    const auto offColour = lookAndFeel.getTextColour (*this);
    const auto onColour = orvDarker (offColour, kPressedShade);
    const std::pair<std::unique_ptr<OrvIconButtonComponent>*, const char*> icons[] = {
        { &openBrowserButton, orv::toolbarIcons::openBrowser },
        { &savePresetButton, orv::toolbarIcons::save },
        { &undoButton, orv::toolbarIcons::undo },
        { &redoButton, orv::toolbarIcons::redo },
    };
    // Each entry pairs a member with its drawing, so all four buttons are built, listened to and
    // added the same way, and the loop fills the members in place.
    for (const auto& [button, svg] : icons)
    {
        *button = std::make_unique<OrvIconButtonComponent> (svg, onColour, offColour, true);
        (*button)->addListener (this);
        addAndMakeVisible (button->get());
    }
    // Nothing to open until a browser window is given.
    openBrowserButton->setVisible (false);

    // The strip spans the whole content, so clicks on its empty parts pass to what lies beneath,
    // while its children still take their own.
    setInterceptsMouseClicks (false, true);
}

ToolbarComponent::~ToolbarComponent()
{
    // The window goes first, then the helper that was given this component, then the bar and the
    // buttons, all while this component is still whole.
    browserWindow.reset();
    presetAccess.reset();
    presetBar.reset();
    redoButton.reset();
    undoButton.reset();
    savePresetButton.reset();
    openBrowserButton.reset();
}

void ToolbarComponent::setBrowserWindow (std::unique_ptr<juce::Component> window, std::function<void (juce::Component&)> show)
{
    // A window already given is a child, so it is detached before the assignment below destroys
    // it. This leaves no child pointer to a deleted component.
    if (browserWindow != nullptr)
        removeChildComponent (browserWindow.get());
    browserWindow = std::move (window);
    showBrowserWindow = std::move (show);
    // An empty show function falls back to covering the whole toolbar and bringing the window to
    // the front without taking keyboard focus.
    if (showBrowserWindow == nullptr)
        showBrowserWindow = [this] (juce::Component& w)
        {
            w.setBounds (getLocalBounds());
            addAndMakeVisible (w);
            w.toFront (false);
        };
    openBrowserButton->setVisible (browserWindow != nullptr);
    // resized gives a new window the toolbar's bounds at once.
    resized();
}

void ToolbarComponent::openBrowser()
{
    if (browserWindow == nullptr)
        return;
    // In front of the content's other children, so the window covers all of them.
    setAlwaysOnTop (true);
    showBrowserWindow (*browserWindow);
}

void ToolbarComponent::resized()
{
    // The window follows the toolbar's size even while it is hidden.
    if (browserWindow != nullptr)
        browserWindow->setBounds (getLocalBounds());

    const auto s = barScale;
    // Worked: with barScale 1.2, barX 0 and barWidth 300, the bar starts at x 14, y 6 and is 272
    // wide and 31 high (26 × 1.2 = 31.2, truncated).
    presetBar->setBounds (barX + 14, 6, (int) barWidth - 28, (int) (26.0f * s));

    // The product in single precision, then the 5/6 in double, as the icons were sized.
    const float height = 30.0f * s;
    const auto h = (int) height;
    // At barScale 1.2, h is 36 and l is 30.
    const auto l = (int) ((double) height * 0.8333333333333334);

    // The browser icon keeps its place even while hidden, so the other icons do not move when a
    // window is given. With the numbers above, the icons span x 291–327, 327–367, 374–404 and
    // 407–437.
    openBrowserButton->setBounds (presetBar->getRight() + 5, 4, h, h);
    savePresetButton->setBounds (openBrowserButton->getRight(), 2, h + 4, h + 4);
    undoButton->setBounds (savePresetButton->getRight() + 7, 4, l, h);
    redoButton->setBounds (undoButton->getRight() + 3, 4, l, h);
}

void ToolbarComponent::buttonClicked (juce::Button* button)
{
    // Momentary icons report their press (on) and their release (off): only the press acts.
    if (! button->getToggleState())
        return;

    if (button == openBrowserButton.get())
        openBrowser();
    else if (button == savePresetButton.get())
        presetAccess->savePreset();
    else if (button == undoButton.get())
        processor.undo();
    else if (button == redoButton.get())
        processor.redo();
}
