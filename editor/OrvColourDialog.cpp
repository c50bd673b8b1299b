/*
 * A theme editor shown over the editor's content: fixed labels beside an editable text of the
 * theme's colour values, palette buttons, and saving and loading theme files. The text is parsed
 * into the colours, and the listener is told on each edit, each loaded file and at construction. A
 * palette button only rewrites the text; the change message that setText sends reaches
 * textEditorTextChanged, which parses it again and tells the listener. Closing stores the theme in
 * the settings. Save and load each open one dialog at a time, and each drops the other's.
 */
#include "editor/OrvColourDialog.h"

#include "core/PresetFileAccess.h"
#include "core/UserFileWrite.h"

namespace
{
const juce::String kThemeExtension { "orvnimbracolor" };
const juce::String kThemeWildcard { "*.orvnimbracolor" };
// Messages over the dialog: it is smaller than the browser's design size.
constexpr float kMessageScale = 0.75f;

// The menus' and labels' font: Poppins Medium through the editor's look-and-feel.
juce::Font plainFont (float pointHeight)
{
    // The height of 14 is replaced on the next line: setPointHeight takes the size in points, so
    // 15 asks for a 15-point font.
    juce::Font font (juce::FontOptions().withHeight (14.0f));
    font.setPointHeight (pointHeight);
    return font;
}
} // namespace

OrvColourDialog::OrvColourDialog (OrvPropertiesBase& p, juce::Component& content, IColourChanged& listener)
    : askBeforeReplacing (orv::makeReplaceQuestionBox (this)), properties (p), parent (content), colourListener (listener)
{
    const auto makeButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<OrvTextButton> (text, true);
        addAndMakeVisible (*button);
        return button;
    };
    closeButton = makeButton ("X");
    defaultButton = makeButton ("DEFAULT");
    brownButton = makeButton ("BROWN");
    blueButton = makeButton ("BLUE");
    grayButton = makeButton ("GRAY");
    whiteButton = makeButton ("WHITE");
    saveButton = makeButton ("SAVE");
    loadButton = makeButton ("LOAD");

    // X and the palettes act on press and release alike: the second run repeats the first.
    closeButton->onClick = [this] { close(); };
    defaultButton->onClick = [this] { applyPalette (orv::defaultColourTheme); };
    grayButton->onClick = [this] { applyPalette (orv::grayColourTheme); };
    blueButton->onClick = [this] { applyPalette (orv::blueColourTheme); };
    brownButton->onClick = [this] { applyPalette (orv::brownColourTheme); };
    whiteButton->onClick = [this] { applyPalette (orv::whiteColourTheme); };
    // A file dialog opens once per press, not again on the release.
    saveButton->onClick = [this] { if (saveButton->getToggleState()) save(); };
    loadButton->onClick = [this] { if (loadButton->getToggleState()) load(); };

    const auto font = plainFont (15.0f);
    labelEditor.setMultiLine (true, true);
    labelEditor.setReadOnly (true);
    labelEditor.setFont (font);
    labelEditor.setText (labels.joinIntoString ("\r\n"), false);
    addAndMakeVisible (labelEditor);

    colourEditor.setMultiLine (true, true);
    colourEditor.setReadOnly (false);
    colourEditor.setScrollbarsShown (false);
    colourEditor.setFont (font);
    colourEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff121212));
    colourEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff121212));
    colourEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff898989));
    colourEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff8989ff));
    colourEditor.addListener (this);
    addAndMakeVisible (colourEditor);

    // A missing setting gives empty text, which parses as the DEFAULT palette, as an unreadable
    // file does.
    setColoursFromText (properties.getSetting (colourSettingKey, {}));
    showColoursInEditor();
    // Told here as well, so the listener gets the stored theme as soon as the panel exists, not
    // only after an edit.
    colourListener.colourChanged (colours);
}

OrvColourDialog::~OrvColourDialog()
{
    colourEditor.removeListener (this);
}

void OrvColourDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121212));
}

void OrvColourDialog::resized()
{
    // With the numbers below, X sits 32 from the right edge, and labels and values both start at y
    // 52. The five palette buttons step down by 34 (52, 86, 120, 154, 188), LOAD goes 24 below
    // WHITE at 242, and SAVE at 276.
    const auto w = getWidth();
    closeButton->setBounds (w - 32, 2, 30, 30);
    labelEditor.setBounds (40, closeButton->getBottom() + 20, 120, 300);
    colourEditor.setBounds (labelEditor.getRight() + 20, labelEditor.getY(), 100, 300);

    constexpr int buttonWidth = 100, buttonHeight = 30, gap = 4;
    const auto x = colourEditor.getRight() + 20;
    auto y = labelEditor.getY();
    for (auto* button : { defaultButton.get(), grayButton.get(), brownButton.get(), blueButton.get(), whiteButton.get() })
    {
        button->setBounds (x, y, buttonWidth, buttonHeight);
        y += buttonHeight + gap;
    }
    loadButton->setBounds (x, whiteButton->getY() + buttonHeight + 24, buttonWidth, buttonHeight);
    saveButton->setBounds (x, loadButton->getY() + buttonHeight + gap, buttonWidth, buttonHeight);
}

