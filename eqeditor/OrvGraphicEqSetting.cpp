/*
 * Edits one bound EQ band in a small floating panel whose controls are built, styled and wired in
 * the constructor. Every user edit follows the same path: return if no band is bound, open a
 * ScopedUserBandEdit, call the band's setter, close that scope, then call
 * paramChangedCallback.paramChanged. The ScopedUserBandEdit points the multi-selection handler at
 * bandIndex and groups the writes into one undo step. refreshFromBand copies the band into the
 * controls without notifications and records the texts it showed. commitEntries runs when an entry
 * loses focus, compares the entries with those recorded texts and writes back only what differs.
 * The owner must set band and bandIndex before calling refreshFromBand.
 */
#include "eqeditor/OrvGraphicEqSetting.h"

#include "eqeditor/ScopedUserBandEdit.h"

namespace
{
// A white at alpha 0x99, shared by the entry texts, the combo box texts, the button labels and the
// popup menu texts.
constexpr juce::uint32 kEntryTextColour = 0x99ffffff;
const char* const kSlopeTexts[] = { "12 dB", "24 dB", "36 dB", "48 dB", "72 dB", "96 dB" };

// A layout size: n seventeenths of the unit, truncated.
int units (float unit, float n) { return (int) (unit * (n / 17.0f)); }

// The font is built from 14-point options and then resized, so the returned font always has the
// height that was passed in.
juce::Font plainFont (float height)
{
    juce::Font font (juce::FontOptions (14.0f));
    font.setHeight (height);
    return font;
}
} // namespace

// Sets popup colours for both combo boxes and a transparent outline; the constructor of the panel
// later overrides the popup text colour with kEntryTextColour.
OrvGraphicEqSetting::CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x44ffffff));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0x99ffffff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00ffffff));
}

// popupFontHeight is set to sizeUnit by the panel's constructor, so popup items match the height
// of the entry fonts.
juce::Font OrvGraphicEqSetting::CustomLookAndFeel::getPopupMenuFont()
{
    return plainFont (popupFontHeight);
}

