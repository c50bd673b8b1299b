#pragma once

#include "eq/EqSetting.h"
#include "eq/MultiSelectionHandler.h"
#include "eqeditor/IParamChangedCallback.h"
#include "eqeditor/OrvGraphicEqSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One band's drawing filter and the curve it last gave, in dB per pixel column. The filter runs at
// 100 kHz and only ever draws; the curve is worked out again only when the band's drawn values move.
template <typename FilterType>
struct GraphicEqBandView
{
    GraphicEqBandView (EqSetting& band, juce::Colour colour);

    std::unique_ptr<FilterType> curveFilter;
    EqSetting* bandSetting;
    juce::Colour bandColour;

    // What the cached curve was computed from.
    struct Inputs
    {
        float gainDb = 0, frequency = 0, q = 0, gainScale = 0, dynamicRange = 0, dynamicOffset = 0;
        int type = -1, slope = -1;
        bool dynamic = false;
        bool operator== (const Inputs&) const = default;
    };
    Inputs drawn;
    std::vector<float> curveDb;
    bool curveValid = false;
};

/*  The interactive curve of the user EQ bands. It draws every band in use with its handle, the
    summed response per channel mode, a decibel and frequency grid and a read-out under the pointer,
    and edits the bands with the mouse: click, drag, double click, wheel, rubber band. It owns the
    band panel and places it beside the selected band.

    The view works directly on the engine's bands and never on audio: it reads them without locks
    and changes them through the EqSetting setters, which tell the host parameters and the other
    selected bands. The visible decibel range R is band 0's field, so it travels with presets. */
template <typename FilterType>
class OrvGraphicEq : public juce::Component,
                     public IParamChangedCallback
{
public:
    explicit OrvGraphicEq (juce::Array<EqSetting>& bands);
    ~OrvGraphicEq() override;

    // Repaints when what the view shows moved without a call of its own: host automation, a
    // preset, a dynamic band's gain. The editor's tick runs it every 40 ms.
    void refreshIfChanged();

    void selectBand (int index);
    void showSettingsPanel();
    void placeSettingsPanel (bool noBand);
    void paramChanged (bool bandDeleted, bool typeChanged) override;

    int findBandAt (juce::Point<float> position, float margin, int startIndex) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    virtual void paintBackground (juce::Graphics&, juce::Component&);
    virtual void paintCurvePath (juce::Graphics&, juce::Path&);

    // Geometry, for the mouse code, the owner and tests.
    float visibleRange() const noexcept;
    float halfHeight() const noexcept { return ((float) getHeight() - bottomInset) * 0.5f; }
    float handleX (int band) const noexcept;
    float handleY (int band) const noexcept;
    juce::Point<float> handleCentre (int band) const noexcept { return { handleX (band), handleY (band) }; }
    bool isInGroup (int band) const { return multiSelection.isSelected (band); }
    int getSelectedBand() const noexcept { return selectedBand; }
    OrvGraphicEqSetting& getSettingsPanel() noexcept { return *settingsPanel; }
    juce::Rectangle<float> getLassoBounds() const noexcept { return lassoBounds; }
    float getReadoutX() const noexcept { return readoutX; }
    int getPaintCount() const noexcept { return paintCount; }

    const float maxVisibleRange = 48.0f;
    const float minVisibleRange = 4.0f;

    juce::Colour viewBackgroundColour { 0xff202020 };
    juce::Colour gridColour { 0x88ffffff };
    juce::Colour sumCurveColour { 0xffcccccc };
    juce::Colour selectionColour { 0xffcccccc };
    float labelUnit = 20.0f;
    float bottomInset = 0.0f;
    float panelBottomLimit = 0.0f;
    float panelShadowMargin = 40.0f;

protected:
    juce::Array<EqSetting>& bands;

    // The channel mode (0 stereo .. 4 side) of the summed curve being handed to paintCurvePath.
    int paintingCurveMode = 0;

private:
    // The panel's drop shadow, rendered once into an image the size of the panel and its margin.
    static juce::Image renderPanelShadow (juce::Rectangle<int> panelArea, juce::Rectangle<int> imageSize);

    void setVisibleRange (float range) noexcept;
    void bindPanel (int band);
    void hidePanel();
    void beginDragGestures (int band);
    void endDragGestures();
    bool refreshCurve (GraphicEqBandView<FilterType>& view, GraphicEqBandView<FilterType>& rangeView, int width);
    void drawDecibelLine (juce::Graphics&, float decibels);
    void drawFrequencyLine (juce::Graphics&, float hertz, const juce::String& label);
    juce::Rectangle<float> handleBox (int band, float margin) const noexcept;
    bool drawnStateDiffers() const;

    static const char* const bandColourTexts[9];

    float readoutX = -1.0f;
    std::unique_ptr<OrvGraphicEqSetting> settingsPanel;
    MultiSelectionHandler multiSelection;
    juce::OwnedArray<GraphicEqBandView<FilterType>> bandViews;
    juce::OwnedArray<GraphicEqBandView<FilterType>> rangeViews;
    int selectedBand = -1;
    juce::Image panelShadowImage;
    EqSetting dragStartBand;
    juce::Point<float> mouseDownPosition;
    bool gestureActive = false;
    int gestureBand = -1;
    bool dragActive = false;
    bool clearGroupOnClick = false;
    juce::Rectangle<float> lassoBounds { -1.0f, -1.0f, 0.0f, 0.0f };
    std::vector<float> lastDrawnDynamicOffset;
    std::vector<juce::uint64> lastDrawnSignature;
    int paintCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvGraphicEq)
};
