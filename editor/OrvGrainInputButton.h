#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/*  The grain input routing ("graininput" 0, 1, 2) as one of three drawings; a click steps to the
    next routing. The drawings' black parts take the theme's text colour, their grey stays.
*/
class OrvGrainInputButton : public juce::Slider
{
public:
    OrvGrainInputButton();
    ~OrvGrainInputButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void valueChanged() override;

    // The drawing that shows, 0 to 2.
    int getShownRouting() const;
    juce::Colour getReplacedColour() const noexcept { return replacedColour; }

    static constexpr int numRoutings = 3;

private:
    std::array<std::unique_ptr<juce::Drawable>, numRoutings> routingImages;
    juce::Colour replacedColour { 0xff000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvGrainInputButton)
};