OrvGraphicEqSetting::OrvGraphicEqSetting (IParamChangedCallback& owner, float unit)
    : paramChangedCallback (owner), sizeUnit (unit)
{
    customLookAndFeel.popupFontHeight = sizeUnit;
    backgroundColour = juce::Colour (0x88323232);

    enabledButton = std::make_unique<EqButton> (1, false);
    filterTypeSlider = std::make_unique<FilterTypeSlider>();
    // The strip passes fromStrip = true, so typeChosen writes the type even when it equals the
    // band's current one.
    filterTypeSlider->onTypeChosen = [this] { typeChosen ((int) filterTypeSlider->getValue(), true); };
    filterTypeComboBox = std::make_unique<CustomItemComboBox> (sizeUnit, filterTypeSlider.get());
    deleteButton = std::make_unique<EqButton> (0, true);
    cutBypassButton = std::make_unique<EqButton> (2, false);
    invertButton = std::make_unique<EqButton> (3, true);

    for (auto* b : { enabledButton.get(), cutBypassButton.get() })
        b->setClickingTogglesState (true);

    enabledButton->onStateChange = [this] {
        // Copied only when it differs: the button also reports its pressed and released states.
        if (band == nullptr || band->enabled == enabledButton->getToggleState())
            return;
        {
            ScopedUserBandEdit edit (multiSelection, bandIndex);
            band->setEnabled (enabledButton->getToggleState());
        }
        paramChangedCallback.paramChanged (false, false);
    };
    deleteButton->onStateChange = [this] {
        if (band != nullptr && deleteButton->getToggleState())
            deleteBand();
    };
    // Unlike the other buttons, this one writes the field directly without a ScopedUserBandEdit,
    // so no multi-selection handler or undo group is involved.
    cutBypassButton->onStateChange = [this] {
        if (band == nullptr)
            return;
        band->cutBypass = cutBypassButton->getToggleState();
        band->markDirty();
        paramChangedCallback.paramChanged (false, false);
    };
    // After the gain is negated, refreshFromBand rewrites the gain entry (6.00 becomes -6.00) and
    // the recorded texts, so a later focus loss does not commit it a second time.
    invertButton->onClick = [this] {
        if (band == nullptr || ! invertButton->getToggleState())
            return;
        {
            ScopedUserBandEdit edit (multiSelection, bandIndex);
            band->setGain (-band->gain);
        }
        refreshFromBand();
        paramChangedCallback.paramChanged (false, false);
    };

    // Item ids 1 to 6 stand for slope indices 0 to 5; an id of 0 means nothing is selected.
    for (int i = 0; i < 6; ++i)
        slopeComboBox.addItem (kSlopeTexts[i], i + 1);

    // Both boxes point at customLookAndFeel; the destructor clears these pointers before any
    // member is destroyed.
    slopeComboBox.setLookAndFeel (&customLookAndFeel);
    filterTypeComboBox->setLookAndFeel (&customLookAndFeel);

    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor })
        editor->setPopupMenuEnabled (false);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             enabledButton.get(), deleteButton.get(), cutBypassButton.get(), invertButton.get(), &frequencyEditor,
             &gainEditor, &slopeComboBox, &qEditor, filterTypeComboBox.get(), &frequencyUnitLabel, &gainUnitLabel,
             &qUnitLabel })
        addAndMakeVisible (c);

    const auto font = plainFont (sizeUnit);
    slopeComboBox.textFont = font;
    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor, &frequencyUnitLabel, &gainUnitLabel, &qUnitLabel })
    {
        editor->setFont (font);
        editor->applyFontToAllText (font);
        editor->setJustification (juce::Justification::centredRight);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::textColourId, juce::Colour (kEntryTextColour));
    }
    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor })
        editor->setMouseClickGrabsKeyboardFocus (true);
    // The unit labels are TextEditors made inert, so clicks on them pass through to whatever lies
    // beneath.
    for (auto* label : { &frequencyUnitLabel, &gainUnitLabel, &qUnitLabel })
    {
        label->setWantsKeyboardFocus (false);
        label->setReadOnly (true);
        label->setCaretVisible (false);
        label->setInterceptsMouseClicks (false, false);
    }

    slopeComboBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff888888));
    for (juce::ComboBox* box : { (juce::ComboBox*) &slopeComboBox, (juce::ComboBox*) filterTypeComboBox.get() })
    {
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
        box->setColour (juce::ComboBox::textColourId, juce::Colour (kEntryTextColour));
    }
    for (auto* b : { enabledButton.get(), deleteButton.get(), cutBypassButton.get(), invertButton.get() })
        b->setColour (juce::Label::textColourId, juce::Colour (kEntryTextColour));
    for (auto id : { juce::PopupMenu::textColourId, juce::PopupMenu::highlightedTextColourId })
    {
        customLookAndFeel.setColour (id, juce::Colour (kEntryTextColour));
        filterTypeSlider->setColour (id, juce::Colour (kEntryTextColour));
    }

    // Frequency takes whole digits only, up to 99999, which matches the whole-hertz text that
    // refreshFromBand writes. Q also accepts a point, and gain also accepts a sign.
    frequencyEditor.setInputRestrictions (5, "0123456789");
    qEditor.setInputRestrictions (5, "0123456789.");
    gainEditor.setInputRestrictions (6, "0123456789.-+");

    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor })
        editor->addListener (this);

    // Combo box ids are one-based, so type = id − 1. An empty selection (id 0) gives −1, which
    // typeChosen rejects.
    filterTypeComboBox->onChange = [this] { typeChosen (filterTypeComboBox->getSelectedId() - 1, false); };
    slopeComboBox.onChange = [this] {
        const int id = slopeComboBox.getSelectedId();
        // Only the user's choice is written: binding a band selects its own slope.
        if (band == nullptr || id < 1 || id > 6 || id - 1 == band->slope)
            return;
        {
            ScopedUserBandEdit edit (multiSelection, bandIndex);
            band->setSlope (id - 1);
        }
        paramChangedCallback.paramChanged (false, false);
    };

    setUnitTexts();
    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor })
        editor->setText ({}, juce::dontSendNotification);
    // At construction band is still null, so this call and updateControlVisibility return at once;
    // they take effect once the owner has bound a band.
    refreshFromBand();
    filterTypeComboBox->updateItemColours();
    setUnitTexts();
    updateControlVisibility();
}

