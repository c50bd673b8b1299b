/*
 * Draws the EQ's response curves and turns mouse input into band edits. Each band owns two views
 * with their own filter copies at a fixed drawing rate: one for its curve, one for its dynamic
 * range curve, recomputed per pixel column only when inputs or width change. paint() fills each
 * band's curve and adds enabled bands into one sum per mode. It then draws handles, grid, readout,
 * panel shadow and lasso, recording per-band signatures for refreshIfChanged. Mouse code keeps
 * selectedBand, the panel's binding and the group in step, and brackets each handle drag between
 * beginDragGestures and endDragGestures.
 */
#include "eqeditor/OrvGraphicEq.h"

#include "core/OrvConstants.h"
#include "uikit/OrvFonts.h"
#include "uikit/widgets/MelatoninShadow.h"
#include "eq/EqFilterAdvanced.h"
#include "eqeditor/GraphicEqAxis.h"
#include "eqeditor/ScopedUserBandEdit.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
// The handle is drawn with radius 13, but hits and the wheel use a 40 x 40 box around its centre,
// so it is easier to grab than it looks.
constexpr float kHandleRadius = 13.0f;
constexpr float kHandleBoxHalf = 20.0f;
// At 100 kHz the Nyquist limit of 50 kHz lies above the axis's top of about 26.4 kHz, so no pixel
// column asks for a frequency past it.
constexpr float kDrawingSampleRate = 100000.0f;
// 1 / sqrt 2, the Q a new band starts with.
constexpr float kButterworthQ = 0.70710677f;
constexpr float kCurveOverscan = 24.0f;

// A drag on these types moves only the frequency; their gain is set to 0 dB instead of following
// the pointer.
bool isGainlessType (int type) { return type == 2 || type == 4 || type == 5 || type == 6; }

// A mode mark or an icon arc: start point, a point every 0.05 rad, exact end point.
void addArc (juce::Path& path, float cx, float cy, float radius, float from, float to)
{
    path.startNewSubPath (cx + radius * std::sin (from), cy - radius * std::cos (from));
    for (float a = from + 0.05f; a < to; a += 0.05f)
        path.lineTo (cx + radius * std::sin (a), cy - radius * std::cos (a));
    path.lineTo (cx + radius * std::sin (to), cy - radius * std::cos (to));
}

void mixInto (juce::uint64& hash, juce::uint64 value)
{
    // Order matters: the shifts of the running hash make two swapped values give a different
    // result.
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
}

void mixInto (juce::uint64& hash, float value)
{
    // Floats are mixed in by their bit pattern, so any change in the value counts, even from 0 to
    // -0.
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    mixInto (hash, (juce::uint64) bits);
}

// Everything of a band that shows in the view; a change in any of it needs a repaint.
juce::uint64 drawnSignature (const EqSetting& band)
{
    juce::uint64 hash = 0;
    mixInto (hash, (juce::uint64) ((band.on ? 1 : 0) | (band.enabled ? 2 : 0) | (band.dynamicEnabled ? 4 : 0)));
    mixInto (hash, (juce::uint64) (juce::uint32) band.type.load());
    mixInto (hash, (juce::uint64) (juce::uint32) band.slope.load());
    mixInto (hash, (juce::uint64) (juce::uint32) band.mode.load());
    // The dynamic offset counts only while dynamics are on, so a band with dynamics off does not
    // repaint when its offset moves.
    for (float v : { band.gain.load(), band.frequency.load(), band.q.load(), band.gainScale.load(), band.dynamicRange.load(),
                     band.dynamicEnabled ? band.dynamicGainOffset.load() : 0.0f })
        mixInto (hash, v);
    return hash;
}

struct FrequencyLine
{
    float hertz;
    const char* label;
};

// Every entry draws a grid line; only entries with a label also draw text.
constexpr FrequencyLine kFrequencyLines[] = {
    { 10, "" },     { 20, "20" },   { 30, "" },      { 40, "" },    { 50, "50" },    { 60, "" },    { 70, "" },   { 80, "" },
    { 90, "" },     { 100, "100" }, { 200, "200" },  { 300, "" },   { 400, "" },     { 500, "500" }, { 600, "" },  { 700, "" },
    { 800, "" },    { 900, "" },    { 1000, "1k" },  { 2000, "2k" }, { 3000, "" },   { 4000, "" },  { 5000, "5k" }, { 6000, "" },
    { 7000, "" },   { 8000, "" },   { 9000, "" },    { 10000, "10k" }, { 20000, "20k" },
};

// One colour per mode sum. Entry 0 is not read, since mode 0 draws in sumCurveColour.
constexpr juce::uint32 kModeCurveColours[] = { 0, 0xccff6666, 0xcc6666ff, 0xcc66e666, 0xccffff66 };
} // namespace

template <typename FilterType>
GraphicEqBandView<FilterType>::GraphicEqBandView (EqSetting& band, juce::Colour colour)
    : curveFilter (std::make_unique<FilterType> (band)), bandSetting (&band), bandColour (colour)
{
    // Each view keeps its own filter on the band, set up once for the drawing rate.
    curveFilter->setSampleRate (kDrawingSampleRate);
}

