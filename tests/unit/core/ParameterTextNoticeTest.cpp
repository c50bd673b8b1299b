#include "ProcessorTestHelpers.h"
#include "core/OrvCore.h"
#include "support/MessagePump.h"
#include "support/ParameterInfoNotices.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

// When "Delay Sync" flips on a host's audio thread, the message loop is woken to tell the host
// that Delay's texts changed. A host serves the descriptors JUCE's loop watches (a VST3 host
// registers every one with its run loop, a CLAP host with its own), and an instance may go at any
// turn of that loop.

namespace
{
// The switch flipped by a host's automation, on a thread of the host's own.
void flipOnAnotherThread (OrvCore& core, bool on)
{
    std::thread audioThread ([&core, on]
                             {
                                 auto* sync = core.getParams().getParameter (core.getParams().delaySyncId);
                                 sync->setValueNotifyingHost (on ? 1.0f : 0.0f);
                             });
    audioThread.join();
}

// A descriptor of the test's own in JUCE's loop, made before the instances: it is served before
// theirs in a turn of the loop that finds both ready.
class EarlierDescriptor
{
public:
    explicit EarlierDescriptor (std::function<void()> whenServed) : served (std::move (whenServed))
    {
        fd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int)
                                                  {
                                                      eventfd_t count = 0;
                                                      ::eventfd_read (fd, &count);
                                                      if (served)
                                                          std::exchange (served, nullptr)();
                                                  });
    }

    ~EarlierDescriptor()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        ::close (fd);
    }

    void makeReady() { ::eventfd_write (fd, 1); }

private:
    int fd = -1;
    std::function<void()> served;
};
} // namespace

// Hundreds of instances in a session: each would add a descriptor to the process (of the 1024 a
// process may often open) and to every watch of a host, which a VST3 host's run loop registers
// anew each time one is added. The instances share one.
TEST (ParameterTextNotice, InstancesAddNoDescriptorOfTheirOwnToTheLoop)
{
    orv::test::DeterministicSeeds seeds;
    std::vector<std::unique_ptr<OrvCore>> instances;
    instances.push_back (std::make_unique<OrvCore>());
    const auto watched = juce::LinuxEventLoopInternal::getRegisteredFds().size();

    for (int i = 0; i < 12; ++i)
        instances.push_back (std::make_unique<OrvCore>());

    EXPECT_EQ (juce::LinuxEventLoopInternal::getRegisteredFds().size(), watched);
}

// A host closes an instance in the same turn of its loop that serves the instance's wake-up (JUCE's
// VST2 wrapper closes under the message manager's lock, which is taken in such a turn): the wake
// reaches nothing of the instance that went, and the ones still there hear theirs.
TEST (ParameterTextNotice, AnInstanceThatGoesWhileItsWakeIsServedIsNotReached)
{
    orv::test::DeterministicSeeds seeds;
    std::unique_ptr<OrvCore> goes;
    EarlierDescriptor closesTheInstance ([&goes] { goes.reset(); });
    goes = std::make_unique<OrvCore>();
    auto stays = std::make_unique<OrvCore>();
    ParameterInfoNotices toldGoes, toldStays;
    goes->addListener (&toldGoes);
    stays->addListener (&toldStays);
    pumpMessages (100);

    flipOnAnotherThread (*goes, true);
    closesTheInstance.makeReady();
    pumpMessages (100);
    EXPECT_EQ (goes, nullptr);

    flipOnAnotherThread (*stays, true);
    EXPECT_TRUE (pumpUntil ([&] { return toldStays.count.load() == 1; }, 5000));
    stays->removeListener (&toldStays);
}

// The last instance goes in that turn: the wake-up it leaves reaches nothing, and an instance made
// afterwards is told of its own flips.
TEST (ParameterTextNotice, TheLastInstanceGoingWhileItsWakeIsServedLeavesTheNextOneTold)
{
    orv::test::DeterministicSeeds seeds;
    std::unique_ptr<OrvCore> goes;
    EarlierDescriptor closesTheInstance ([&goes] { goes.reset(); });
    goes = std::make_unique<OrvCore>();
    ParameterInfoNotices toldGoes;
    goes->addListener (&toldGoes);
    pumpMessages (100);

    flipOnAnotherThread (*goes, true);
    closesTheInstance.makeReady();
    pumpMessages (100);
    EXPECT_EQ (goes, nullptr);

    auto next = std::make_unique<OrvCore>();
    ParameterInfoNotices toldNext;
    next->addListener (&toldNext);
    flipOnAnotherThread (*next, true);
    EXPECT_TRUE (pumpUntil ([&] { return toldNext.count.load() == 1; }, 5000));
    next->removeListener (&toldNext);
}
