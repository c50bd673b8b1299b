/*
 * Fans one band's edits out to the other selected bands. installCallbacks gives each band its own
 * MultiSelectionCallback, and callback i always serves band i. When a band changes, its callback
 * hands a lambda to applyToOthers. That lambda runs on every other selected band, but only if the
 * source band is the one marked by setDraggedBand and the call comes from the thread that marked
 * it. Gain, Q, dynamic range and frequency travel as differences or ratios, so each band keeps its
 * own offset, while switches, mode, slope and dynamic times are copied as absolute values.
 */
#include "eq/MultiSelectionHandler.h"

namespace
{
// Gain edits reach only types 0, 1, 3 and 7, and slope edits reach every type except 5 and 7;
// other types skip those edits.
bool hasGain (int type) { return type == 0 || type == 1 || type == 3 || type == 7; }
bool hasSlope (int type) { return type != 5 && type != 7; }
} // namespace

// The selection is sized once to the band count and starts empty; an index at or beyond that size
// can never be selected.
MultiSelectionHandler::MultiSelectionHandler (juce::Array<EqSetting>& bandsToEdit)
    : bands (bandsToEdit), selected (static_cast<size_t> (bandsToEdit.size()), RelaxedAtomic<bool> (false))
{
}

void MultiSelectionHandler::setDraggedBand (int bandIndex) noexcept
{
    // The thread is stored before the band, so a reader that sees the new band also compares
    // against the new thread; a negative index clears both, which stops all fan-out.
    editingThread = bandIndex >= 0 ? juce::Thread::getCurrentThreadId() : nullptr;
    draggedBand = bandIndex;
}

MultiSelectionHandler::~MultiSelectionHandler()
{
    // Detaches every band's listener first, so no band is left pointing at a destroyed callback.
    removeCallbacks();
}

void MultiSelectionHandler::installCallbacks()
{
    // Clearing first makes a repeated install replace the callbacks rather than stack them.
    removeCallbacks();

    for (int i = 0; i < bands.size(); ++i)
    {
        callbacks.push_back (std::make_unique<MultiSelectionCallback> (*this, i));
        bands.getReference (i).setMultiSelectionListener (callbacks.back().get());
    }
}

void MultiSelectionHandler::removeCallbacks()
{
    // Only indices holding both a callback and a band are detached, and they are detached before
    // the callbacks are freed.
    for (int i = 0; i < static_cast<int> (callbacks.size()) && i < bands.size(); ++i)
        bands.getReference (i).setMultiSelectionListener (nullptr);

    callbacks.clear();
}

void MultiSelectionHandler::setSelected (int bandIndex, bool shouldBeSelected)
{
    if (juce::isPositiveAndBelow (bandIndex, static_cast<int> (selected.size())))
        selected[static_cast<size_t> (bandIndex)] = shouldBeSelected;
}

bool MultiSelectionHandler::isSelected (int bandIndex) const
{
    return juce::isPositiveAndBelow (bandIndex, static_cast<int> (selected.size()))
        && selected[static_cast<size_t> (bandIndex)];
}

void MultiSelectionHandler::clearSelection()
{
    for (auto& flag : selected)
        flag = false;
}

template <typename Apply>
void MultiSelectionHandler::applyToOthers (int sourceBand, Apply&& apply)
{
    // Both checks must pass; the echo arriving from each target band's own callback fails the
    // first check, because its index is not the dragged one.
    if (sourceBand != draggedBand.load() || juce::Thread::getCurrentThreadId() != editingThread.load())
        return;

    for (int i = 0; i < bands.size(); ++i)
        if (i != sourceBand && isSelected (i))
            apply (bands.getReference (i));
}

MultiSelectionHandler::MultiSelectionCallback::MultiSelectionCallback (MultiSelectionHandler& owner, int bandIndex) noexcept
    : handler (owner), band (bandIndex)
{
}

void MultiSelectionHandler::MultiSelectionCallback::enabledChanged (bool enabled)
{
    handler.applyToOthers (band, [enabled] (EqSetting& other) { other.setEnabled (enabled); });
}

void MultiSelectionHandler::MultiSelectionCallback::modeChanged (int mode)
{
    handler.applyToOthers (band, [mode] (EqSetting& other) { other.setMode (mode); });
}

void MultiSelectionHandler::MultiSelectionCallback::gainMoved (float differenceDb)
{
    // differenceDb is old minus new gain of the dragged band, so subtracting it adds the same
    // step: a drag from 3 to 5 dB sends -2, and a selected band at 1 dB goes to 3 dB. Zero sends
    // nothing.
    if (differenceDb == 0.0f)
        return;

    handler.applyToOthers (band, [differenceDb] (EqSetting& other) {
        if (hasGain (other.type))
            other.setGain (other.gain - differenceDb);
    });
}

void MultiSelectionHandler::MultiSelectionCallback::qMoved (float difference)
{
    // Same sign rule as gain: a drag from Q 1.0 to 2.0 sends -1, raising each other band's Q by 1;
    // unlike gain, zero is still forwarded and no type is skipped.
    handler.applyToOthers (band, [difference] (EqSetting& other) { other.setQ (other.q - difference); });
}

void MultiSelectionHandler::MultiSelectionCallback::frequencyMoved (float ratio)
{
    // ratio is new over old frequency, so the group keeps its spacing: 1000 to 1500 Hz gives 1.5
    // and takes a band at 400 Hz to 600 Hz. Exactly 1 sends nothing.
    if (ratio == 1.0f)
        return;

    handler.applyToOthers (band, [ratio] (EqSetting& other) { other.setFrequency (other.frequency * ratio); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicEnabledChanged (bool enabled)
{
    handler.applyToOthers (band, [enabled] (EqSetting& other) { other.setDynamicEnabled (enabled); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicSideChainChanged (bool sideChain)
{
    handler.applyToOthers (band, [sideChain] (EqSetting& other) { other.setDynamicSideChain (sideChain); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicAutoThresholdChanged (bool automatic)
{
    handler.applyToOthers (band, [automatic] (EqSetting& other) { other.setDynamicAutoThreshold (automatic); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicRangeMoved (float differenceDb)
{
    handler.applyToOthers (band, [differenceDb] (EqSetting& other) { other.setDynamicRange (other.dynamicRange - differenceDb); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicThresholdChanged (float thresholdDb)
{
    // Threshold, attack and release are absolute, so every selected band ends on the dragged
    // band's value.
    handler.applyToOthers (band, [thresholdDb] (EqSetting& other) { other.setDynamicThreshold (thresholdDb); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicAttackChanged (float attackSeconds)
{
    handler.applyToOthers (band, [attackSeconds] (EqSetting& other) { other.setDynamicAttack (attackSeconds); });
}

void MultiSelectionHandler::MultiSelectionCallback::dynamicReleaseChanged (float releaseSeconds)
{
    handler.applyToOthers (band, [releaseSeconds] (EqSetting& other) { other.setDynamicRelease (releaseSeconds); });
}

void MultiSelectionHandler::MultiSelectionCallback::slopeChanged (int slope)
{
    handler.applyToOthers (band, [slope] (EqSetting& other) {
        // A type without slope keeps its slope unchanged.
        if (hasSlope (other.type))
            other.setSlope (slope);
    });
}