template <typename FilterType>
const char* const OrvGraphicEq<FilterType>::bandColourTexts[9] = { "0xFFee4035", "0xFF0392cf", "0xFFfdf498",
                                                                   "0xFF7bc043", "0xFFf37736", "0xFFe036f3",
                                                                   "0xFF6c36f3", "0xFF36f3ba", "0xFFf3f336" };

template <typename FilterType>
OrvGraphicEq<FilterType>::OrvGraphicEq (juce::Array<EqSetting>& bandsToEdit)
    : bands (bandsToEdit), multiSelection (bandsToEdit)
{
    multiSelection.installCallbacks();
    setOpaque (true);

    settingsPanel = std::make_unique<OrvGraphicEqSetting> (*this, labelUnit);
    settingsPanel->multiSelection = &multiSelection;
    addChildComponent (*settingsPanel);

    for (int j = 0; j < bands.size(); ++j)
    {
        // The colour texts are parsed as hex, and band 9 starts the cycle again at the first
        // colour.
        const juce::Colour colour ((juce::uint32) juce::String (bandColourTexts[j % 9]).getHexValue32());
        auto& band = bands.getReference (j);
        bandViews.add (new GraphicEqBandView<FilterType> (band, colour));
        // A second view per band holds the curve that dynamics can reach.
        rangeViews.add (new GraphicEqBandView<FilterType> (band, colour));
        // Flagged so the first paint computes the curve of every band that is on.
        band.parametersChanged = true;
    }
    lastDrawnSignature.assign ((size_t) bands.size(), 0);

    settingsPanel->showsCutBypassButton = true;
    // Laid out here without a band so the panel has its size before the shadow image is sized from
    // it.
    placeSettingsPanel (true);

    const int shadowWidth = settingsPanel->getWidth() + 2 * (int) panelShadowMargin;
    const int shadowHeight = settingsPanel->getHeight() + 2 * (int) panelShadowMargin;
    panelShadowImage = renderPanelShadow ({ (int) panelShadowMargin, (int) panelShadowMargin, settingsPanel->getWidth(),
                                            settingsPanel->getHeight() },
                                          { shadowWidth, shadowHeight });

    // The strip is a child of the view, not of the panel, so it can sit outside the panel's
    // bounds.
    addChildComponent (*settingsPanel->filterTypeSlider);
    // Selects band 0 if it is on, else the first band that is; with no band on, the panel stays
    // hidden and unbound.
    selectBand (0);
}

template <typename FilterType>
OrvGraphicEq<FilterType>::~OrvGraphicEq()
{
    // A host must never stay in touch mode on a band because the editor closed mid-drag.
    endDragGestures();
    // Switched off with notification, so the band it bypasses is restored before the panel lets go
    // of it.
    if (settingsPanel->band != nullptr)
        settingsPanel->cutBypassButton->setToggleState (false, juce::sendNotificationSync);
    settingsPanel->band = nullptr;
}

template <typename FilterType>
juce::Image OrvGraphicEq<FilterType>::renderPanelShadow (juce::Rectangle<int> panelArea, juce::Rectangle<int> imageSize)
{
    // A cleared ARGB image of at least 1 x 1 px. The panel's own area is clipped out, so the
    // shadow shows only around it.
    juce::Image image (juce::Image::ARGB, std::max (1, imageSize.getWidth()), std::max (1, imageSize.getHeight()), true);
    juce::Graphics g (image);
    g.excludeClipRegion (panelArea);
    juce::Path shape;
    shape.addRoundedRectangle (panelArea.toFloat(), 4.0f);
    MelatoninShadow ({ { juce::Colour (0x33000000), 14, { 4, 4 }, 0, false } }).render (g, shape);
    return image;
}

