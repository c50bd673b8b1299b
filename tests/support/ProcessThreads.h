#pragma once

// The threads of this process, as the kernel lists them: what a test counts to see that a plug-in
// left none of its own behind.

#include <filesystem>

inline int threadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}
