#include "browser/OrvSaveDialog.h"

#include "core/PresetFileAccess.h"

namespace
{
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

OrvSaveDialog::OrvSaveDialog (const juce::String& t, const juce::File& p, const juce::String& w, juce::Component* parentComponent,
                              const juce::String& n, float scale)
    : title (t), proposed (p), wildcard (w), parent (parentComponent), noun (n), messageScale (scale),
      alive (std::make_shared<OrvSaveDialog*> (this))
{
}

OrvSaveDialog::~OrvSaveDialog()
{
    *alive = nullptr;
    message.reset();
    if (browser != nullptr)
        browser->removeListener (this);
    if (box != nullptr)
        box->exitModalState (0);
    box.reset();
    browser.reset();
    desktopChooser.reset();
}

juce::File OrvSaveDialog::folderNamedBy (const juce::File& shownFolder, const juce::String& typed)
{
    const auto text = typed.trim();
    if (text.isEmpty())
        return {};
    juce::File folder;
    if (text.startsWithChar ('/') || text.startsWith ("~/"))
        folder = juce::File (text);
    else
    {
        folder = shownFolder;
        for (const auto& part : juce::StringArray::fromTokens (text, "/", ""))
            if (part.isNotEmpty() && folder != juce::File())
                folder = orv::childFileOf (folder, part);
    }
    return folder != juce::File() && folder.isDirectory() ? folder : juce::File();
}

void OrvSaveDialog::launch (std::function<void (const juce::File&)> chosen)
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
    desktopChooser->launchAsync (flags, [weak = std::weak_ptr<OrvSaveDialog*> (alive)] (const juce::FileChooser& chooser)
                                 {
                                     auto self = weak.lock();
                                     if (self == nullptr || *self == nullptr)
                                         return;
                                     auto& dialog = **self;
                                     const auto result = chooser.getResult();
                                     if (result == juce::File())
                                         return;
                                     // The desktop's dialog reads names as names; the name rule still holds.
                                     const auto target = orv::fileForTypedName (result.getParentDirectory(), result.getFileName(), dialog.noun);
                                     if (target.refusal.isNotEmpty())
                                     {
                                         if (dialog.parent != nullptr)
                                             dialog.tell (*dialog.parent, target.refusal, dialog.messageScale);
                                         return;
                                     }
                                     if (dialog.onChosen != nullptr)
                                         dialog.onChosen (target.file);
                                 });
}

void OrvSaveDialog::launchFrameworkDialog()
{
    // As the framework's chooser builds its own dialog, but with the name field read here.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    filter = std::make_unique<juce::WildcardFileFilter> (wildcard, juce::String(), juce::String());
    browser = std::make_unique<juce::FileBrowserComponent> (flags, proposed, filter.get(), nullptr);
    box = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), *browser, false,
                                                        browser->findColour (juce::AlertWindow::backgroundColourId), parent);

    nameField = findChild<juce::TextEditor> (*browser, [] (juce::TextEditor&) { return true; });
    const auto verb = browser->getActionVerb();
    saveButton = findChild<juce::Button> (*box, [&verb] (juce::Button& b) { return b.getButtonText() == verb; });
    jassert (nameField != nullptr && saveButton != nullptr);
    if (nameField != nullptr)
        nameField->onReturnKey = [this] { returnInNameField(); };
    if (saveButton != nullptr)
        saveButton->onClick = [this] { pressSave(); };
    browser->addListener (this);
    selectionChanged();

    box->centreWithDefaultSize (nullptr);
    // Inside a panel smaller than the dialog (the colour dialog), all of it stays in view.
    if (parent != nullptr)
        box->setBounds (box->getBounds().constrainedWithin (parent->getLocalBounds()));
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([weak = std::weak_ptr<OrvSaveDialog*> (alive)] (int result)
                                                               {
                                                                   auto self = weak.lock();
                                                                   if (self == nullptr || *self == nullptr)
                                                                       return;
                                                                   auto& dialog = **self;
                                                                   if (dialog.box != nullptr)
                                                                       dialog.box->setVisible (false);
                                                                   if (result != 0 && dialog.onChosen != nullptr)
                                                                       dialog.onChosen (dialog.chosenFile);
                                                               }),
                          false);
}

void OrvSaveDialog::selectionChanged()
{
    // After the framework's own check, which reads the field as a path ("~" is the home folder to
    // it, so a name "~" could not be saved): Save is there for every text that is not a folder.
    if (saveButton == nullptr || nameField == nullptr || browser == nullptr)
        return;
    const auto text = nameField->getText();
    saveButton->setEnabled (text.trim().isNotEmpty() && folderNamedBy (browser->getRoot(), text) == juce::File());
}

void OrvSaveDialog::returnInNameField()
{
    if (nameField == nullptr || browser == nullptr)
        return;
    // A folder typed and entered opens that folder, as in the framework's dialog; anything else saves.
    if (const auto folder = folderNamedBy (browser->getRoot(), nameField->getText()); folder != juce::File())
    {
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
        tell (*box, target.refusal, kMessageInDialogScale);
        return;
    }
    chosenFile = target.file;
    box->exitModalState (1);
}

void OrvSaveDialog::tell (juce::Component& owner, const juce::String& text, float scale)
{
    OrvDialogComponent::showMessage (message, owner, text, scale);
}
