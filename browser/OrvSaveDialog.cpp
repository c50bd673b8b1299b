/*
 * Runs one save dialog. Where the platform has a dialog of its own, it uses that. Otherwise it
 * builds the framework's file browser inside a dialog box and takes over that box's name field and
 * Save button. Both paths turn the chosen name into a target with orv::fileForTypedName. A refusal
 * from that rule is shown as a message; an accepted file goes to the caller's onChosen together
 * with a Finish built by makeFinish. Every asynchronous callback holds a weak copy of the alive
 * slot, which the destructor nulls, so a callback that comes late returns without touching
 * members.
 */
#include "browser/OrvSaveDialog.h"

#include "core/PresetFileAccess.h"

namespace
{
// Depth-first search: each child is tested before its own descendants, so the first match in that
// order wins, and nullptr comes back when nothing matches.
template <typename Wanted>
Wanted* findChild (juce::Component& parent, const std::function<bool (Wanted&)>& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*> (child); wanted != nullptr && matches (*wanted))
            return wanted;
        if (auto* deeper = findChild<Wanted> (*child, matches))
            return deeper;
    }
    return nullptr;
}

// A message over the framework's dialog: it fits inside the dialog's default 600 x 500.
constexpr float kMessageInDialogScale = 0.8f;
} // namespace

// alive holds this object's address in a shared slot, so the weak copies held by callbacks can see
// the object go.
OrvSaveDialog::OrvSaveDialog (const juce::String& t, const juce::File& p, const juce::String& w, juce::Component* parentComponent,
                              const juce::String& n, float scale)
    : title (t), proposed (p), wildcard (w), parent (parentComponent), noun (n), messageScale (scale),
      alive (std::make_shared<OrvSaveDialog*> (this))
{
}

OrvSaveDialog::~OrvSaveDialog()
{
    *alive = nullptr;
    // alive is already null at this point, so the modal callback that exitModalState may fire does
    // nothing. The box holds a reference to the browser, so it is destroyed before the browser.
    message.reset();
    if (browser != nullptr)
        browser->removeListener (this);
    if (box != nullptr)
        box->exitModalState (0);
    box.reset();
    browser.reset();
    desktopChooser.reset();
}

// The callback is stored before either dialog starts, because both completion paths read it from
// this object.
void OrvSaveDialog::launch (std::function<void (const juce::File&, Finish)> chosen)
{
    onChosen = std::move (chosen);
    if (juce::FileChooser::isPlatformDialogAvailable())
        launchDesktopDialog();
    else
        launchFrameworkDialog();
}

void OrvSaveDialog::launchDesktopDialog()
{
    desktopChooser = std::make_unique<juce::FileChooser> (title, proposed, wildcard, true, false, parent);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    // The chooser is a member and stays alive while it is open; the weak copy makes a result that
    // arrives after destruction do nothing.
    desktopChooser->launchAsync (flags, [weak = std::weak_ptr<OrvSaveDialog*> (alive)] (const juce::FileChooser& chooser)
                                 {
                                     auto self = weak.lock();
                                     if (self == nullptr || *self == nullptr)
                                         return;
                                     auto& dialog = **self;
                                     const auto result = chooser.getResult();
                                     // An empty result is a cancel, and a cancel calls nothing.
                                     if (result == juce::File())
                                         return;
                                     // The desktop's dialog reads names as names; the name rule still holds.
                                     const auto target = orv::fileForTypedName (result.getParentDirectory(), result.getFileName(), dialog.noun);
                                     // The desktop dialog has already closed, so a refusal is
                                     // shown over the parent. With no parent the refusal is
                                     // dropped and nothing is chosen.
                                     if (target.refusal.isNotEmpty())
                                     {
                                         if (dialog.parent != nullptr)
                                             dialog.tell (*dialog.parent, target.refusal, dialog.messageScale);
                                         return;
                                     }
                                     if (dialog.onChosen != nullptr)
                                         dialog.onChosen (target.file, dialog.makeFinish());
                                 });
}