void OrvColourDialog::setColoursFromText (const juce::String& text)
{
    orv::setColoursFromText (colours, text);
}

void OrvColourDialog::showColoursInEditor()
{
    // Values joined by ";" are put one per line, in upper case. Passing true sends a change
    // message, which is how a palette reaches the listener.
    colourEditor.setText (orv::coloursToText (colours).replace (";", "\r\n").toUpperCase(), true);
}

void OrvColourDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &colourEditor)
        return;
    // Line ends become separators; a carriage return left in a token is no hex digit.
    setColoursFromText (colourEditor.getText().replace ("\n", ";"));
    colourListener.colourChanged (colours);
}

void OrvColourDialog::applyPalette (const orv::ColourTheme& palette)
{
    colours = palette;
    showColoursInEditor();
}

void OrvColourDialog::showOnParent()
{
    setVisible (true);
    // Made visible before it is added, so addChildComponent, which leaves visibility as it finds
    // it, shows it at once; it is not added twice.
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    toFront (false);
}

void OrvColourDialog::close()
{
    // Taken off the content only if it is a child there, so a second call (press and release)
    // changes nothing more than the saved setting.
    if (parent.getIndexOfChildComponent (this) >= 0)
        parent.removeChildComponent (this);
    setVisible (false);
    // The theme is kept only here: a settings file that cannot take it is told, over the content.
    if (const auto kept = properties.setSetting (colourSettingKey, orv::coloursToText (colours)); kept.failed())
        OrvDialogComponent::showMessage (message, parent, properties.settingsNotSavedMessage (kept.getErrorMessage()), 1.0f);
}

juce::File OrvColourDialog::startFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void OrvColourDialog::save()
{
    // Any open load dialog is dropped, so only one file dialog is live at a time.
    fileChooser.reset();
    saveDialog = std::make_unique<OrvSaveDialog> ("Save colors", startFolder(), kThemeWildcard, this, "file", kMessageScale);
    // A SafePointer, because the panel may be deleted before the dialog answers; the answer is
    // then ignored.
    juce::Component::SafePointer<OrvColourDialog> self (this);
    saveDialog->launch ([self] (const juce::File& chosen, OrvSaveDialog::Finish finish)
                        {
                            if (self != nullptr)
                                self->saveChosen (chosen, std::move (finish));
                        });
}

void OrvColourDialog::load()
{
    saveDialog.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Load colors", startFolder(), kThemeWildcard, true, false, this);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<OrvColourDialog> self (this);
    fileChooser->launchAsync (flags, [self] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr)
                                      self->loadChosen (chooser.getResult());
                              });
}

void OrvColourDialog::saveChosen (const juce::File& chosen, OrvSaveDialog::Finish finish)
{
    // The text is taken now and copied into the writer. What is saved is the theme as it was when
    // the file was chosen.
    const auto text = orv::coloursToText (colours);
    juce::Component::SafePointer<OrvColourDialog> self (this);
    orv::saveWithExtension (
        chosen, kThemeExtension, askBeforeReplacing,
        [text] (const juce::File& target) { return orv::writeUserTextFile (target, text, nullptr); },
        [self, finish] (const juce::File& target, bool saved, const juce::String& why)
        {
            // An empty reason means success or a quiet stop, so nothing is shown then; finish is
            // still called with the result.
            const auto text = why.isEmpty() ? juce::String()
                                            : "The colors could not be saved as " + orv::quotedName (target.getFileName()) + ": " + why + ".";
            // Told inside the save dialog while it is open, else over this panel.
            if (finish != nullptr)
                finish (saved, text);
            else if (text.isNotEmpty() && self != nullptr)
                OrvDialogComponent::showMessage (self->message, *self, text, kMessageScale);
        });
}

void OrvColourDialog::loadChosen (const juce::File& chosen)
{
    // A default File is what the chooser gives when nothing was picked, so the theme stays as it
    // is.
    if (chosen == juce::File())
        return;
    // An unreadable file reads as empty text, which gives the DEFAULT palette.
    setColoursFromText (chosen.existsAsFile() ? chosen.loadFileAsString() : juce::String());
    showColoursInEditor();
    // Told directly: showColoursInEditor's change message would tell it again, and both times with
    // the same colours.
    colourListener.colourChanged (colours);
}
