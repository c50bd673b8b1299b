#pragma once

#include "browser/OrvDialogComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/*  The editor's save dialog (presets, colour themes, delay-network settings).

    The framework's own chooser reads what is typed into its "file:" field as a path: "~Pad"
    becomes the home of a user "Pad", or a path relative to the host's working directory, so a
    preset could land in "/" and that folder be remembered for the next save. This dialog shows the
    same chooser but reads the field itself (orv::fileForTypedName): a typed text is a file name in
    the folder the dialog shows, "~" and all; only "/..." and "~/..." keep meaning a path. A name
    the one name rule refuses, or a folder that is not there, is explained inside the dialog, which
    stays open for another try. Where the desktop offers a dialog of its own (zenity, kdialog),
    that one is used: it hands back a full path, whose name the same rule checks.

    Nothing here asks before replacing a file: the caller asks about the file it will really write
    (with its extension), once. The framework's dialog stays open until the caller says how the
    save went: a file that could not be written is explained inside it, and the user can try
    another name or folder; a replace question answered with Cancel leaves it open as well. The
    desktop's dialog is gone by then, so what went wrong is told over the parent.
*/
class OrvSaveDialog : private juce::FileBrowserListener
{
public:
    // noun: what is named, for the messages ("preset", "file"). messageScale: the size of a
    // message shown over the parent (1 at the editor's design size).
    OrvSaveDialog (const juce::String& title, const juce::File& proposed, const juce::String& wildcard, juce::Component* parent,
                   const juce::String& noun, float messageScale = 1.0f);
    ~OrvSaveDialog() override;

    // How a save of the chosen file went, told by the caller once it is over (also after a
    // question it asked): saved (the dialog closes), or not saved, with why when it failed (an
    // empty text: the user changed their mind, as with Cancel to a replace question).
    using Finish = std::function<void (bool saved, const juce::String& failure)>;

    // Opens the dialog. `chosen` gets the file the user chose, on the message thread, and the
    // Finish to call; a cancelled dialog calls nothing.
    void launch (std::function<void (const juce::File& chosen, Finish finish)> chosen);

    // The framework's dialog while it is up (null with the desktop's dialog), its name field and
    // its Save button, and the last message about a refused name.
    juce::FileChooserDialogBox* getDialogBox() const noexcept { return box.get(); }
    juce::TextEditor* getNameField() const noexcept { return nameField; }
    juce::Button* getSaveButton() const noexcept { return saveButton; }
    const OrvDialogComponent* getMessage() const noexcept { return message.get(); }

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override { selectionChanged(); }

    void launchFrameworkDialog();
    void launchDesktopDialog();
    void pressSave();
    void returnInNameField();
    void tell (juce::Component& owner, const juce::String& text, float scale);
    Finish makeFinish();

    const juce::String title;
    const juce::File proposed;
    const juce::String wildcard;
    juce::Component* const parent;
    const juce::String noun;
    const float messageScale;
    std::function<void (const juce::File&, Finish)> onChosen;

    std::unique_ptr<juce::FileChooser> desktopChooser;
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
    juce::TextEditor* nameField = nullptr;
    juce::Button* saveButton = nullptr;
    std::unique_ptr<OrvDialogComponent> message;
    // Callbacks of dialogs still open hold a weak copy: they do nothing once this is gone.
    std::shared_ptr<OrvSaveDialog*> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvSaveDialog)
};
