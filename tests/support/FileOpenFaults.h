#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

/*  Opens that really fail, for a file that stands there: for want of permission, or of a free
    descriptor. Each is put back at the end of the scope.
*/

/*  While it lives, this thread is held to files' permission bits as any user is. The tests run as
    root, whose capabilities to pass them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the thread's
    effective set meanwhile; they stay permitted, so they come back. Capabilities belong to a
    thread: other threads keep theirs. Without root there is nothing to take away.
*/
class ScopedFilePermissionsHeld
{
public:
    ScopedFilePermissionsHeld()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct held[2] { saved[0], saved[1] };
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = ::syscall (SYS_capset, &header, held) == 0;
    }

    ~ScopedFilePermissionsHeld() { lift(); }

    void lift()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);
        dropped = false;
    }

    ScopedFilePermissionsHeld (const ScopedFilePermissionsHeld&) = delete;
    ScopedFilePermissionsHeld& operator= (const ScopedFilePermissionsHeld&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};

/*  While it lives, this process has no descriptor left to open anything with (RLIMIT_NOFILE at
    the lowest free one): every open fails with EMFILE, as in a host that has used them up. The
    limit holds for every thread, so the scope is kept to the call under test.
*/
class ScopedNoFreeDescriptor
{
public:
    ScopedNoFreeDescriptor()
    {
        const int lowestFree = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0 || ::getrlimit (RLIMIT_NOFILE, &previousLimit) != 0)
            return;
        ::close (lowestFree);
        auto limit = previousLimit;
        limit.rlim_cur = (rlim_t) lowestFree;
        limited = ::setrlimit (RLIMIT_NOFILE, &limit) == 0;
    }

    ~ScopedNoFreeDescriptor() { lift(); }

    void lift()
    {
        if (limited)
            ::setrlimit (RLIMIT_NOFILE, &previousLimit);
        limited = false;
    }

    ScopedNoFreeDescriptor (const ScopedNoFreeDescriptor&) = delete;
    ScopedNoFreeDescriptor& operator= (const ScopedNoFreeDescriptor&) = delete;

private:
    struct rlimit previousLimit {};
    bool limited = false;
};
