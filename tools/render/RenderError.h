#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

// Every way a render can fail ends in one of these, caught in main, so each failure prints one clear
// line and the process exits non-zero.
class RenderError : public std::runtime_error
{
public:
    static constexpr int failureExitCode = 1;
    static constexpr int usageExitCode = 2;

    explicit RenderError (const juce::String& message, int exitCodeToUse = failureExitCode)
        : std::runtime_error (message.toStdString()), exitCode (exitCodeToUse)
    {
    }

    static RenderError usage (const juce::String& message) { return RenderError (message, usageExitCode); }

    const int exitCode;
};
