#pragma once

#include <csignal>
#include <sys/resource.h>

/*  A write that really fails, as on a full disk or over a quota: a limit on the size of the files
    this process writes (RLIMIT_FSIZE). A write past it writes what fits and then fails with
    EFBIG, as a write meets a disk that fills up; SIGXFSZ, which would end the process, is
    ignored meanwhile. Both are put back at the end of the scope. The limit holds for every
    thread of the process, so the scope is kept to the write under test.
*/
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ignoring = ::sigaction (SIGXFSZ, &ignore, &previousAction) == 0;
        if (ignoring && ::getrlimit (RLIMIT_FSIZE, &previousLimit) == 0)
        {
            auto limit = previousLimit;
            limit.rlim_cur = bytes;
            limited = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }
    }

    ~ScopedFileSizeLimit() { lift(); }

    void lift()
    {
        if (limited)
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        limited = false;
        if (ignoring)
            ::sigaction (SIGXFSZ, &previousAction, nullptr);
        ignoring = false;
    }

    // False where the system would not take the limit: a test then skips, saying so.
    bool took() const { return limited; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    struct sigaction previousAction {};
    struct rlimit previousLimit {};
    bool ignoring = false;
    bool limited = false;
};
