/*
 * Gives the tests a VST 2.4 host: it loads the plug-in module once, creates and drives instances
 * through the raw dispatcher, and answers every plug-in callback in one static function. That
 * callback counts what the plug-in reports into the process-wide host object, which lives for the
 * whole process. It tracks which thread is inside a block or a set-up with thread-local flags plus
 * shared atomic totals. It can also park one chosen question on its asking thread until the test
 * calls letGo. Vst2Instance::process sets and clears the per-thread block flags around
 * processReplacing, and the callback reads them.
 */
#include "tests/vst2/Vst2TestHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Thread-local so one thread's block or nested call never affects another thread's flags;
// callingBack stops the test's callBack from running again for questions asked from inside it.
thread_local bool insideBlock = false, callingBack = false;

// Whether this thread's block has begun to be processed, and how many threads' have.
thread_local bool processing = false;
std::atomic<int> blocksProcessing { 0 };

// Whether this thread is between the start of a preparation and its end, and how many threads are.
thread_local bool preparing = false;
std::atomic<int> threadsPreparing { 0 };

void preparationStarts()
{
    if (preparing)
        return;
    preparing = true;
    // fetch_add returns the count before this thread joined, so anything above zero means another
    // thread was already preparing; for example, thread A at 1 and then thread B's fetch_add
    // returns 1 and counts one overlap.
    if (threadsPreparing.fetch_add (1) > 0)
        ++Vst2TestHost::get().overlappingPreparations;
}

void preparationEnds()
{
    // The per-thread flag makes a second end on the same thread, or an end with no start (such as
    // the one after every block), leave the shared count unchanged.
    if (! preparing)
        return;
    preparing = false;
    --threadsPreparing;
}

// Opened once and kept: a JUCE plug-in runs a message thread of its own that outlives its instances.
vst24::EntryPoint entryPoint (const char* name)
{
    // The lambda runs only on the first call, and the handle is never closed, so later instances
    // reuse the same loaded module; a failed open is reported once and every lookup then returns
    // null.
    static void* const module = [] {
        void* opened = dlopen (ORV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr)
            std::fprintf (stderr, "cannot open %s: %s\n", ORV_VST2_PATH, dlerror());
        return opened;
    }();
    return module != nullptr ? reinterpret_cast<vst24::EntryPoint> (dlsym (module, name)) : nullptr;
}
} // namespace

Vst2TestHost& Vst2TestHost::get()
{
    static Vst2TestHost host;
    return host;
}

void Vst2TestHost::resetCounts()
{
    automates = 0;
    beginEdits = 0;
    endEdits = 0;
    displayUpdates = 0;
    timeRequests = 0;
    updatesFromAnInstanceBeingDestroyed = 0;
    switchOns = 0;
    switchOnsInsideBlocks = 0;
    switchOnsDuringBlocks = 0;
    overlappingPreparations = 0;
    blocksBegun = 0;
    closedEffect = nullptr;
    callsAfterClose = 0;
}

// Clears holding and letGoOf so that an earlier hold's state cannot satisfy waitUntilHeld or
// release this one early.
void Vst2TestHost::holdNext (int32_t opcode, bool insideABlock)
{
    const std::lock_guard<std::mutex> lock (holdLock);
    holdAt = opcode;
    holdInsideABlock = insideABlock;
    holding = letGoOf = false;
}

bool Vst2TestHost::waitUntilHeld (std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock (holdLock);
    return holdChanged.wait_for (lock, bound, [this] { return holding; });
}

void Vst2TestHost::letGo()
{
    const std::lock_guard<std::mutex> lock (holdLock);
    // Resetting holdAt means no further thread is caught before the next holdNext.
    holdAt = -1;
    letGoOf = true;
    holdChanged.notify_all();
}

