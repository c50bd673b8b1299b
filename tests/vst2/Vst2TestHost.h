#pragma once

#include "tests/vst2/Vst24.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Far past any wait of the plug-in's own: a call that has not returned by then never will.
constexpr auto kHopelessly = std::chrono::seconds (20);

// Whether every sample of a block's channels is 0.
inline bool isSilent (const std::vector<std::vector<float>>& channels)
{
    for (const auto& channel : channels)
        for (const float sample : channel)
            if (sample != 0.0f)
                return false;
    return true;
}

// Whether the condition came to hold within kHopelessly, looked at every millisecond.
inline bool waitUntil (const std::function<bool()>& holds)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + kHopelessly;
    while (! holds())
    {
        if (std::chrono::steady_clock::now() >= giveUpAt)
            return holds();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// A VST 2.4 host of the tests' own, on nothing but the binary interface: it opens the built module,
// answers the plug-in's questions and counts what the plug-in tells it. The plug-in may call back
// from threads of its own (JUCE's message thread), so the counts are atomic and the host lives as
// long as the process.
class Vst2TestHost
{
public:
    static Vst2TestHost& get();

    void resetCounts();

    std::atomic<int> automates { 0 }, beginEdits { 0 }, endEdits { 0 }, displayUpdates { 0 }, timeRequests { 0 };

    // On audioMasterUpdateDisplay the host reads the parameter names again, as hosts do; these are
    // the times the instance that sent it no longer gave a name: it was being destroyed.
    std::atomic<int> updatesFromAnInstanceBeingDestroyed { 0 };

    // JUCE asks audioMasterGetCurrentProcessLevel as it begins to switch an instance on (before it
    // prepares the processor) and as it sets up an instance's first block after one, and
    // audioMasterWantMidi when a switch-on ends; it asks audioMasterGetTime as it processes a block
    // (or a piece of one). The host counts the switch-ons, those made inside one of its blocks
    // (JUCE switching itself on, on the audio thread), those made while a block of any thread had
    // begun to be processed (had asked the time and not yet ended), and the times a thread began
    // either kind of set-up while another thread was still inside one (a first block's ends with
    // the block).
    std::atomic<int> switchOns { 0 }, switchOnsInsideBlocks { 0 }, switchOnsDuringBlocks { 0 }, overlappingPreparations { 0 };

    // Blocks whose processReplacing call the host has begun to make (counted just before it).
    std::atomic<int> blocksBegun { 0 };

    // An instance the host has closed (its effClose has returned), and the calls the plug-in has
    // begun to make to the host since, naming it.
    std::atomic<vst24::AEffect*> closedEffect { nullptr };
    std::atomic<int> callsAfterClose { 0 };

    // Called on each question of the plug-in's (not on those asked from inside the call itself):
    // a host that calls the plug-in from inside one of the plug-in's calls, on the same thread.
    using CallBack = void (*) (vst24::AEffect*, int32_t opcode);
    std::atomic<CallBack> callBack { nullptr };

    // Holds the next thread that asks the plug-in's question `opcode` (of a thread inside one of
    // its blocks, when `insideABlock`) inside that question until letGo(), as a host held up by
    // something of its own would; whether it was held there within the bound.
    void holdNext (int32_t opcode, bool insideABlock = true);
    bool waitUntilHeld (std::chrono::milliseconds bound = kHopelessly);
    void letGo();
    // The thread held last (its id as gettid gives it).
    std::atomic<int> heldThread { 0 };

    // What the host answers to audioMasterGetTime; null means it has no time to give.
    std::atomic<vst24::TimeInfo*> timeInfo { nullptr };
    double sampleRate = 48000.0;
    int blockSize = 512;

private:
    Vst2TestHost() = default;
    static intptr_t callback (vst24::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void holdIfAsked (int32_t opcode);

    std::mutex holdLock;
    std::condition_variable holdChanged;
    int32_t holdAt = -1;
    bool holdInsideABlock = true, holding = false, letGoOf = false;

    friend class Vst2Instance;
};

// One instance of the built module, made through one of its two entry points (VSTPluginMain, or
// main, the name older hosts look up), opened with effOpen and closed with effClose.
class Vst2Instance
{
public:
    explicit Vst2Instance (const char* entryPoint = "VSTPluginMain");
    ~Vst2Instance();

    Vst2Instance (const Vst2Instance&) = delete;
    Vst2Instance& operator= (const Vst2Instance&) = delete;

    bool isValid() const noexcept { return effect != nullptr; }
    intptr_t dispatch (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Rate, block size, resume and start: what a host does before its first block.
    void start (double sampleRate, int blockSize);

    // One block through processReplacing: the main input in the first two channels, the other
    // inputs silent; returns the two outputs. A host may hand every output channel one buffer (as
    // hosts do for channels they do not use): then each output returned is that buffer.
    enum class Outputs { ownBuffers, oneBuffer };
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& mainInput, Outputs outputs = Outputs::ownBuffers);

    // MIDI messages for the next block, at the given frames, through effProcessEvents.
    struct Midi
    {
        int frame;
        unsigned char bytes[3];
    };
    intptr_t sendMidi (const std::vector<Midi>& messages);

    // Such messages as the list effProcessEvents takes, made in advance.
    class MidiList
    {
    public:
        explicit MidiList (const std::vector<Midi>& messages);
        void* events() { return list.data(); }

    private:
        std::vector<vst24::MidiEvent> held;
        std::vector<char> list;
    };
    intptr_t sendNoteOn (int frame) { return sendMidi ({ { frame, { 0x90, 60, 100 } } }); }

    std::vector<char> getChunk();
    intptr_t setChunk (std::vector<char> chunk);

    float getParameter (int index) { return effect->getParameter (effect, index); }
    void setParameter (int index, float value) { effect->setParameter (effect, index, value); }
    int numParameters() const { return effect->numParams; }

    /** The index of the parameter the plug-in names so (effGetParamName), or -1. */
    int parameterIndex (const std::string& name);

    vst24::AEffect* effect = nullptr;
};
