#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

// How often each thread of this process has gone to sleep so far: its voluntary context switches,
// so its wake-ups. Counted by the kernel, not from a clock: a busy machine only makes them fewer.
inline std::map<int, long long> sleepsPerThread()
{
    std::map<int, long long> result;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            const int tid = std::atoi (entry->d_name);
            std::ifstream status ("/proc/self/task/" + std::string (entry->d_name) + "/status");
            for (std::string line; tid > 0 && std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    result[tid] = std::atoll (line.c_str() + line.find (':') + 1);
        }
        closedir (dir);
    }
    return result;
}

// The threads of this process by their ids.
inline std::set<int> threadIdsOfThisProcess()
{
    std::set<int> tids;
    for (const auto& entry : sleepsPerThread())
        tids.insert (entry.first);
    return tids;
}

// The sleeps, as above, of every thread but those in `leftOut`, the calling one and `exceptTid`,
// and how many threads that is. A test file that takes the threads of the process in a static
// initialiser leaves out the runtime's own (a sanitizer's, which wake on its own schedule).
struct ThreadSleeps
{
    long long sleeps = 0;
    int threads = 0;
};

inline ThreadSleeps sleepsOfThreadsBut (const std::set<int>& leftOut, long exceptTid = 0)
{
    const long self = (long) syscall (SYS_gettid);
    ThreadSleeps result;
    for (const auto& [tid, count] : sleepsPerThread())
        if (tid != self && tid != exceptTid && leftOut.count (tid) == 0)
        {
            result.sleeps += count;
            ++result.threads;
        }
    return result;
}

// The sum of the above over every thread but the calling one and `exceptTid` (0: none).
inline long long sleepsOfOtherThreads (long exceptTid = 0)
{
    const long self = (long) syscall (SYS_gettid);
    long long sum = 0;
    for (const auto& [tid, count] : sleepsPerThread())
        if (tid != self && tid != exceptTid)
            sum += count;
    return sum;
}