void Vst2TestHost::holdIfAsked (int32_t opcode)
{
    std::unique_lock<std::mutex> lock (holdLock);
    if (opcode != holdAt || (holdInsideABlock && ! insideBlock))
        return;
    // Disarms the hold before waiting, so only the first matching thread is parked and concurrent
    // askers pass through.
    holdAt = -1;
    holding = true;
    heldThread = (int) gettid();
    holdChanged.notify_all();
    holdChanged.wait (lock, [this] { return letGoOf; });
}

intptr_t Vst2TestHost::callback (vst24::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float)
{
    using namespace vst24::host;
    auto& host = get();
    // Compares against the instance the test marked as closed, so any question naming it counts as
    // a call after close.
    if (effect != nullptr && effect == host.closedEffect.load())
        ++host.callsAfterClose;

    if (opcode == wantMidi)
    {
        ++host.switchOns;
        if (insideBlock)
            ++host.switchOnsInsideBlocks;
        if (blocksProcessing > 0)
            ++host.switchOnsDuringBlocks;
    }
    // Only the first time request inside a block marks this thread as processing, so
    // blocksProcessing rises at most once per block and process() lowers it once.
    if (opcode == getTime && insideBlock && ! processing)
    {
        processing = true;
        ++blocksProcessing;
    }
    // The hold comes before the test callback and the answer, so a parked thread has not yet had
    // its question answered.
    host.holdIfAsked (opcode);

    if (const auto call = host.callBack.load(); call != nullptr && ! callingBack)
    {
        callingBack = true;
        call (effect, opcode);
        callingBack = false;
    }

    switch (opcode)
    {
        case version: return 2400;
        case automate: ++host.automates; return 0;
        case beginEdit: ++host.beginEdits; return 0;
        case endEdit: ++host.endEdits; return 0;
        case updateDisplay:
        {
            ++host.displayUpdates;
            char name[256] {};
            // Reads parameter 0's name back through the sender, as the check for an instance being
            // torn down; an empty name counts as such an update.
            if (effect != nullptr)
                effect->dispatcher (effect, vst24::effect::getParamName, 0, 0, name, 0.0f);
            if (name[0] == 0)
                ++host.updatesFromAnInstanceBeingDestroyed;
            return 1;
        }
        case getCurrentProcessLevel: preparationStarts(); return 0;
        case wantMidi: preparationEnds(); return 0;
        case getTime: ++host.timeRequests; return reinterpret_cast<intptr_t> (host.timeInfo.load());
        // Truncated to a whole number, so 44100.0 answers 44100.
        case getSampleRate: return (intptr_t) host.sampleRate;
        case getBlockSize: return host.blockSize;
        default: return 0;
    }
}

Vst2Instance::Vst2Instance (const char* entryPointName)
{
    if (auto entry = entryPoint (entryPointName))
        effect = entry (&Vst2TestHost::callback);

    // A module whose first field is not the VST magic is left with a null effect, so isValid()
    // reports false and no effOpen is sent.
    if (effect != nullptr && effect->magic == vst24::kEffectMagic)
        dispatch (vst24::effect::open);
    else
        effect = nullptr;
}

Vst2Instance::~Vst2Instance()
{
    if (effect != nullptr)
    {
        // Stop, suspend (mainsChanged 0), then close, in the order a host shuts an instance down;
        // instances that never opened get none of these.
        dispatch (vst24::effect::stopProcess);
        dispatch (vst24::effect::mainsChanged, 0, 0);
        dispatch (vst24::effect::close);
    }
}

