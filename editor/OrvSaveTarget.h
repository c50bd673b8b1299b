#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  Where a save dialog's answer really goes: the chosen name with the extension appended when it
    lacks it. That file, the one really written, is asked about before it is replaced (the dialog
    itself asks nothing), and a write that fails is told with the reason the write gave.
*/
namespace orv
{
// Asks whether an existing file may be replaced; answers true for OK, on the message thread.
using ReplaceQuestion = std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)>;

// An asynchronous OK / Cancel box naming the file.
ReplaceQuestion makeReplaceQuestionBox (juce::Component* associatedComponent);

// The chosen file with the extension (given without the dot) appended when it lacks it.
juce::File withExtension (const juce::File& chosen, const juce::String& extension);

// How a save ended: written; not written, with why (the write's reason); or not written because
// the replace question was answered with Cancel (why empty).
using SaveDone = std::function<void (const juce::File& target, bool saved, const juce::String& why)>;

// Runs write (target) for the chosen file: at once when nothing exists at the target, else only
// after the question is answered with OK; then done says how it went. An empty choice (a
// cancelled dialog) does nothing.
void saveWithExtension (const juce::File& chosen, const juce::String& extension, const ReplaceQuestion& ask,
                        std::function<juce::Result (const juce::File& target)> write, SaveDone done = {});
} // namespace orv
