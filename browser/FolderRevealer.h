#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

#include <sys/types.h>

/*  Shows a folder in the desktop's file browser. The desktop's opener runs as a process of its
    own and nothing waits for it; it is watched for a few seconds, so that when no file browser
    can be started (no opener installed, no desktop that answers) the user is told so and where
    the folder is, instead of a click that does nothing. Owned by what offers the action, so no
    watch outlives the editor.

    The opener is not a child of the host: a short-lived shell starts it in the background and
    ends at once, so the opener belongs to the system's reaper from then on, however long it runs
    (some openers stay for as long as the file browser they show). The shell is the only child,
    and it is collected as soon as it has ended; the opener's exit code comes back through a pipe
    while it is watched. So no process of ours is left unreaped in the host, and no thread runs
    to wait for one.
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
    int watchMs = kWatchMs;

private:
    void timerCallback() override;
    void fail (const juce::String& reason);
    bool startOpener (const juce::File& program);
    void collectShell (bool wait);
    void endWatch();

    pid_t shell = -1;  // the starting shell, until collected
    int exitCodePipe = -1;
    juce::String exitCodeText;
    juce::File folder;
    juce::String openerName;
    juce::uint32 watchEnd = 0;
};
