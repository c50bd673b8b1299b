/*
 * Turns a save dialog's choice into the file that is actually written. withExtension appends the
 * extension when the chosen name lacks it. saveWithExtension writes at once when nothing exists at
 * that target. Otherwise it hands the target to a ReplaceQuestion, and the asynchronous answer
 * decides whether the write runs. makeReplaceQuestionBox supplies that question as an OK/Cancel
 * alert. done reports every outcome except an empty choice.
 */
#include "editor/OrvSaveTarget.h"

#include "core/PresetFileAccess.h"

namespace orv
{
ReplaceQuestion makeReplaceQuestionBox (juce::Component* associatedComponent)
{
    // The SafePointer notices if the component is deleted while the closure is kept. A box that
    // had an owner and has lost it shows nothing and never calls answer, so that save never
    // reports.
    juce::Component::SafePointer<juce::Component> owner (associatedComponent);
    const bool hadOwner = associatedComponent != nullptr;
    return [owner, hadOwner] (const juce::File& existing, std::function<void (bool)> answer)
    {
        if (hadOwner && owner == nullptr)
            return;
        auto options = juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::WarningIcon, "File exists",
                                                                     "\"" + existing.getFileName() + "\" already exists. Replace it?",
                                                                     "OK", "Cancel", owner.getComponent());
        // In this two-button box a result of 1 is OK; any other result answers false.
        juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
    };
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.hasFileExtension (extension))
        return chosen;
    // For example, "Hall" with extension "xml" becomes "Hall.xml" in the same folder. childFileOf
    // can give an empty file, which is handled below.
    return childFileOf (chosen.getParentDirectory(), chosen.getFileName() + "." + extension);
}

void saveWithExtension (const juce::File& chosen, const juce::String& extension, const ReplaceQuestion& ask,
                        std::function<juce::Result (const juce::File&)> write, SaveDone done)
{
    if (chosen == juce::File())
        return;
    const auto target = withExtension (chosen, extension);
    if (target == juce::File())
    {
        // An appended name that yields no file is reported against the chosen file as not saved,
        // with no reason.
        if (done != nullptr)
            done (chosen, false, {});
        return;
    }
    // The write is wrapped so it can run now or later, from the answer. It captures its own copies
    // because the question may answer after this call returns.
    auto run = [target, write = std::move (write), done]
    {
        const auto result = write (target);
        if (done != nullptr)
            done (target, result.wasOk(), result.wasOk() ? juce::String() : result.getErrorMessage());
    };
    if (! target.exists())
    {
        run();
        return;
    }
    // Without a question an existing file is never overwritten. It is reported as not saved, with
    // no reason.
    if (! ask)
    {
        if (done != nullptr)
            done (target, false, {});
        return;
    }
    ask (target, [run = std::move (run), done, target] (bool replace)
         {
             if (replace)
                 run();
             else if (done != nullptr)
                 done (target, false, {});
         });
}
} // namespace orv
