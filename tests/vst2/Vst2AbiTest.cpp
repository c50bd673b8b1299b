#include "tests/vst2/Vst2TestHost.h"
#include "tests/support/DeclaredDocuments.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/StateChunk.h"
#include "tests/support/ThreadWakeUps.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::vector<std::vector<float>> noiseBlock (std::minstd_rand& random, float amplitude = 0.25f)
{
    std::uniform_real_distribution<float> sample (-amplitude, amplitude);
    std::vector<std::vector<float>> block (2, std::vector<float> (kBlock));
    for (auto& channel : block)
        for (auto& s : channel)
            s = sample (random);
    return block;
}

// Energy of the output's difference from the input, relative to the input's energy.
double differenceRatio (const std::vector<std::vector<float>>& in, const std::vector<std::vector<float>>& out)
{
    double difference = 0.0, input = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
        {
            const double d = (double) out[c][i] - in[c][i];
            difference += d * d;
            input += (double) in[c][i] * in[c][i];
        }
    return difference / input;
}

class Vst2Abi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resetCounts();
        host.timeInfo = nullptr;
    }

    void TearDown() override { host.timeInfo = nullptr; }

    Vst2TestHost& host = Vst2TestHost::get();
};
} // namespace

// A host that bypasses the plug-in hears its input unchanged; switched back, the reverb returns.
TEST_F (Vst2Abi, BypassPassesTheInputAndEndingItBringsTheReverbBack)
{
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    ASSERT_GE (plugin.effect->numInputs, 2);
    ASSERT_EQ (plugin.effect->numOutputs, 2);
    plugin.start (kRate, kBlock);

    char bypass[] = "bypass";
    EXPECT_EQ (plugin.dispatch (vst24::effect::canDo, 0, 0, bypass), 1);

    std::minstd_rand random (5);
    for (int b = 0; b < 4; ++b)
        plugin.process (noiseBlock (random));

    EXPECT_EQ (plugin.dispatch (vst24::effect::setBypass, 0, 1), 1);
    for (int b = 0; b < 8; ++b)
    {
        const auto in = noiseBlock (random);
        const auto out = plugin.process (in);
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (out[c], in[c]) << "block " << b << ", channel " << c;
    }

    plugin.dispatch (vst24::effect::setBypass, 0, 0);
    double largest = 0.0;
    for (int b = 0; b < 8; ++b)
    {
        const auto in = noiseBlock (random);
        largest = std::max (largest, differenceRatio (in, plugin.process (in)));
    }
    // The default preset mixes its reverb in at about -14 dB; anything above -40 dB is no bypass.
    EXPECT_GT (largest, 1.0e-4);
}

// The host's VstTimeInfo ends right where the interface says, at a page the process may not read:
// with every flag set, SMPTE included, the plug-in reads it without a fault.
TEST_F (Vst2Abi, TimeInfoOfEightyEightBytesIsReadUpToItsEndAndNoFurther)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    auto* pages = static_cast<char*> (mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (mprotect (pages + page, page, PROT_NONE), 0);

    auto* time = reinterpret_cast<vst24::TimeInfo*> (pages + page - sizeof (vst24::TimeInfo));
    std::memset (time, 0, sizeof (vst24::TimeInfo));
    time->sampleRate = kRate;
    time->tempo = 96.0;
    time->timeSigNumerator = 3;
    time->timeSigDenominator = 4;
    time->smpteFrameRate = vst24::kSmpte25fps;
    time->smpteOffset = 80 * 25; // one second, in 80ths of a frame
    time->flags = vst24::kTransportChanged | vst24::kTransportPlaying | vst24::kNanosValid | vst24::kPpqPosValid
                  | vst24::kTempoValid | vst24::kBarsValid | vst24::kTimeSigValid | vst24::kSmpteValid
                  | vst24::kClockValid;
    host.timeInfo = time;

    {
        Vst2Instance plugin;
        ASSERT_TRUE (plugin.isValid());
        plugin.start (kRate, kBlock);

        std::minstd_rand random (9);
        for (int b = 0; b < 8; ++b)
        {
            time->samplePos = (double) b * kBlock;
            time->ppqPos = time->samplePos / kRate * time->tempo / 60.0;
            for (const auto& channel : plugin.process (noiseBlock (random)))
                for (float s : channel)
                    ASSERT_TRUE (std::isfinite (s));
        }
        EXPECT_GE (host.timeRequests.load(), 8);
        host.timeInfo = nullptr;
    }

    munmap (pages, 2 * page);
}

