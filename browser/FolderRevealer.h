#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/*  Shows a folder in the desktop's file browser. The desktop's opener runs as a process of its
    own and nothing waits for it; it is watched for a few seconds, so that when no file browser
    can be started (no opener installed, no desktop that answers) the user is told so and where
    the folder is, instead of a click that does nothing. Owned by what offers the action, so no
    watch outlives the editor.
*/
class FolderRevealer : private juce::Timer
{
public:
    ~FolderRevealer() override;

    void reveal (const juce::File& folder);
    // True while a started opener is still watched.
    bool isWatching() const noexcept { return isTimerRunning(); }

    // Told, on the message thread, why nothing could show the folder.
    std::function<void (const juce::String& why)> onFailure;
    // The desktop's opener, looked up on the PATH unless it is a full path.
    juce::String opener { "xdg-open" };

    // How long an opener that is still running is watched; one that runs this long has opened.
    static constexpr int kWatchMs = 10000;
    static constexpr int kPollMs = 50;

private:
    void timerCallback() override;
    void fail (const juce::String& reason);

    std::unique_ptr<juce::ChildProcess> process;
    juce::File folder;
    juce::String openerName;
    juce::uint32 watchEnd = 0;
};