template <typename FilterType>
float OrvGraphicEq<FilterType>::visibleRange() const noexcept
{
    // The range is stored in band 0's setting; with no bands the view falls back to 34 dB.
    if (bands.isEmpty())
        return 34.0f;
    // A range read from a damaged preset must not divide the view by zero.
    return juce::jlimit (minVisibleRange, maxVisibleRange, bands.getReference (0).visibleDecibelRange.load());
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::setVisibleRange (float range) noexcept
{
    if (! bands.isEmpty())
        bands.getReference (0).visibleDecibelRange = juce::jlimit (minVisibleRange, maxVisibleRange, range);
}

template <typename FilterType>
float OrvGraphicEq<FilterType>::handleX (int band) const noexcept
{
    return GraphicEqAxis::xOfFrequency (bands.getReference (band).frequency, (float) getWidth());
}

template <typename FilterType>
float OrvGraphicEq<FilterType>::handleY (int band) const noexcept
{
    const auto& b = bands.getReference (band);
    const float h = halfHeight();
    // The scaled gain is mapped as in yOfDecibels: with half height 200 and range 24, a gain of 12
    // at scale 1 sits at 200 - 100 = 100. It is not clamped, so a handle can leave the view.
    return h - b.gainScale * b.gain * h / visibleRange();
}

template <typename FilterType>
juce::Rectangle<float> OrvGraphicEq<FilterType>::handleBox (int band, float margin) const noexcept
{
    // A square of side 40 + 2 × margin around the centre, so a margin of 10 gives 60 px.
    const float side = std::max (0.0f, 2.0f * kHandleBoxHalf + 2.0f * margin);
    const auto centre = handleCentre (band);
    return { centre.x - kHandleBoxHalf - margin, centre.y - kHandleBoxHalf - margin, side, side };
}

template <typename FilterType>
int OrvGraphicEq<FilterType>::findBandAt (juce::Point<float> position, float margin, int startIndex) const
{
    const int n = bands.size();
    for (int i = 0; i < n; ++i)
    {
        // The search starts at startIndex and wraps, and the double modulo also keeps a negative
        // start in range. With 4 bands and a start of 5, the order is 1, 2, 3, 0.
        const int index = ((startIndex + i) % n + n) % n;
        if (bands.getReference (index).on && handleBox (index, margin).contains (position))
            return index;
    }
    return -1;
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::bindPanel (int band)
{
    // A pending entry belongs to the band it was typed for, and no band stays cut-bypassed once
    // the panel that shows it has moved on to another.
    settingsPanel->commitPendingEntry();
    // Only a move to another band turns cut-bypass off; rebinding the same band keeps it.
    if (settingsPanel->band != nullptr && settingsPanel->band != &bands.getReference (band))
        settingsPanel->cutBypassButton->setToggleState (false, juce::sendNotificationSync);
    settingsPanel->band = &bands.getReference (band);
    settingsPanel->bandIndex = band;
    // Set without notification, so showing the band's state fires none of the button's listeners.
    settingsPanel->enabledButton->setToggleState (bands.getReference (band).enabled, juce::dontSendNotification);
    settingsPanel->refreshFromBand();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::hidePanel()
{
    settingsPanel->setVisible (false);
    settingsPanel->filterTypeSlider->setVisible (false);
    // Turned off with notification, so no band stays cut-bypassed once the panel is gone.
    settingsPanel->cutBypassButton->setToggleState (false, juce::sendNotificationSync);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::selectBand (int index)
{
    // A single pick always empties the group.
    multiSelection.clearSelection();
    int chosen = -1;
    // An index that is out of range, or that names an off band, falls back to the first band that
    // is on.
    if (juce::isPositiveAndBelow (index, bands.size()) && bands.getReference (index).on)
        chosen = index;
    else
        for (int i = 0; i < bands.size() && chosen < 0; ++i)
            if (bands.getReference (i).on)
                chosen = i;

    if (chosen < 0)
    {
        hidePanel();
        settingsPanel->band = nullptr;
        settingsPanel->bandIndex = -1;
        selectedBand = -1;
    }
    else
    {
        selectedBand = chosen;
        bindPanel (chosen);
    }
    repaint();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::showSettingsPanel()
{
    if (selectedBand < 0)
    {
        hidePanel();
        return;
    }
    // A half-typed entry is applied to the band it was typed for before the panel moves and
    // rereads.
    settingsPanel->commitPendingEntry();
    placeSettingsPanel (false);
    settingsPanel->refreshFromBand();
    settingsPanel->setVisible (true);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::placeSettingsPanel (bool noBand)
{
    auto& panel = *settingsPanel;
    panel.setBounds (0, 0, 10, 10);
    int ax = 0, ay = 0;
    if (! noBand && selectedBand >= 0)
    {
        ax = (int) handleX (selectedBand);
        ay = (int) handleY (selectedBand);
    }
    const float u = panel.sizeUnit;
    const int w = getWidth(), h = getHeight();
    // Width runs to the delete button's right edge plus a margin; height and margin scale with
    // sizeUnit.
    const int panelWidth = (int) ((float) panel.deleteButton->getRight() + u * (10.0f / 17.0f));
    const int panelHeight = (int) (u * (60.0f / 17.0f));
    const int margin = (int) (u * (10.0f / 17.0f));

    // Centred on the handle, held at 0 on the left and at the view's right edge. A panel wider
    // than the view ends up at a negative x.
    int x = std::max (0, ax - panelWidth / 2);
    if (x + panelWidth > w)
        x = w - panelWidth;
    // A handle in the upper half puts the panel above it, 12 px off; otherwise it goes below. If
    // that leaves more than margin above the top, it flips below: with ay 50 and height 60, y = 50
    // - 12 - 60 = -22, then -22 + 84 = 62 = ay + 12.
    int y = halfHeight() > (float) (ay - 1) ? ay - 12 - panelHeight : ay + 12;
    if (y < -margin)
        y += panelHeight + 24;
    // The bottom limit is panelBottomLimit when set, else the height plus margin less bottomInset.
    // A panel past it moves up by height + 24 and, if still past, is pinned to the limit.
    const int limit = panelBottomLimit > 0.0f ? (int) panelBottomLimit : h + margin - (int) bottomInset;
    if (y + panelHeight > limit)
    {
        y -= panelHeight + 24;
        if (y + panelHeight > limit)
            y = limit - panelHeight;
    }
    panel.setBounds (x, y, panelWidth, panelHeight);

    const int quarter = panelHeight / 4;
    const int stripHeight = std::max (0, panelHeight - 2 * quarter);
    // The strip is about half the panel's height and goes right under the panel. It goes right
    // above instead when half a panel more below would reach the view's bottom.
    const int stripY = y + panelHeight + 2 * quarter >= h ? y + 2 * quarter - panelHeight : y + panelHeight;
    panel.filterTypeSlider->setBounds (x, stripY, std::max (0, panelWidth), stripHeight);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::paramChanged (bool bandDeleted, bool)
{
    if (selectedBand < 0)
        return;
    // A deleted band's open drag gestures end first. Selection then falls to the first band still
    // on, and the panel hides.
    if (bandDeleted)
    {
        if (gestureActive && ! bands.getReference (gestureBand).on)
            endDragGestures();
        selectBand (-1);
        hidePanel();
    }
    repaint();
}

template <typename FilterType>
bool OrvGraphicEq<FilterType>::drawnStateDiffers() const
{
    for (int j = 0; j < bands.size(); ++j)
    {
        const auto& band = bands.getReference (j);
        // An on band with a pending change flag counts even when its signature matches.
        if ((band.on && band.parametersChanged) || drawnSignature (band) != lastDrawnSignature[(size_t) j])
            return true;
    }
    return false;
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::refreshIfChanged()
{
    // Only what shows: a dynamic band repaints when its gain offset moves, not on every tick.
    if (drawnStateDiffers())
        repaint();
}

template <typename FilterType>
bool OrvGraphicEq<FilterType>::refreshCurve (GraphicEqBandView<FilterType>& view, GraphicEqBandView<FilterType>& rangeView, int width)
{
    auto& band = *view.bandSetting;
    // The flag is consumed here whether or not a new curve is computed.
    const bool flagged = band.parametersChanged;
    band.parametersChanged = false;

    typename GraphicEqBandView<FilterType>::Inputs now;
    now.gainDb = band.gain;
    now.frequency = band.frequency;
    now.q = band.q;
    now.gainScale = band.gainScale;
    now.dynamicRange = band.dynamicRange;
    now.dynamic = band.dynamicEnabled;
    now.dynamicOffset = now.dynamic ? band.dynamicGainOffset.load() : 0.0f;
    now.type = band.type;
    now.slope = band.slope;

    // Recomputes only when flagged, never computed, resized, or when any drawn input changed.
    // Returns whether it recomputed.
    if (! flagged && view.curveValid && (int) view.curveDb.size() == width && now == view.drawn)
        return false;

    view.drawn = now;
    // The filter gets the scaled gain plus the dynamic offset, held to ±36 dB. For example, gain
    // 30 at scale 1.5 with no offset gives 45, drawn as 36.
    view.curveFilter->updateCoefficients (juce::jlimit (-36.0f, 36.0f, now.gainScale * now.gainDb + now.dynamicOffset));
    // The range curve shows where dynamics can take the band: range plus gain, scaled, under the
    // same limit.
    if (now.dynamic)
        rangeView.curveFilter->updateCoefficients (juce::jlimit (-36.0f, 36.0f, (now.dynamicRange + now.gainDb) * now.gainScale));

    view.curveDb.resize ((size_t) width);
    rangeView.curveDb.resize ((size_t) width);
    for (int x = 0; x < width; ++x)
    {
        const float f = GraphicEqAxis::frequencyOfX ((float) x, (float) width);
        view.curveDb[(size_t) x] = view.curveFilter->getMagnitudeForFrequency (f);
        // Without dynamics the range curve lies flat at 0 dB.
        rangeView.curveDb[(size_t) x] = now.dynamic ? rangeView.curveFilter->getMagnitudeForFrequency (f) : 0.0f;
    }
    view.curveValid = true;
    return true;
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::resized()
{
    // Only a shown panel is re-placed; a hidden one is placed when it next shows.
    if (settingsPanel->isVisible())
        placeSettingsPanel (selectedBand < 0);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::paintBackground (juce::Graphics& g, juce::Component&)
{
    g.fillAll (viewBackgroundColour);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::paintCurvePath (juce::Graphics& g, juce::Path& path)
{
    g.strokePath (path, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::paint (juce::Graphics& g)
{
    ++paintCount;
    paintBackground (g, *this);

    const int width = getWidth();
    const float w = (float) width;
    const float h = (float) getHeight();
    const float half = halfHeight();
    const float range = visibleRange();
    // Curves are held to a little beyond the view: a steep filter falls hundreds of dB, and points
    // far outside would only make the fills and the glow masks huge for nothing that shows.
    const float top = -kCurveOverscan, bottom = h + kCurveOverscan;
    const auto yOf = [half, range, top, bottom] (float db) {
        return juce::jlimit (top, bottom, GraphicEqAxis::yOfDecibels (db, half, range));
    };

    // One running sum per band mode 0 .. 4, in dB per column; used marks the modes that some band
    // added into.
    std::array<std::vector<float>, 5> sums;
    std::array<bool, 5> used {};
    for (auto& s : sums)
        s.assign ((size_t) std::max (0, width), 0.0f);

    for (int j = 0; j < bands.size(); ++j)
    {
        auto& band = bands.getReference (j);
        // Recorded for every band, on or off, so refreshIfChanged compares against exactly what
        // this paint saw.
        lastDrawnSignature[(size_t) j] = drawnSignature (band);
        if (! band.on)
        {
            // An off band's flag is dropped without computing a curve.
            band.parametersChanged = false;
            continue;
        }
        auto& view = *bandViews[j];
        refreshCurve (view, *rangeViews[j], width);

        const bool enabled = band.enabled;
        const bool dynamic = band.dynamicEnabled;
        const int mode = band.mode;
        // Only enabled bands with a mode of 0 .. 4 join a sum; a disabled band is drawn as an
        // outline only.
        const bool sums_ = enabled && juce::isPositiveAndBelow (mode, 5);
        juce::Path curve, rangeCurve;
        // Curves start off-screen at x = -10 on the 0 dB line, so a fill closes back along that
        // line.
        curve.startNewSubPath (-10.0f, half);
        rangeCurve.startNewSubPath (-10.0f, half);
        for (int x = 0; x < width; ++x)
        {
            const float db = view.curveDb[(size_t) x];
            curve.lineTo ((float) x, yOf (db));
            if (enabled && dynamic)
                rangeCurve.lineTo ((float) x, yOf (rangeViews[j]->curveDb[(size_t) x]));
            if (sums_)
                sums[(size_t) mode][(size_t) x] += db;
        }
        if (sums_)
            used[(size_t) mode] = true;

        if (enabled)
        {
            // Closing near the right edge on the 0 dB line turns the curve into the area between
            // it and 0 dB. Dynamics halve its opacity, and the range curve fills over it.
            curve.lineTo (w - 2.0f, half);
            curve.closeSubPath();
            g.setColour (view.bandColour.withAlpha ((juce::uint8) (dynamic ? 0x33 : 0x66)));
            g.fillPath (curve);
            if (dynamic)
            {
                rangeCurve.lineTo (w - 2.0f, half);
                rangeCurve.closeSubPath();
                g.setColour (view.bandColour.withAlpha ((juce::uint8) 0x33));
                g.fillPath (rangeCurve);
            }
        }
        else
        {
            g.setColour (view.bandColour.withAlpha ((juce::uint8) 0xb2));
            g.strokePath (curve, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }

    // A second pass, so every handle draws over every curve.
    for (int j = 0; j < bands.size(); ++j)
    {
        const auto& band = bands.getReference (j);
        if (! band.on)
            continue;
        const auto colour = bandViews[j]->bandColour;
        const float cx = handleX (j), cy = handleY (j);
        const float left = cx - kHandleBoxHalf, top = cy - kHandleBoxHalf;

        g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
        const juce::Rectangle<float> handle (cx - kHandleRadius, cy - kHandleRadius, 2.0f * kHandleRadius, 2.0f * kHandleRadius);
        if (band.enabled)
            g.fillEllipse (handle);
        else
            g.drawEllipse (handle, 4.0f);

        g.setColour (colour.withAlpha ((juce::uint8) 0x66));
        const int type = band.type;
        // These types get a 2 px stem from the handle edge nearest the curve to the curve itself;
        // left + 19 is cx - 1.
        if ((type >= 1 && type <= 5) || type == 7)
        {
            const float fc = GraphicEqAxis::frequencyOfX (cx, w);
            // The curve's point comes from the band's filter at the handle's x, mapped back to a
            // frequency through the axis.
            const float yc = yOf (bandViews[j]->curveFilter->getMagnitudeForFrequency (fc));
            const float y2 = yc > cy ? cy + kHandleRadius : cy - kHandleRadius;
            g.fillRect (juce::Rectangle<float> (left + 19.0f, std::min (y2, yc), 2.0f, std::abs (yc - y2)));
        }

        juce::Path modeMark;
        const float pi = juce::MathConstants<float>::pi;
        // Mode marks are arcs of radius 20 around the handle, with angles measured clockwise from
        // straight up. Mode 1 marks the left side, 2 the right side, 3 the top, and 4 both sides.
        switch ((int) band.mode)
        {
            case 1: addArc (modeMark, cx, cy, 20.0f, 5.0f * pi / 4.0f, 7.0f * pi / 4.0f); break;
            case 2: addArc (modeMark, cx, cy, 20.0f, pi / 4.0f, 3.0f * pi / 4.0f); break;
            case 3: addArc (modeMark, cx, cy, 20.0f, -pi / 8.0f, pi / 8.0f); break;
            case 4:
                addArc (modeMark, cx, cy, 20.0f, 5.0f * pi / 4.0f, 7.0f * pi / 4.0f);
                addArc (modeMark, cx, cy, 20.0f, pi / 4.0f, 3.0f * pi / 4.0f);
                break;
            default: break;
        }
        if (! modeMark.isEmpty())
            g.strokePath (modeMark, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        if (j == selectedBand)
        {
            g.setColour (colour.interpolatedWith (selectionColour, 0.8f).withAlpha ((juce::uint8) 0xb2));
            // The box's left edge is cx - 20, so left - 8 with a 56 px diameter centres the ring
            // on the handle. The group ring below does the same at 60 px.
            g.drawEllipse (left - 8.0f, top - 8.0f, 56.0f, 56.0f, 2.0f);
        }
        if (multiSelection.isSelected (j))
        {
            g.setColour (colour.interpolatedWith (selectionColour, 0.8f).withAlpha ((juce::uint8) 0x33));
            g.drawEllipse (left - 10.0f, top - 10.0f, 60.0f, 60.0f, 10.0f);
        }
    }

    const bool anyUsed = std::find (used.begin(), used.end(), true) != used.end();
    for (int m = 0; m < 5; ++m)
    {
        // With no band in any sum, a flat line at 0 dB stands in for the mode 0 sum; otherwise
        // only modes some band added into are drawn.
        const bool isStereoLine = m == 0 && ! anyUsed;
        if (! used[(size_t) m] && ! isStereoLine)
            continue;
        juce::Path sum;
        sum.startNewSubPath (0.0f, width > 0 ? yOf (sums[(size_t) m][0]) : half);
        if (isStereoLine)
            sum.lineTo (w, half);
        else
            for (int x = 0; x < width; ++x)
                sum.lineTo ((float) x, yOf (sums[(size_t) m][(size_t) x]));
        g.setColour (m == 0 ? sumCurveColour.withAlpha ((juce::uint8) 0xcc) : juce::Colour (kModeCurveColours[m]));
        // Tells paintCurvePath which mode's sum it is stroking.
        paintingCurveMode = m;
        paintCurvePath (g, sum);
    }

    g.setFont (getOrvFont (labelUnit, 0, orv::defaultTypefaceName));
    // At a range of 22 dB or less, the grid adds lines at ±3, 6, 9, 15 and 18 dB; drawDecibelLine
    // skips any line outside the view.
    const bool fineGrid = range <= 22.0f;
    for (float d : { 48.0f, 36.0f, 24.0f, 12.0f })
        drawDecibelLine (g, d);
    if (fineGrid)
        for (float d : { 18.0f, 15.0f, 9.0f, 6.0f, 3.0f })
            drawDecibelLine (g, d);
    drawDecibelLine (g, 0.0f);
    if (fineGrid)
        for (float d : { -3.0f, -6.0f, -9.0f, -15.0f, -18.0f })
            drawDecibelLine (g, d);
    for (float d : { -12.0f, -24.0f, -36.0f, -48.0f })
        drawDecibelLine (g, d);

    for (const auto& line : kFrequencyLines)
        drawFrequencyLine (g, line.hertz, line.label);

    // readoutX is -1 while the pointer is away, which hides the readout; a pointer at x = 0 hides
    // it too.
    if (readoutX > 0.0f)
    {
        g.setColour (gridColour.withAlpha ((juce::uint8) 0x80));
        g.drawFittedText (GraphicEqAxis::readoutText (GraphicEqAxis::frequencyOfX (readoutX, w)),
                          { (int) readoutX - 100, (int) h - (int) (2.5f * labelUnit), 200, 20 }, juce::Justification::centred, 2);
    }

    // Visible rather than showing: a snapshot of a view that is not on screen shows the panel too.
    if (settingsPanel->isVisible() && panelShadowImage.isValid())
        g.drawImageAt (panelShadowImage, (int) ((float) settingsPanel->getX() - panelShadowMargin),
                       (int) ((float) settingsPanel->getY() - panelShadowMargin));

    g.setColour (selectionColour.withAlpha ((juce::uint8) 0x33));
    // Between drags, lassoBounds is a 1 px square at (-1, -1), outside the view.
    g.fillRect (lassoBounds);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::drawDecibelLine (juce::Graphics& g, float decibels)
{
    const int w = getWidth();
    const float half = halfHeight();
    const int y = (int) (half - half * decibels / visibleRange());
    // No line is drawn within 20 px of the top, or within sizeUnit × 30 / 17 of the bottom.
    if (y < 20 || y > (int) ((float) getHeight() - settingsPanel->sizeUnit * (30.0f / 17.0f)))
        return;
    g.setColour (gridColour.withAlpha ((juce::uint8) 0x40));
    // The line stops 40 px short of the right edge, where its label goes.
    if (w - 40 > 0)
        g.fillRect (0, y, w - 40, 1);
    g.setColour (gridColour.withAlpha ((juce::uint8) 0x99));
    g.drawText (juce::String ((int) decibels), w - 42, y - 8, 40, 16, juce::Justification::centredRight, true);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::drawFrequencyLine (juce::Graphics& g, float hertz, const juce::String& label)
{
    const int x = (int) GraphicEqAxis::xOfFrequency (hertz, (float) getWidth());
    const float h = (float) getHeight();
    g.setColour (gridColour.withAlpha ((juce::uint8) 0x40));
    // The line ends above the label row; a view too short for the line draws only the label.
    const float length = (h - 20.0f) - labelUnit / 2.0f;
    if (length > 0.0f)
        g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 1.0f, length));
    g.setColour (gridColour.withAlpha ((juce::uint8) 0x99));
    g.drawText (label, x - 25, (int) h - (int) labelUnit - 20, 50, 50, juce::Justification::centred, true);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseMove (const juce::MouseEvent& e)
{
    // Over a handle only the cursor changes; the readout and the panel are left as they are.
    for (int i = 0; i < bands.size(); ++i)
        if (bands.getReference (i).on && handleBox (i, 0.0f).contains (e.position))
        {
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
            return;
        }

    // Moving farther from the selected handle than 0.7 panel widths hides the panel; the distances
    // are compared in whole pixels.
    if (selectedBand >= 0 && settingsPanel->isVisible()
        && (int) e.position.getDistanceFrom (handleCentre (selectedBand)) > (int) (0.7f * (float) settingsPanel->getWidth()))
        hidePanel();

    readoutX = e.position.x;
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseExit (const juce::MouseEvent& e)
{
    // The panel stays when the pointer left into it (with 1 px of slack) or while the type strip
    // is open.
    if (! settingsPanel->getBounds().expanded (1).contains (e.position.toInt()) && ! settingsPanel->filterTypeSlider->isVisible())
    {
        hidePanel();
        readoutX = -1.0f;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::beginDragGestures (int band)
{
    // Any open pair of gestures ends first, so at most one band is in a gesture at a time.
    endDragGestures();
    gestureBand = band;
    gestureActive = true;
    // The dragged band moves the group until mouse up; nothing else does.
    multiSelection.setDraggedBand (band);
    auto& b = bands.getReference (band);
    b.beginFrequencyGesture();
    b.beginGainGesture();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::endDragGestures()
{
    if (! gestureActive)
        return;
    auto& b = bands.getReference (gestureBand);
    b.endFrequencyGesture();
    b.endGainGesture();
    gestureActive = false;
    gestureBand = -1;
    multiSelection.setDraggedBand (-1);
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseDown (const juce::MouseEvent& e)
{
    // Each press starts with no drag and no pending group clear; the press position is the origin
    // for both the drag and the lasso.
    dragActive = false;
    clearGroupOnClick = false;
    mouseDownPosition = e.position;
    int hit = findBandAt (e.position, 0.0f, 0);

    if (e.mods.isRightButtonDown())
    {
        // A right press empties the group. On empty space it also sets the range to the largest
        // scaled gain among the on bands plus 6 dB, so 12 dB gives 18.
        multiSelection.clearSelection();
        if (hit < 0)
        {
            float largest = 0.0f;
            for (const auto& band : bands)
                if (band.on)
                    largest = std::max (largest, std::abs (band.gainScale * band.gain));
            setVisibleRange (largest + 6.0f);
        }
        return;
    }
    if (hit < 0)
    {
        // Decided at mouse up: a click here empties the group, a narrow rubber band keeps it and a
        // wider one replaces it.
        clearGroupOnClick = true;
        return;
    }
    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
    {
        // Shift or Ctrl toggles the band in the group without selecting it or starting a drag.
        multiSelection.setSelected (hit, ! multiSelection.isSelected (hit));
        repaint();
        return;
    }

    if (hit == selectedBand)
        hit = findBandAt (e.position, 0.0f, hit + 1);
    else if (! multiSelection.isSelected (hit))
        multiSelection.clearSelection();

    selectedBand = hit;
    if (bands.getReference (hit).on)
        bindPanel (hit);
    repaint();

    beginDragGestures (hit);
    dragActive = true;
    // The band as it was at the press. Every drag step works from this copy and the total pointer
    // offset, not from the last step.
    dragStartBand.copyFrom (bands.getReference (hit));
    showSettingsPanel();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseDrag (const juce::MouseEvent& e)
{
    const int hit = findBandAt (e.position, 0.0f, 0);
    // With nothing selected, the drag goes on only over a handle.
    if (selectedBand < 0 && hit < 0)
        return;

    if (dragActive && gestureActive)
    {
        readoutX = e.position.x;
        const float w = (float) getWidth();
        const float x0 = GraphicEqAxis::xOfFrequency (dragStartBand.frequency, w);
        auto& band = bands.getReference (gestureBand);
        const float range = visibleRange();

        // Ctrl locks the gain and Shift locks the frequency.
        if (! e.mods.isCtrlDown())
        {
            float target = 0.0f;
            if (! isGainlessType (band.type))
            {
                const int dy = juce::roundToInt (e.position.y - mouseDownPosition.y);
                // Pixels become dB through range / half height: with range 24 and half height 200,
                // dragging 50 px up gives dy = -50 and +6 dB over the start, held to ±36.
                target = juce::jlimit (-36.0f, 36.0f, dragStartBand.gainScale * dragStartBand.gain - (float) dy * range / halfHeight());
            }
            // The target is the scaled gain, so it is divided by gainScale; the tiny term keeps a
            // zero scale from dividing by zero.
            band.setGain (target / (band.gainScale + 1e-8f));
            // The range opens upwards to follow a band dragged above the top, never downwards.
            if (band.gainScale * band.gain > range)
                setVisibleRange (band.gainScale * band.gain);
        }
        if (! e.mods.isShiftDown())
        {
            const int dx = juce::roundToInt (e.position.x - mouseDownPosition.x);
            // The frequency follows the start x plus the total horizontal offset, mapped back
            // through the axis.
            band.setFrequency (GraphicEqAxis::frequencyOfX (x0 + (float) dx, w));
        }
        settingsPanel->refreshFromBand();
        showSettingsPanel();
    }
    else if (! dragActive)
    {
        // With no band grabbed, the drag draws the rubber band from the press point.
        const auto down = mouseDownPosition.roundToInt();
        const auto at = e.getPosition();
        lassoBounds = juce::Rectangle<int> (std::min (at.x, down.x), std::min (at.y, down.y), std::abs (down.x - at.x),
                                            std::abs (down.y - at.y))
                          .toFloat();
    }
    repaint();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseUp (const juce::MouseEvent& e)
{
    dragActive = false;
    endDragGestures();
    if (clearGroupOnClick && ! e.mouseWasDraggedSinceMouseDown())
        multiSelection.clearSelection();
    clearGroupOnClick = false;

    // A rubber band wider than 5 px replaces the group with the on bands whose handle centres lie
    // inside it, left and top edges included.
    if (lassoBounds.getWidth() > 5.0f)
    {
        std::vector<int> caught;
        for (int i = 0; i < bands.size(); ++i)
        {
            if (! bands.getReference (i).on)
                continue;
            const auto c = handleCentre (i);
            if (lassoBounds.getX() <= c.x && c.x < lassoBounds.getRight() && lassoBounds.getY() <= c.y && c.y < lassoBounds.getBottom())
                caught.push_back (i);
        }
        // If the selected band was not caught, the first caught band becomes selected and takes
        // the panel.
        if (! caught.empty() && std::find (caught.begin(), caught.end(), selectedBand) == caught.end())
        {
            selectedBand = caught.front();
            bindPanel (selectedBand);
        }
        multiSelection.clearSelection();
        for (int i : caught)
            multiSelection.setSelected (i, true);
    }
    lassoBounds = { -1.0f, -1.0f, 1.0f, 1.0f };
    repaint();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int previous = selectedBand;
    const int hit = findBandAt (e.position, 0.0f, 0);

    // A double click on a handle switches that band off as one undo step. Selection falls to the
    // first band still on, and the panel hides.
    if (hit >= 0)
    {
        // The second press began a drag on this band: its gestures end with it.
        if (gestureActive && gestureBand == hit)
            endDragGestures();
        dragActive = false;
        {
            EqSettingsParameterNotify::ScopedEditGroup undoGroup;
            bands.getReference (hit).changeOn (false);
        }
        selectBand (-1);
        hidePanel();
        repaint();
        return;
    }

    // On empty space the first off band becomes the new band. With every band on, the panel just
    // shows for the first band that selectBand finds on.
    int fresh = -1;
    for (int i = 0; i < bands.size() && fresh < 0; ++i)
        if (! bands.getReference (i).on)
            fresh = i;
    if (fresh < 0)
    {
        selectBand (-1);
        showSettingsPanel();
        repaint();
        return;
    }

    const int w = getWidth();
    const int ex = e.getPosition().x;
    int type = EqSetting::bell;
    // The type follows the x position: the left tenth gives highPass and the next fifth lowShelf.
    // Past 0.879 of the width gives lowPass, past 0.816 highShelf, and bell elsewhere.
    if (ex < (int) (0.1f * (float) w))
        type = EqSetting::highPass;
    else if (ex < (int) (0.3f * (float) w))
        type = EqSetting::lowShelf;
    else if (ex > (int) juce::jlimit (0.0f, (float) w, 0.87911636f * (float) w))
        type = EqSetting::lowPass;
    else if (ex > (int) juce::jlimit (0.0f, (float) w, 0.8159375f * (float) w))
        type = EqSetting::highShelf;

    {
        // Creating a band is one undo step, however many setters it runs.
        EqSettingsParameterNotify::ScopedEditGroup undoGroup;
        auto& band = bands.getReference (fresh);
        const float range = visibleRange();
        band.reset();
        band.changeOn (true);
        band.setEnabled (true);
        band.setQ (kButterworthQ);
        // The mode starts at 0, then copies the band that was selected before the double click, if
        // there was one.
        band.setMode (0);
        if (previous >= 0)
            band.setMode (bands.getReference (previous).mode);
        band.setFrequency (GraphicEqAxis::frequencyOfX (e.position.x, (float) w));
        // y maps linearly from +range at the top to -range at the bottom of the area above
        // bottomInset. With range 24, a height of 400 there and y = 100, this gives 24 - 12 = 12
        // dB, before the division by gainScale.
        band.setGain ((range - 2.0f * range * e.position.y / ((float) getHeight() - bottomInset)) / (band.gainScale + 1e-8f));
        band.setType (type);
        band.setDynamicEnabled (false);
    }
    selectBand (fresh);
    showSettingsPanel();
    repaint();
}

template <typename FilterType>
void OrvGraphicEq<FilterType>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int target = -1;
    // The selected handle wins where handles overlap; otherwise the target is any on band within
    // 10 px of its box.
    if (selectedBand >= 0 && handleBox (selectedBand, 0.0f).contains (e.position))
        target = selectedBand;
    else
        target = findBandAt (e.position, 10.0f, 0);

    if (target < 0)
    {
        hidePanel();
        // Over empty space the wheel changes the range by 8 dB per unit of deltaY, within
        // setVisibleRange's clamp.
        setVisibleRange (visibleRange() + 8.0f * wheel.deltaY);
        repaint();
        return;
    }

    {
        // Only the selected band's own change moves the group.
        ScopedUserBandEdit edit (&multiSelection, selectedBand);
        auto& band = bands.getReference (target);
        // Pass filters step their slope: wheel up lowers it and wheel down raises it, within 0 ..
        // 5. At either end the handler returns without showing the panel or repainting.
        if (band.type == EqSetting::lowPass || band.type == EqSetting::highPass)
        {
            const int slope = band.slope;
            if (wheel.deltaY >= 0.0f)
            {
                if (slope <= 0)
                    return;
                band.setSlope (slope - 1);
            }
            else
            {
                if (slope >= 5)
                    return;
                band.setSlope (slope + 1);
            }
        }
        else
        {
            // Other types scale Q instead; a deltaY of 0.1 multiplies it by 0.8.
            band.setQ (band.q * (1.0f - 2.0f * wheel.deltaY));
        }
    }
    showSettingsPanel();
    repaint();
}

// The template's members are defined only in this file, so these are the instantiations the
// program can use.
template struct GraphicEqBandView<EqFilterAdvanced>;
template class OrvGraphicEq<EqFilterAdvanced>;
