#pragma once

#include <cstddef>
#include <cstdint>

// The VST 2.4 binary interface as a host sees it, declared here from its numbers and layouts so the
// tests check the plug-in against them rather than against the header the plug-in was built with.
namespace vst24
{
struct AEffect;

using HostCallback = intptr_t (*) (AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using Dispatcher = intptr_t (*) (AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using ProcessFloat = void (*) (AEffect*, float** inputs, float** outputs, int32_t frames);
using ProcessDouble = void (*) (AEffect*, double** inputs, double** outputs, int32_t frames);
using SetParameter = void (*) (AEffect*, int32_t index, float value);
using GetParameter = float (*) (AEffect*, int32_t index);
using EntryPoint = AEffect* (*) (HostCallback);

constexpr int32_t kEffectMagic = 0x56737450; // 'VstP'

struct AEffect
{
    int32_t magic;
    Dispatcher dispatcher;
    ProcessFloat process;
    SetParameter setParameter;
    GetParameter getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessFloat processReplacing;
    ProcessDouble processDoubleReplacing;
    char future[56];
};

static_assert (sizeof (AEffect) == 192);
static_assert (offsetof (AEffect, uniqueID) == 112);
static_assert (offsetof (AEffect, processReplacing) == 120);

struct TimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

static_assert (sizeof (TimeInfo) == 88);
static_assert (offsetof (TimeInfo, smpteOffset) == 72);
static_assert (offsetof (TimeInfo, flags) == 84);

// Time info flags.
constexpr int32_t kTransportChanged = 1 << 0;
constexpr int32_t kTransportPlaying = 1 << 1;
constexpr int32_t kNanosValid = 1 << 8;
constexpr int32_t kPpqPosValid = 1 << 9;
constexpr int32_t kTempoValid = 1 << 10;
constexpr int32_t kBarsValid = 1 << 11;
constexpr int32_t kTimeSigValid = 1 << 13;
constexpr int32_t kSmpteValid = 1 << 14;
constexpr int32_t kClockValid = 1 << 15;

constexpr int32_t kSmpte25fps = 1;

// A MIDI event as effProcessEvents hands it over, in a list of events.
struct MidiEvent
{
    int32_t type; // kMidiType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

static_assert (sizeof (MidiEvent) == 32);

constexpr int32_t kMidiType = 1;

struct Events
{
    int32_t numEvents;
    intptr_t reserved;
    MidiEvent* events[2]; // as many as numEvents says
};

static_assert (offsetof (Events, events) == 16);

// The editor's size as effEditGetRect gives it.
struct ERect
{
    int16_t top, left, bottom, right;
};

// Opcodes the plug-in answers.
namespace effect
{
constexpr int32_t open = 0;
constexpr int32_t close = 1;
constexpr int32_t getParamDisplay = 7;
constexpr int32_t getParamName = 8;
constexpr int32_t setSampleRate = 10;
constexpr int32_t setBlockSize = 11;
constexpr int32_t mainsChanged = 12;
constexpr int32_t editGetRect = 13;
constexpr int32_t editOpen = 14;
constexpr int32_t editClose = 15;
constexpr int32_t editIdle = 19;
constexpr int32_t getChunk = 23;
constexpr int32_t setChunk = 24;
constexpr int32_t processEvents = 25;
constexpr int32_t string2Parameter = 27;
constexpr int32_t setBypass = 44;
// With the index getParamDisplay, the text of the value in opt for the parameter in value, as
// hosts that label automation ask it (an extension of Cockos').
constexpr int32_t vendorSpecific = 50;
constexpr int32_t canDo = 51;
constexpr int32_t beginSetProgram = 67;
constexpr int32_t endSetProgram = 68;
constexpr int32_t startProcess = 71;
constexpr int32_t stopProcess = 72;
} // namespace effect

// Opcodes the host answers.
namespace host
{
constexpr int32_t automate = 0;
constexpr int32_t version = 1;
constexpr int32_t currentId = 2;
constexpr int32_t idle = 3;
constexpr int32_t wantMidi = 6;
constexpr int32_t getTime = 7;
constexpr int32_t ioChanged = 13;
constexpr int32_t sizeWindow = 15;
constexpr int32_t getSampleRate = 16;
constexpr int32_t getBlockSize = 17;
constexpr int32_t getCurrentProcessLevel = 23;
constexpr int32_t canDo = 37;
constexpr int32_t updateDisplay = 42;
constexpr int32_t beginEdit = 43;
constexpr int32_t endEdit = 44;
} // namespace host
} // namespace vst24
