#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  Where a save dialog's answer really goes. The dialogs warn about an existing file only for the
    name as typed, so a name typed without the extension would silently replace "<name>.<ext>";
    the extension is appended here and that file is asked about before it is replaced.
*/
namespace orv
{
// Asks whether an existing file may be replaced; answers true for OK, on the message thread.
using ReplaceQuestion = std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)>;

// An asynchronous OK / Cancel box naming the file.
ReplaceQuestion makeReplaceQuestionBox (juce::Component* associatedComponent);

// The chosen file with the extension (given without the dot) appended when it lacks it.
juce::File withExtension (const juce::File& chosen, const juce::String& extension);

// Runs write (target) for the chosen file: at once when the dialog already warned about that very
// file or it does not exist, else only after the question is answered with OK. An empty choice
// (a cancelled dialog) does nothing.
void saveWithExtension (const juce::File& chosen, const juce::String& extension, const ReplaceQuestion& ask,
                        std::function<void (const juce::File& target)> write);
} // namespace orv