OrvGraphicEqSetting::~OrvGraphicEqSetting()
{
    // Closing the editor with an entry focused takes the focus away as the parts go; nothing may be
    // committed into a view that is being destroyed.
    for (auto* editor : { &frequencyEditor, &gainEditor, &qEditor })
        editor->removeListener (this);
    // With band null, any callback fired while the parts are torn down returns at its first check.
    band = nullptr;
    slopeComboBox.setLookAndFeel (nullptr);
    filterTypeComboBox->setLookAndFeel (nullptr);
}

void OrvGraphicEqSetting::setUnitTexts()
{
    frequencyUnitLabel.setText ({}, juce::dontSendNotification);
    gainUnitLabel.setText ({}, juce::dontSendNotification);
    qUnitLabel.setText ({}, juce::dontSendNotification);
    frequencyUnitLabel.setText (" Hz", juce::dontSendNotification);
    gainUnitLabel.setText (" dB", juce::dontSendNotification);
    qUnitLabel.setText (" Q", juce::dontSendNotification);
}

void OrvGraphicEqSetting::paint (juce::Graphics& g)
{
    // The background is brightened by 0.1 and its alpha is forced to 0x99, whatever alpha
    // backgroundColour itself has.
    g.setColour (backgroundColour.brighter (0.1f).withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void OrvGraphicEqSetting::resized()
{
    const float u = sizeUnit;
    const int h = getHeight();
    // For example, with a unit of 17: a = 8, c = 20, d = 24, e = 3 and typeHeight = 30. The type
    // box is 40 wide at x 8, and the frequency entry starts at 56 and is 65 wide.
    const int a = units (u, 8), c = units (u, 20), d = units (u, 4) + c, e = units (u, 3);
    const int typeHeight = units (u, 30);

    filterTypeComboBox->setBounds (a, (h - typeHeight) / 2, typeHeight + units (u, 10), typeHeight);
    frequencyEditor.setBounds (filterTypeComboBox->getRight() + a, a, units (u, 65), c);
    frequencyUnitLabel.setBounds (frequencyEditor.getRight() - 2, a, units (u, 28), c);
    gainEditor.setBounds (frequencyEditor.getBounds().translated (0, d));
    // The slope box covers the gain entry's place, enlarged around it; only one of the two is
    // visible at a time, as chosen by updateControlVisibility.
    slopeComboBox.setBounds (gainEditor.getX() - 6, gainEditor.getY() - 4, std::max (0, gainEditor.getWidth() + 48),
                             std::max (0, gainEditor.getHeight() + 10));
    gainUnitLabel.setBounds (frequencyUnitLabel.getBounds().translated (0, d));
    // The Q column sits a fixed 110 pixels right of the frequency column at every unit.
    qEditor.setBounds (frequencyEditor.getBounds().translated (110, 0));
    qUnitLabel.setBounds (frequencyUnitLabel.getBounds().translated (110, 0));
    // Continuing the unit-17 example: qUnitLabel ends at 257, so the buttons sit at 165, 188, 211
    // and 234, each 20 wide and 23 apart.
    invertButton->setBounds (qUnitLabel.getRight() - (int) (4.6 * c), gainEditor.getY(), c, c);
    cutBypassButton->setBounds (invertButton->getX() + e + c, invertButton->getY(), c, c);
    enabledButton->setBounds (cutBypassButton->getX() + e + c, invertButton->getY(), c, c);
    deleteButton->setBounds (enabledButton->getX() + e + c, invertButton->getY(), c, c);
    // A change to showsCutBypassButton shows up only at the next layout.
    cutBypassButton->setVisible (showsCutBypassButton);
}

void OrvGraphicEqSetting::refreshFromBand()
{
    if (band == nullptr)
        return;
    const int type = band->type;
    invertButton->setVisible (type == 0 || type == 1 || type == 3);
    // Without notification: showing a band must not write it back (host changes, undo steps).
    filterTypeComboBox->setSelectedId (type + 1, juce::dontSendNotification);
    filterTypeComboBox->repaint();
    slopeComboBox.setSelectedId (band->slope + 1, juce::dontSendNotification);
    // Frequency is truncated, so 1234.7 shows as 1234. Q is shown to 3 decimals and gain to 2.
    frequencyEditor.setText (juce::String ((int) band->frequency), juce::dontSendNotification);
    qEditor.setText (juce::String (band->q, 3), juce::dontSendNotification);
    gainEditor.setText (juce::String (band->gain, 2), juce::dontSendNotification);
    // The order frequency, Q, gain must match the comparison in commitEntries.
    shownTexts = { frequencyEditor.getText(), qEditor.getText(), gainEditor.getText() };
    updateControlVisibility();
}

void OrvGraphicEqSetting::updateControlVisibility()
{
    if (band == nullptr)
        return;
    if (isShowing())
        filterTypeComboBox->grabKeyboardFocus();
    const bool hasGain = EqSetting::keepsGain (band->type);
    slopeComboBox.setVisible (! hasGain);
    gainEditor.setVisible (hasGain);
    gainUnitLabel.setVisible (hasGain);
    // The alpha and the enabled state are reset first, so a band that leaves the notch type gets a
    // usable slope box back.
    slopeComboBox.setAlpha (1.0f);
    slopeComboBox.setEnabled (true);
    if (band->type == EqSetting::notch)
    {
        slopeComboBox.setAlpha (0.3f);
        slopeComboBox.setEnabled (false);
    }
}

void OrvGraphicEqSetting::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Giving the focus away triggers textEditorFocusLost, which is where the commit actually
    // happens.
    for (auto* editor : { &frequencyEditor, &qEditor, &gainEditor })
        editor->giveAwayKeyboardFocus();
}

void OrvGraphicEqSetting::textEditorFocusLost (juce::TextEditor&)
{
    commitEntries();
}

void OrvGraphicEqSetting::commitPendingEntry()
{
    for (auto* editor : { &frequencyEditor, &qEditor, &gainEditor })
        if (editor->hasKeyboardFocus (false))
            editor->giveAwayKeyboardFocus();
}

void OrvGraphicEqSetting::commitEntries()
{
    if (band == nullptr || committing)
        return;
    // The focus also passes through an entry on its way elsewhere (a control hides, the panel
    // moves); only what the user typed is a commit.
    if (juce::StringArray { frequencyEditor.getText(), qEditor.getText(), gainEditor.getText() } == shownTexts)
        return;
    // refreshFromBand below can move the focus and re-enter commitEntries; this guard makes that
    // nested call return.
    const juce::ScopedValueSetter<bool> guard (committing, true);
    // All three are written, also hidden or unchanged ones, so a commit brings the band to exactly
    // what the panel shows (whole hertz, Q to 3 and gain to 2 decimals).
    {
        ScopedUserBandEdit edit (multiSelection, bandIndex);
        // Text with no number reads as 0. Gain is clamped, so typing 50 gives 36, and the refresh
        // then shows 36.00.
        band->setFrequency ((float) frequencyEditor.getText().getDoubleValue());
        band->setQ ((float) qEditor.getText().getDoubleValue());
        band->setGain (juce::jlimit (-36.0f, 36.0f, (float) gainEditor.getText().getDoubleValue()));
    }
    paramChangedCallback.paramChanged (false, false);
    // Rewrites the entries from the stored values and records them as shown, so the next focus
    // pass does not commit again.
    refreshFromBand();
}

void OrvGraphicEqSetting::deleteBand()
{
    {
        // Unlike the other edits, deletion uses a bare undo group with no ScopedUserBandEdit, so
        // the multi-selection handler is not pointed at this band.
        EqSettingsParameterNotify::ScopedEditGroup undoGroup;
        band->changeOn (false);
    }
    paramChangedCallback.paramChanged (true, false);
}

void OrvGraphicEqSetting::typeChosen (int newType, bool fromStrip)
{
    // Ids outside the eight items (a band of type 8 shows none) and the band's own type are no
    // choice of the user's.
    if (band == nullptr || newType < 0 || newType > 7)
        return;
    if (! fromStrip && newType == band->type)
        return;
    {
        ScopedUserBandEdit edit (multiSelection, bandIndex);
        band->setType (newType);
    }
    // The strip path notifies with its second argument true and refreshes every control. The combo
    // box path only adjusts the slope display and visibility.
    if (fromStrip)
    {
        paramChangedCallback.paramChanged (false, true);
        refreshFromBand();
        return;
    }
    paramChangedCallback.paramChanged (false, false);
    if (! EqSetting::keepsSlope (band->type))
        slopeComboBox.setSelectedId (1, juce::dontSendNotification);
    updateControlVisibility();
}
