#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The full-window picture a click on the bottom strip of the content shows; a click on the picture
// takes it away again. Its owner keeps it between showings.
class OrvSplashScreen : public juce::Component
{
public:
    explicit OrvSplashScreen (juce::Component& owner);
    ~OrvSplashScreen() override;

    void mouseDown (const juce::MouseEvent& e) override;

    void showOn();
    bool hasPicture() const noexcept { return picture != nullptr; }

private:
    std::unique_ptr<juce::Drawable> picture;
    juce::Component& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvSplashScreen)
};
