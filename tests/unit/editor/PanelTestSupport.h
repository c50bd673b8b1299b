#pragma once

#include "WidgetTestSupport.h"

#include "core/OrvCore.h"
#include "editor/IColourChanged.h"
#include "editor/INewSettingAdded.h"
#include "editor/OrvSaveTarget.h"

// A stand-in for the editor content the two panels are shown on: 1314 x 1000, the editor's
// look-and-feel, and the two callbacks the panels talk to.
struct ContentStandIn : juce::Component,
                        IColourChanged,
                        INewSettingAdded
{
    explicit ContentStandIn (OrvCore& p, const Palette& palette = defaultPalette)
        : processor (p), lookAndFeel (palette)
    {
        setLookAndFeel (&lookAndFeel);
        setSize (1314, 1000);
    }

    ~ContentStandIn() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (OrvColourIds::backgroundColourId)); }

    // The theme's four colours into the own ids, with the content's panel colour rule.
    void colourChanged (orv::ColourTheme theme) override
    {
        themes.add (theme);
        if (theme.size() < 4)
            return;
        const Palette palette { "", &themes.getReference (themes.size() - 1) };
        lookAndFeel.setColour (OrvColourIds::backgroundColourId, palette.background());
        lookAndFeel.setColour (OrvColourIds::panelColourId, palette.panel());
        lookAndFeel.setColour (OrvColourIds::textColourId, palette.text());
        lookAndFeel.setColour (OrvColourIds::accent1ColourId, palette.accent1());
        lookAndFeel.setColour (OrvColourIds::accent2ColourId, palette.accent2());
        sendLookAndFeelChange();
        repaint();
    }

    // The content reads the setting files again; here the names it would list are kept.
    void newSettingAdded() override
    {
        ++settingListRefreshes;
        settingList.clear();
        const juce::File folder (processor.getPresetsFolder());
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, orv::customSettingFileWildcard))
            settingList.add (f.getFileNameWithoutExtension());
        settingList.sort (true);
    }

    juce::Colour colour (int id) const { return lookAndFeel.findColour (id); }

    OrvCore& processor;
    ThemedLookAndFeel lookAndFeel;
    juce::Array<orv::ColourTheme> themes;
    int settingListRefreshes = 0;
    juce::StringArray settingList;
};

// A processor in a home of its own, with the content stand-in.
struct PanelFixture
{
    explicit PanelFixture (const Palette& palette = defaultPalette)
        : content (*processor, palette)
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    }

    ScopedTempHome home;
    std::unique_ptr<OrvCore> processor = std::make_unique<OrvCore>();
    ContentStandIn content;
};

// A press and a release as the mouse gives them to a button.
inline void click (juce::Button& button)
{
    juce::Component& target = button; // the mouse reaches a button through its component
    target.mouseDown (mouseAt (button));
    target.mouseUp (mouseAt (button));
}

// A replace question that records what it is asked and answers as told.
struct ScriptedReplaceAnswer
{
    bool answer = false;
    juce::Array<juce::File> asked;

    orv::ReplaceQuestion question()
    {
        return [this] (const juce::File& existing, std::function<void (bool)> reply)
        {
            asked.add (existing);
            reply (answer);
        };
    }
};
