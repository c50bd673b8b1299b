#include "browser/FolderRevealer.h"

#include <unistd.h>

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
} // namespace

FolderRevealer::~FolderRevealer()
{
    stopTimer();
    // A still running opener is left to run: it is showing the folder, or about to.
}

void FolderRevealer::reveal (const juce::File& folderToShow)
{
    stopTimer();
    process.reset();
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
    process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { program.getFullPathName(), folder.getFullPathName() }, 0))
    {
        process.reset();
        fail ("No file browser could be started (\"" + opener + "\" did not run).");
        return;
    }
    watchEnd = juce::Time::getMillisecondCounter() + (juce::uint32) kWatchMs;
    startTimer (kPollMs);
}

void FolderRevealer::timerCallback()
{
    if (process == nullptr)
    {
        stopTimer();
        return;
    }
    if (process->isRunning())
    {
        if (juce::Time::getMillisecondCounter() > watchEnd)
        {
            stopTimer();
            process.reset();
        }
        return;
    }
    stopTimer();
    const auto code = process->getExitCode();
    process.reset();
    if (code != 0)
        fail ("No file browser could be started (\"" + openerName + "\" ended with code " + juce::String (code) + ").");
}

void FolderRevealer::fail (const juce::String& reason)
{
    if (onFailure != nullptr)
        onFailure (reason + " The presets are in " + folder.getFullPathName() + ".");
}