intptr_t Vst2Instance::dispatch (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Precondition: effect must be non-null, so check isValid() first.
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

void Vst2Instance::start (double sampleRate, int blockSize)
{
    auto& host = Vst2TestHost::get();
    // Stored before the dispatches so that getSampleRate and getBlockSize, asked during set-up,
    // already answer with the new values.
    host.sampleRate = sampleRate;
    host.blockSize = blockSize;
    dispatch (vst24::effect::setSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (vst24::effect::setBlockSize, 0, blockSize);
    dispatch (vst24::effect::mainsChanged, 0, 1);
    dispatch (vst24::effect::startProcess);
}

std::vector<std::vector<float>> Vst2Instance::process (const std::vector<std::vector<float>>& mainInput, Outputs layout)
{
    // mainInput must hold at least one channel; its first channel's length sets the block length
    // for every buffer.
    const auto frames = mainInput.front().size();
    std::vector<std::vector<float>> inputs ((size_t) effect->numInputs, std::vector<float> (frames, 0.0f));
    // Outputs start at 12345 so that any sample the plug-in failed to write stands out instead of
    // passing as silence.
    std::vector<std::vector<float>> outputs ((size_t) effect->numOutputs, std::vector<float> (frames, 12345.0f));

    for (size_t c = 0; c < mainInput.size() && c < inputs.size(); ++c)
        inputs[c] = mainInput[c];

    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back (channel.data());
    for (auto& channel : outputs)
        out.push_back (layout == Outputs::oneBuffer ? outputs.front().data() : channel.data());

    insideBlock = true;
    ++Vst2TestHost::get().blocksBegun;
    effect->processReplacing (effect, in.data(), out.data(), (int32_t) frames);
    insideBlock = false;
    // Clears this thread's processing flag and lowers the shared count only if a time request
    // during this block raised them.
    if (std::exchange (processing, false))
        --blocksProcessing;
    if (layout == Outputs::oneBuffer)
        std::fill (outputs.begin() + 1, outputs.end(), outputs.front());
    // The question at the first block began no preparation.
    preparationEnds();
    return outputs;
}

Vst2Instance::MidiList::MidiList (const std::vector<Midi>& messages)
    : held (messages.size()),
      // The list's pointers follow its head, as many as it holds.
      list (offsetof (vst24::Events, events) + std::max<size_t> (2, messages.size()) * sizeof (void*))
{
    auto* head = reinterpret_cast<vst24::Events*> (list.data());
    head->numEvents = (int32_t) messages.size();
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // held was sized up front and never grows, so the addresses stored in the list stay valid
        // for the MidiList's lifetime.
        auto& event = held[i];
        event.type = vst24::kMidiType;
        event.byteSize = (int32_t) sizeof (event);
        event.deltaFrames = messages[i].frame;
        for (int b = 0; b < 3; ++b)
            event.midiData[b] = (char) messages[i].bytes[b];
        auto* at = &event;
        // Copies the event's address into its pointer slot byte by byte, because list is raw
        // storage rather than an array of pointers.
        std::memcpy (list.data() + offsetof (vst24::Events, events) + i * sizeof (void*), &at, sizeof (void*));
    }
}

intptr_t Vst2Instance::sendMidi (const std::vector<Midi>& messages)
{
    MidiList list (messages);
    // The list lives until dispatch returns, which covers the plug-in's reading of it during
    // effProcessEvents.
    return dispatch (vst24::effect::processEvents, 0, 0, list.events());
}

int Vst2Instance::parameterIndex (const std::string& name)
{
    // Linear search that returns the first parameter whose name matches exactly.
    for (int i = 0; i < numParameters(); ++i)
    {
        char text[256] {};
        dispatch (vst24::effect::getParamName, i, 0, text);
        if (name == text)
            return i;
    }
    return -1;
}

std::vector<char> Vst2Instance::getChunk()
{
    void* data = nullptr;
    const auto size = dispatch (vst24::effect::getChunk, 0, 0, &data);
    // A null pointer or a non-positive size yields an empty vector; otherwise the bytes are copied
    // out of the plug-in's memory.
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

intptr_t Vst2Instance::setChunk (std::vector<char> chunk)
{
    // Passes the pointer to this by-value copy, which is valid only until dispatch returns.
    return dispatch (vst24::effect::setChunk, 0, (intptr_t) chunk.size(), chunk.data());
}