// Opening a project hands the plug-in its chunk: every value comes back, and the host is told once
// that values changed rather than handed each one as if the user had moved it.
TEST_F (Vst2Abi, ChunkRestoreSendsNoAutomationNorGesturesAndRestoresEveryValue)
{
    Vst2Instance source;
    ASSERT_TRUE (source.isValid());
    source.start (kRate, kBlock);

    // Every parameter of the processor away from its default, and one EQ band in use.
    constexpr int processorParameters = 49;
    std::minstd_rand random (17);
    std::uniform_real_distribution<float> value (0.05f, 0.95f);
    for (int i = 0; i < processorParameters; ++i)
        source.setParameter (i, value (random));

    const auto indexOf = [&] (Vst2Instance& plugin, const char* wanted) {
        const auto index = plugin.parameterIndex (wanted);
        if (index >= 0)
            return index;
        ADD_FAILURE() << "no parameter " << wanted;
        return 0;
    };
    source.setParameter (indexOf (source, "Eq00Type"), 3.0f / 7.0f);
    source.setParameter (indexOf (source, "Eq00Gain"), 0.7f);
    source.setParameter (indexOf (source, "Eq00On"), 1.0f);

    const auto chunk = source.getChunk();
    ASSERT_FALSE (chunk.empty());

    Vst2Instance target;
    ASSERT_TRUE (target.isValid());
    target.start (kRate, kBlock);
    ASSERT_EQ (target.numParameters(), source.numParameters());

    host.resetCounts();
    target.setChunk (chunk);

    EXPECT_EQ (host.automates.load(), 0);
    EXPECT_EQ (host.beginEdits.load(), 0);
    EXPECT_EQ (host.endEdits.load(), 0);

    for (int i = 0; i < target.numParameters(); ++i)
        EXPECT_NEAR (target.getParameter (i), source.getParameter (i), 1.0e-5) << "parameter " << i;

    // The notice comes from the plug-in's message thread, a moment later.
    for (int wait = 0; wait < 1000 && host.displayUpdates.load() == 0; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_GE (host.displayUpdates.load(), 1);
    EXPECT_EQ (host.automates.load(), 0);
}

// What a host finds in the module's dynamic symbol table: the two standard VST2 entry points,
// VSTPluginMain and the older main, and nothing else to look up or to bind to.
TEST (Vst2Module, ExportsExactlyTheTwoStandardEntryPoints)
{
    std::unique_ptr<FILE, int (*) (FILE*)> nm (popen ("nm -D --defined-only '" ORV_VST2_PATH "'", "r"), pclose);
    ASSERT_NE (nm, nullptr);
    std::set<std::string> exported;
    char line[8192];
    while (std::fgets (line, sizeof (line), nm.get()) != nullptr)
    {
        std::istringstream fields (line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            exported.insert (name);
    }
    EXPECT_EQ (pclose (nm.release()), 0) << "nm -D could not read " << ORV_VST2_PATH;
    EXPECT_EQ (exported, (std::set<std::string> { "VSTPluginMain", "main" }));
}

// A host that hands the module's functions a null effect, with instances closed before (whose
// entries are free) and one open: nothing happens, and the open instance plays on.
TEST_F (Vst2Abi, ANullEffectChangesNothing)
{
    {
        Vst2Instance first, second;
        ASSERT_TRUE (first.isValid() && second.isValid());
        first.start (kRate, kBlock);
        second.start (kRate, kBlock);
    }
    Vst2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    plugin.start (kRate, kBlock);
    std::minstd_rand random (3);
    const auto input = noiseBlock (random);
    plugin.process (input);

    const auto dispatcher = plugin.effect->dispatcher;
    for (const int32_t opcode : { vst24::effect::setSampleRate, vst24::effect::setBlockSize, vst24::effect::mainsChanged,
                                  vst24::effect::processEvents, vst24::effect::getParamName, vst24::effect::close })
    {
        char text[256] {};
        EXPECT_EQ (dispatcher (nullptr, opcode, 0, opcode == vst24::effect::setBlockSize ? 64 : 1, text, 44100.0f), 0) << opcode;
    }
    plugin.effect->processReplacing (nullptr, nullptr, nullptr, kBlock);

    for (int b = 0; b < 8; ++b)
        EXPECT_GT (differenceRatio (input, plugin.process (input)), 1.0e-4) << "no reverb in block " << b;
}

// A host that looks the module up by the older name gets the same plug-in as through VSTPluginMain:
// the same dispatcher (the module's own, around JUCE's), the same description, a state either
// takes from the other, and sound.
TEST_F (Vst2Abi, MainGivesTheSamePluginAsVSTPluginMain)
{
    Vst2Instance throughMain ("main"), throughVstPluginMain ("VSTPluginMain");
    ASSERT_TRUE (throughMain.isValid());
    ASSERT_TRUE (throughVstPluginMain.isValid());

    EXPECT_EQ (throughMain.effect->dispatcher, throughVstPluginMain.effect->dispatcher);
    EXPECT_EQ (throughMain.effect->uniqueID, throughVstPluginMain.effect->uniqueID);
    EXPECT_EQ (throughMain.effect->numParams, throughVstPluginMain.effect->numParams);
    EXPECT_EQ (throughMain.effect->numInputs, throughVstPluginMain.effect->numInputs);
    EXPECT_EQ (throughMain.effect->numOutputs, throughVstPluginMain.effect->numOutputs);

    throughMain.start (kRate, kBlock);
    throughVstPluginMain.start (kRate, kBlock);
    const int size = throughMain.parameterIndex ("Size");
    ASSERT_GE (size, 0);
    throughMain.setParameter (size, 0.25f);
    throughVstPluginMain.setChunk (throughMain.getChunk());
    EXPECT_NEAR (throughVstPluginMain.getParameter (size), 0.25f, 1.0e-5);

    std::minstd_rand random (11);
    double largest = 0.0;
    for (int b = 0; b < 8; ++b)
    {
        const auto in = noiseBlock (random);
        largest = std::max (largest, differenceRatio (in, throughMain.process (in)));
    }
    EXPECT_GT (largest, 1.0e-4);
}

namespace
{
// The thread of this process that waits in poll(): the plug-in's message thread, which waits on its
// event loop's descriptors (0 when none is found within a bound).
int threadWaitingInPoll()
{
    constexpr long kPoll = 7, kPpoll = 271; // x86-64 system call numbers
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        if (auto* dir = opendir ("/proc/self/task"))
        {
            int found = 0;
            while (auto* entry = readdir (dir))
            {
                std::ifstream syscallFile ("/proc/self/task/" + std::string (entry->d_name) + "/syscall");
                long number = -1;
                if (std::atoi (entry->d_name) > 0 && (syscallFile >> number) && (number == kPoll || number == kPpoll))
                    found = std::atoi (entry->d_name);
            }
            closedir (dir);
            if (found != 0)
                return found;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return 0;
}
} // namespace

// Three instances switched on with no editor, as a session left alone. The plug-in's message thread
// wakes once for each tick its timers ask for (the processor's 20 ms tick and the wrapper's 4 Hz
// housekeeping rest while nothing needs them; the parameter trees' flushes slow to twice a second),
// plus whatever happens on the X display, which other programs share; JUCE's timer thread and any
// other thread of the plug-in sleep. Counted from the kernel's switch counts, not from a clock: a busy machine only
// makes the counts smaller. A message thread that looked for work every 1 ms woke about 800 times a
// second; a timer thread that posted every tick and waited for its return, about 250.
TEST_F (Vst2Abi, ThreeInstancesLeftAloneWakeForTheirTimersNotEveryMillisecond)
{
    Vst2Instance first, second, third;
    for (auto* plugin : { &first, &second, &third })
    {
        ASSERT_TRUE (plugin->isValid());
        plugin->start (kRate, kBlock);
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const int messageThread = threadWaitingInPoll();
    ASSERT_NE (messageThread, 0) << "no thread of the plug-in waits in poll()";
    const auto before = sleepsPerThread();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (3));
    const auto after = sleepsPerThread();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    const int self = (int) syscall (SYS_gettid);
    double messageThreadPerSecond = 0.0, othersPerSecond = 0.0;
    for (const auto& [tid, count] : after)
    {
        const double perSecond = (double) (count - (before.count (tid) != 0 ? before.at (tid) : 0)) / seconds;
        if (tid == messageThread)
            messageThreadPerSecond = perSecond;
        else if (tid != self)
            othersPerSecond += perSecond;
    }

    EXPECT_LT (messageThreadPerSecond, 450.0);
    EXPECT_LT (othersPerSecond, 20.0);
}

// A project's bank whose document declares a document type (the first: defaults of an attribute
// list over a thousand empty elements, the shape that held a host's thread for seconds at a larger
// size), and one larger than a preset file may be: each is refused as any chunk that is not a
// state, and the host plays on. A bank of exactly the limit still loads.
TEST_F (Vst2Abi, ABankDeclaringADocumentTypeOrLargerThanAPresetIsRefused)
{
    Vst2Instance plugin, fresh;
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (fresh.isValid());
    plugin.start (kRate, kBlock);
    const int size = plugin.parameterIndex ("Size");
    ASSERT_GE (size, 0);

    const std::string state = "<orv version=\"3\"><program size=\"0.25\"/></orv>";
    const auto paddedTo = [&] (size_t textBytes) { return state + "<!--" + std::string (textBytes - state.size() - 7, 'x') + "-->"; };
    const size_t limit = 4 * 1024 * 1024;

    struct Case
    {
        std::string name;
        std::string text;
        bool loads;
    };
    std::vector<Case> cases;
    for (const auto& shape : declareddocuments::shapes())
        cases.push_back ({ shape.name, declareddocuments::document (shape, state), false });
    cases.push_back ({ "one byte past the limit", paddedTo (limit + 1), false });
    cases.push_back ({ "a megabyte past the limit", paddedTo (limit + (1 << 20)), false });
    cases.push_back ({ "at the limit", paddedTo (limit), true });

    std::minstd_rand random (5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plugin.setParameter (size, 0.9f);
        plugin.setChunk (orvtest::stateChunkOf (c.text));
        EXPECT_NEAR (plugin.getParameter (size), c.loads ? 0.25f : fresh.getParameter (size), 1.0e-6);

        for (int b = 0; b < 4; ++b)
            for (const auto& channel : plugin.process (noiseBlock (random)))
                for (const float s : channel)
                    ASSERT_TRUE (std::isfinite (s));
    }
}

// A project whose chunk holds a document nested far beyond any of ours, in each way an earlier
// bound was talked around: handed over as a bank, as a host restores a project, it is refused like
// any chunk that is not a state, and the host goes on playing. Before, the first shapes took the
// host down and the one with instructions held it for minutes.
TEST_F (Vst2Abi, ABankNestedTooDeeplyIsRefusedAndTheHostPlaysOn)
{
    Vst2Instance plugin, fresh;
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (fresh.isValid());
    plugin.start (kRate, kBlock);
    const int size = plugin.parameterIndex ("Size");
    ASSERT_GE (size, 0);

    std::minstd_rand random (5);
    for (const auto& shape : deepdocuments::shapes())
    {
        SCOPED_TRACE (shape.name);
        plugin.setParameter (size, 0.9f);
        plugin.setChunk (orvtest::stateChunkOf (deepdocuments::document (shape)));
        EXPECT_NEAR (plugin.getParameter (size), fresh.getParameter (size), 1.0e-6);

        for (int b = 0; b < 4; ++b)
            for (const auto& channel : plugin.process (noiseBlock (random)))
                for (const float s : channel)
                    ASSERT_TRUE (std::isfinite (s));
    }
}
