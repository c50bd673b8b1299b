#include "editor/OrvSaveTarget.h"

#include "core/PresetFileAccess.h"

namespace orv
{
ReplaceQuestion makeReplaceQuestionBox (juce::Component* associatedComponent)
{
    juce::Component::SafePointer<juce::Component> owner (associatedComponent);
    const bool hadOwner = associatedComponent != nullptr;
    return [owner, hadOwner] (const juce::File& existing, std::function<void (bool)> answer)
    {
        if (hadOwner && owner == nullptr)
            return;
        auto options = juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::WarningIcon, "File exists",
                                                                     "\"" + existing.getFileName() + "\" already exists. Replace it?",
                                                                     "OK", "Cancel", owner.getComponent());
        juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
    };
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.hasFileExtension (extension))
        return chosen;
    return childFileOf (chosen.getParentDirectory(), chosen.getFileName() + "." + extension);
}

void saveWithExtension (const juce::File& chosen, const juce::String& extension, const ReplaceQuestion& ask,
                        std::function<void (const juce::File&)> write)
{
    if (chosen == juce::File())
        return;
    const auto target = withExtension (chosen, extension);
    if (target == juce::File())
        return;
    if (target == chosen || ! target.exists() || ! ask)
    {
        if (target == chosen || ! target.exists())
            write (target);
        return;
    }
    ask (target, [target, write = std::move (write)] (bool replace)
         {
             if (replace)
                 write (target);
         });
}
} // namespace orv
