#include "browser/PresetComponent.h"

#include "core/PresetFileAccess.h"
#include "core/OrvConstants.h"
#include "uikit/OrvFonts.h"

AdjacentLoad loadAdjacentPreset (IOrvProcessorInterface& processor, bool recursive, int step)
{
    AdjacentLoad met;
    const auto folderPath = processor.getPresetsFolder();
    if (! juce::File::isAbsolutePath (folderPath) || step == 0)
        return met;
    const auto files = orv::findPresetFiles (juce::File (folderPath), orv::presetFileExtension, recursive);
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    // After a host restore there is no path, but the file the project's preset came from (if it is
    // here under that name) is where the user stands.
    const auto index = orv::indexOfCurrentPreset (paths, processor.getCurrentPresetPath(), processor.getCurrentPresetName());

    for (auto target = index + step; target >= 0 && target < files.size(); target += step)
    {
        const auto result = processor.loadPreset (paths[target]);
        if (result == orv::PresetLoadResult::loaded)
            break;
        if (result != orv::PresetLoadResult::missing && met.why == orv::PresetLoadResult::loaded)
            met = { files.getReference (target), result };
    }
    return met;
}

PresetComponent::PresetComponent (IOrvPresetPopupMenu& menu, IOrvLookAndFeel& lf, IOrvProcessorInterface& p)
    : popupMenu (menu), lookAndFeel (lf), processor (p)
{
    previousButton = std::make_unique<OrvArrowButtonComponent> (lookAndFeel, true);
    nextButton = std::make_unique<OrvArrowButtonComponent> (lookAndFeel, false);
    for (auto* arrow : { previousButton.get(), nextButton.get() })
    {
        arrow->setToggleState (false, juce::dontSendNotification);
        arrow->addListener (this);
        addAndMakeVisible (arrow);
    }
}

PresetComponent::~PresetComponent()
{
    nextButton.reset();
    previousButton.reset();
}

void PresetComponent::refreshName()
{
    const auto name = processor.getCurrentPresetName();
    if (name != presetName)
    {
        presetName = name;
        repaint();
    }
}

void PresetComponent::mouseDown (const juce::MouseEvent&)
{
    auto menu = popupMenu.createMenu();
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());
    // The menu may outlive the bar (the editor closes while it is open): the choice then goes
    // nowhere.
    menu.showMenuAsync (options, [bar = juce::Component::SafePointer<PresetComponent> (this)] (int result)
                        {
                            if (bar != nullptr)
                                bar->popupMenu.menuItemChosen (result);
                        });
}

void PresetComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto a = previousButton->getWidth();
    const auto background = lookAndFeel.getBackgroundColour (*this);

    g.fillAll (background);
    g.setColour (lookAndFeel.getTextColour (*this));
    g.setFont (getOrvFont (0.7f * (float) h, 0, orv::defaultTypefaceName));
    g.drawText (presetName, juce::Rectangle<int> (a, 0, w - 2 * a, h), juce::Justification::centred, false);

    // Keeps a long name from running under the arrows.
    g.setColour (background);
    g.fillRoundedRectangle (juce::Rectangle<int> (2, 0, a, h).toFloat(), 5.0f);
    g.fillRoundedRectangle (juce::Rectangle<int> (nextButton->getX() - 2, 0, a, h).toFloat(), 5.0f);
}

void PresetComponent::resized()
{
    const auto h = getHeight();
    previousButton->setBounds (0, 0, h, h);
    nextButton->setBounds (getWidth() - h, 0, h, h);
}

void PresetComponent::buttonClicked (juce::Button* button)
{
    // Only the press loads; the release just shows the name the press gave.
    AdjacentLoad met;
    if (button == nextButton.get() && nextButton->getToggleState())
        met = loadAdjacentPreset (processor, recursiveSearch, +1);
    else if (button == previousButton.get() && previousButton->getToggleState())
        met = loadAdjacentPreset (processor, recursiveSearch, -1);
    refreshName();
    if (met.why != orv::PresetLoadResult::loaded)
        showMessage (orv::presetNotLoadedMessage (met.skipped, met.why));
}

void PresetComponent::showMessage (const juce::String& text)
{
    // Over the whole editor content the bar lies in, as the browser shows its messages over
    // itself.
    auto* owner = getParentComponent();
    if (owner == nullptr)
        return;
    messageDialog.reset();
    messageDialog = std::make_unique<OrvDialogComponent> (*owner, text, kMessageWidth, kMessageHeight, juce::StringArray { "OK" },
                                                          kMessageTextHeight);
    messageDialog->onResult = [] (int) {};
}
