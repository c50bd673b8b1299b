#pragma once

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

/*  A host with little memory to spare: the process may map only `bytes` more than it has mapped
    now (RLIMIT_AS). An allocation of gigabytes then fails at once, as it does in a host that has
    used up its memory, instead of succeeding on paper (Linux overcommits) or paging the whole
    machine. The limit holds for every thread of the process, so the scope is kept to the call
    under test; it is put back at the end of the scope.
*/
class ScopedAddressSpaceRoom
{
public:
    explicit ScopedAddressSpaceRoom (rlim_t bytes)
    {
        const auto mapped = mappedBytes();
        if (mapped > 0 && ::getrlimit (RLIMIT_AS, &previousLimit) == 0)
        {
            auto limit = previousLimit;
            limit.rlim_cur = mapped + bytes;
            if (limit.rlim_max == RLIM_INFINITY || limit.rlim_cur <= limit.rlim_max)
                limited = ::setrlimit (RLIMIT_AS, &limit) == 0;
        }
    }

    ~ScopedAddressSpaceRoom()
    {
        if (limited)
            ::setrlimit (RLIMIT_AS, &previousLimit);
    }

    // False where the system would not take the limit.
    bool took() const { return limited; }

    ScopedAddressSpaceRoom (const ScopedAddressSpaceRoom&) = delete;
    ScopedAddressSpaceRoom& operator= (const ScopedAddressSpaceRoom&) = delete;

private:
    static rlim_t mappedBytes()
    {
        unsigned long pages = 0;
        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }
        return (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE);
    }

    struct rlimit previousLimit {};
    bool limited = false;
};
