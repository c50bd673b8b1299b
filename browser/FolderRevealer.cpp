#include "browser/FolderRevealer.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
juce::File findOnPath (const juce::String& program)
{
    if (juce::File::isAbsolutePath (program))
        return juce::File (program);
    const auto* path = std::getenv ("PATH");
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "/usr/bin:/bin", ":", ""))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (program);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Run by the starting shell: the opener goes into a background subshell that reports its exit code
// on standard output (the pipe), and the shell itself ends at once, leaving that subshell to the
// system. The opener's own output goes nowhere, so only the subshell holds the pipe open.
constexpr const char* kStartScript = "(\"$1\" \"$2\" </dev/null >/dev/null 2>&1; echo \"$?\") &";
} // namespace

FolderRevealer::~FolderRevealer()
{
    stopTimer();
    // A still running opener is left to run: it is showing the folder, or about to.
    endWatch();
}

void FolderRevealer::reveal (const juce::File& folderToShow)
{
    stopTimer();
    endWatch();
    folder = folderToShow;
    openerName = opener;
    if (! folder.isDirectory())
    {
        if (onFailure != nullptr)
            onFailure ("The presets folder " + folder.getFullPathName() + " does not exist.");
        return;
    }

    const auto program = findOnPath (opener);
    if (program == juce::File())
    {
        fail ("No file browser could be started (\"" + opener + "\" is not installed).");
        return;
    }
    if (! startOpener (program))
    {
        fail ("No file browser could be started (\"" + opener + "\" did not run).");
        return;
    }
    watchEnd = juce::Time::getMillisecondCounter() + (juce::uint32) watchMs;
    startTimer (kPollMs);
}

bool FolderRevealer::startOpener (const juce::File& program)
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;

    // Nothing of the host's but the pipe reaches the shell and the opener: a file browser that
    // stays for hours must not keep the host's devices or sockets open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 1);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    const juce::String programPath = program.getFullPathName(), folderPath = folder.getFullPathName();
    char* const argv[] = { const_cast<char*> ("/bin/sh"), const_cast<char*> ("-c"), const_cast<char*> (kStartScript),
                           const_cast<char*> ("orv-reveal"), const_cast<char*> (programPath.toRawUTF8()),
                           const_cast<char*> (folderPath.toRawUTF8()), nullptr };
    pid_t started = -1;
    const int error = ::posix_spawn (&started, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (error != 0)
    {
        ::close (ends[0]);
        return false;
    }
    ::fcntl (ends[0], F_SETFL, ::fcntl (ends[0], F_GETFL) | O_NONBLOCK);
    shell = started;
    exitCodePipe = ends[0];
    exitCodeText.clear();
    return true;
}

void FolderRevealer::collectShell (bool wait)
{
    if (shell <= 0)
        return;
    int status = 0;
    pid_t result;
    do
        result = ::waitpid (shell, &status, wait ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    // Collected, or no longer ours to collect (a host that reaps every child itself).
    if (result != 0)
        shell = -1;
}

void FolderRevealer::endWatch()
{
    if (exitCodePipe >= 0)
    {
        ::close (exitCodePipe);
        exitCodePipe = -1;
    }
    // The shell ends as soon as it has started the opener in the background: this waits for no
    // opener, only for that.
    collectShell (true);
}

void FolderRevealer::timerCallback()
{
    collectShell (false);
    if (exitCodePipe < 0)
    {
        stopTimer();
        return;
    }

    char bytes[64];
    for (;;)
    {
        const auto n = ::read (exitCodePipe, bytes, sizeof (bytes));
        if (n > 0)
        {
            exitCodeText += juce::String (bytes, (size_t) n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Still running: watched until the end of the watch, then left to run.
            if (juce::Time::getMillisecondCounter() > watchEnd)
            {
                stopTimer();
                endWatch();
            }
            return;
        }
        break; // the subshell is gone: the opener has ended
    }

    stopTimer();
    endWatch();
    const auto text = exitCodeText.trim();
    if (text.isEmpty())
        fail ("No file browser could be started (\"" + openerName + "\" did not run).");
    else if (text.getIntValue() != 0)
        fail ("No file browser could be started (\"" + openerName + "\" ended with code " + text + ").");
}

void FolderRevealer::fail (const juce::String& reason)
{
    if (onFailure != nullptr)
        onFailure (reason + " The presets are in " + folder.getFullPathName() + ".");
}