void OrvSaveDialog::launchFrameworkDialog()
{
    // As the framework's chooser builds its own dialog, but with the name field read here.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    // The filter is a member because the browser keeps only a raw pointer to it. It is declared
    // before the browser, so it outlives the browser.
    filter = std::make_unique<juce::WildcardFileFilter> (wildcard, juce::String(), juce::String());
    browser = std::make_unique<juce::FileBrowserComponent> (flags, proposed, filter.get(), nullptr);
    // The box's own overwrite warning is off (false), because the caller asks about replacing.
    box = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), *browser, false,
                                                        browser->findColour (juce::AlertWindow::backgroundColourId), parent);

    // The first text editor inside the browser is taken as the name field.
    nameField = findChild<juce::TextEditor> (*browser, [] (juce::TextEditor&) { return true; });
    const auto verb = browser->getActionVerb();
    // The Save button is found by its text matching the browser's action verb.
    saveButton = findChild<juce::Button> (*box, [&verb] (juce::Button& b) { return b.getButtonText() == verb; });
    jassert (nameField != nullptr && saveButton != nullptr);
    // Both handlers replace the framework's own, so Return and Save never reach the framework's
    // reading of the field as a path.
    if (nameField != nullptr)
        nameField->onReturnKey = [this] { returnInNameField(); };
    if (saveButton != nullptr)
        saveButton->onClick = [this] { pressSave(); };
    browser->addListener (this);
    // Called once here to set Save's state for the proposed name before the user types anything.
    selectionChanged();

    // Centring comes first; the constraint then pulls the box back inside a parent that is smaller
    // than the box.
    box->centreWithDefaultSize (nullptr);
    // Inside a panel smaller than the dialog (the colour dialog), all of it stays in view.
    if (parent != nullptr)
        box->setBounds (box->getBounds().constrainedWithin (parent->getLocalBounds()));
    // deleteWhenDismissed is false because the box is owned by a unique_ptr. The callback only
    // hides the box, whatever the result.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([weak = std::weak_ptr<OrvSaveDialog*> (alive)] (int result)
                                                               {
                                                                   auto self = weak.lock();
                                                                   if (self == nullptr || *self == nullptr)
                                                                       return;
                                                                   auto& dialog = **self;
                                                                   if (dialog.box != nullptr)
                                                                       dialog.box->setVisible (false);
                                                               }),
                          false);
}

void OrvSaveDialog::selectionChanged()
{
    // After the framework's own check, which reads the field as a path ("~" is the home folder to
    // it, so a name "~" could not be saved): Save is there for every text that does not name a
    // folder, read by the one rule that Save then goes by.
    if (saveButton == nullptr || nameField == nullptr || browser == nullptr)
        return;
    const auto text = nameField->getText();
    // For example, "Pad" enables Save when the shown folder has no sub-folder named Pad, while "
    // " or the name of an existing sub-folder disables it.
    saveButton->setEnabled (text.trim().isNotEmpty() && orv::fileForTypedName (browser->getRoot(), text, noun).folder == juce::File());
}

void OrvSaveDialog::returnInNameField()
{
    if (nameField == nullptr || browser == nullptr)
        return;
    // A folder typed and entered opens that folder, as in the framework's dialog; anything else saves.
    if (const auto folder = orv::fileForTypedName (browser->getRoot(), nameField->getText(), noun).folder; folder != juce::File())
    {
        // The field is cleared after the folder opens, so the folder's name is not then taken as a
        // file name. selectionChanged then finds empty text and disables Save.
        browser->setRoot (folder);
        nameField->clear();
        selectionChanged();
        return;
    }
    pressSave();
}

void OrvSaveDialog::pressSave()
{
    if (nameField == nullptr || browser == nullptr || box == nullptr)
        return;
    const auto target = orv::fileForTypedName (browser->getRoot(), nameField->getText(), noun);
    if (target.refusal.isNotEmpty())
    {
        // A refused name is shown over the box at the in-dialog scale, and the box stays modal for
        // another try.
        tell (*box, target.refusal, kMessageInDialogScale);
        return;
    }
    // Open until the caller says how the save went: a question it asks comes over the dialog.
    if (onChosen != nullptr)
        onChosen (target.file, makeFinish());
}

// Each call returns a new callback with its own weak copy, so a Finish called after this object is
// gone does nothing.
OrvSaveDialog::Finish OrvSaveDialog::makeFinish()
{
    return [weak = std::weak_ptr<OrvSaveDialog*> (alive)] (bool saved, const juce::String& failure)
    {
        auto self = weak.lock();
        if (self == nullptr || *self == nullptr)
            return;
        auto& dialog = **self;
        // Passing false counts the box as modal even while a replace question the caller opened
        // sits above it. A save then closes the box, a failure text is shown inside it, and an
        // empty failure leaves it open.
        if (dialog.box != nullptr && dialog.box->isCurrentlyModal (false))
        {
            if (saved)
                dialog.box->exitModalState (1);
            else if (failure.isNotEmpty())
                dialog.tell (*dialog.box, failure, kMessageInDialogScale);
            return;
        }
        // This branch is reached with the desktop dialog, or when the box has already closed, so a
        // failure is shown over the parent.
        if (! saved && failure.isNotEmpty() && dialog.parent != nullptr)
            dialog.tell (*dialog.parent, failure, dialog.messageScale);
    };
}

void OrvSaveDialog::tell (juce::Component& owner, const juce::String& text, float scale)
{
    // The message member keeps the last message shown.
    OrvDialogComponent::showMessage (message, owner, text, scale);
}
