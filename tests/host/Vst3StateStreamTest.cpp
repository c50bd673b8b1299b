// A VST3 host hands the plug-in a project's state as a stream of its own, which may say it holds
// any size or none and go on for as long as it likes. Whatever the stream holds or claims, the
// plug-in reads no further into it than a state may be (with room for the VST2 bank around it and
// the wrapper's own section) and one byte more, so memory and time are priced before anything is
// read; and a state as large as a preset may be still loads, plain or in its bank, from a stream
// that says its size and from one that does not. The module is loaded through its factory alone,
// as a DAW does.

#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/base/funknown.cpp"
#include "public.sdk/source/common/memorystream.h"

#include "tests/support/StateChunk.h"
#include "tests/support/Vst3Module.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// What the plug-in takes a host's state to be at most: a preset's largest document in the
// framework's binary wrapper (eight bytes before the text, a NUL after it).
constexpr int64 kLargestPresetText = 4 * 1024 * 1024;
constexpr int64 kLargestState = kLargestPresetText + 9;
static_assert (ORV_VST3_MAX_STATE_BYTES > kLargestState + 160, "room for the bank around the largest state");
static_assert (ORV_VST3_MAX_STATE_BYTES < 32 * 1024 * 1024, "far below the streams of 99 MB and more the test hands over");

// How far into a host's stream the plug-in may read.
constexpr int64 kReadAtMost = ORV_VST3_MAX_STATE_BYTES + 1;

constexpr int64 kMegabyte = 1024 * 1024;
const std::string kMarker = "ReadFromTheHostsStream";

// What a host's stream does besides handing out its bytes.
enum class Tell
{
    where,    // says where it stands
    fails,    // cannot say
    saysZero  // says 0 wherever it stands
};

// A host's stream of `length` bytes, made as they are read: `head`, then `fill` to the end. It
// says a size only when given one to claim, and keeps how far into it anything was read and the
// most memory in large blocks of its own the process held meanwhile (a block reserved for the
// size a stream claims is one).
class MadeStream final : public IBStream,
                         public ISizeableStream
{
public:
    MadeStream (std::string headBytes, int64 totalLength, std::optional<int64> sizeToClaim, Tell tellWay, bool saysMoreThanRead)
        : head (std::move (headBytes)), length (totalLength), claimed (sizeToClaim), tells (tellWay), overstates (saysMoreThanRead),
          mappedAtStart (mappedNow())
    {
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        mappedPeak = std::max (mappedPeak, mappedNow() - mappedAtStart);
        const auto n = (int32) std::clamp<int64> (length - position, 0, std::max (0, numBytes));
        auto* out = static_cast<char*> (buffer);
        for (int32 i = 0; i < n; ++i)
        {
            const auto at = position + i;
            out[i] = at < (int64) head.size() ? head[(size_t) at] : 'x';
        }
        position += n;
        furthest = std::max (furthest, position);
        if (numBytesRead != nullptr)
            *numBytesRead = overstates && n > 0 ? n + 1000 : n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? length : 0;
        position = std::clamp<int64> (base + pos, 0, length);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (tells == Tell::fails)
            return kNotImplemented;
        if (pos != nullptr)
            *pos = tells == Tell::where ? position : 0;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = claimed.value_or (0);
        return claimed.has_value() ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid) && claimed.has_value())
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int64 furthestRead() const { return furthest; }
    int64 mostMappedWhileRead() const { return mappedPeak; }

private:
    // The allocator maps each block beyond its threshold (32 MB at most) on its own.
    static int64 mappedNow() { return (int64) mallinfo2().hblkhd; }

    const std::string head;
    const int64 length;
    const std::optional<int64> claimed;
    const Tell tells;
    const bool overstates;
    const int64 mappedAtStart;
    int64 position = 0, furthest = 0, mappedPeak = 0;
};

void appendBigEndian (std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((char) ((value >> shift) & 0xff));
}

// The whole chunk for a document padded with a comment to exactly textLength bytes.
std::string paddedChunk (int64 textLength)
{
    const std::string open = "<orv version=\"3\"><program size=\"0.25\" programname=\"" + kMarker + "\"/><!--";
    const std::string close = "--></orv>";
    std::string text = open + std::string ((size_t) (textLength - (int64) (open.size() + close.size())), 'x') + close;
    const auto chunk = orvtest::stateChunkOf (text);
    return std::string (chunk.begin(), chunk.end());
}

// The VST2 bank a host keeps the chunk in: its head, with the chunk's size as the bank claims it.
std::string bankHead (uint32_t claimedChunkBytes)
{
    std::string out = "CcnK";
    appendBigEndian (out, claimedChunkBytes + 152);
    out += "FBCh";
    appendBigEndian (out, 1);              // format version
    out += "nMbr";                          // the plug-in's code
    appendBigEndian (out, 1);              // its version
    appendBigEndian (out, 1);              // programs
    out += std::string (128, '\0');        // reserved
    appendBigEndian (out, claimedChunkBytes);
    return out;
}

bool stateNamesTheMarker (Vst::IComponent& component)
{
    auto* saved = new MemoryStream();
    const bool named = component.getState (saved) == kResultOk
                       && std::string (saved->getData(), (size_t) saved->getSize()).find (kMarker) != std::string::npos;
    saved->release();
    return named;
}

struct HostStream
{
    const char* name;
    std::string head;
    int64 length;
    std::optional<int64> claimedSize;
    bool loads; // whether the state in it is one the plug-in takes
    Tell tell = Tell::where;
    bool saysMoreThanRead = false;
};

std::ostream& operator<< (std::ostream& out, const HostStream& stream) { return out << stream.name; }

std::vector<HostStream> hostStreams()
{
    const auto largest = paddedChunk (kLargestPresetText);
    const auto small = paddedChunk (1000);
    const auto longComment = [] (int64 length) { return orvtest::stateChunkHead ((uint32_t) length) + "<orv version=\"3\"><!--"; };
    return {
        // A state's head, then a comment that goes on, in streams that say no size or say theirs.
        { "UnsizedStreamOf256MB", longComment (256 * kMegabyte), 256 * kMegabyte, std::nullopt, false },
        { "SizedStreamOf256MB", longComment (256 * kMegabyte), 256 * kMegabyte, 256 * kMegabyte, false },
        { "SizedStreamOf99MB", longComment (99 * kMegabyte), 99 * kMegabyte, 99 * kMegabyte, false },
        // A bank that claims a chunk of 2 GB and goes on for 256 MB.
        { "BankClaimingA2GBChunk", bankHead (0x7fffffffu), 256 * kMegabyte, std::nullopt, false },
        // A host whose reads say they handed out more than they did.
        { "StreamOf256MBWhoseReadsSayMore", longComment (256 * kMegabyte), 256 * kMegabyte, std::nullopt, false, Tell::where, true },
        // A small state in a stream that claims 99 MB: the claim reserves nothing, the state loads.
        { "SmallStateInAStreamClaiming99MB", small, (int64) small.size(), 99 * kMegabyte, true },
        // Hosts that cannot say where their stream stands, or always say the start.
        { "SmallStateWhereTellFails", small, (int64) small.size(), std::nullopt, true, Tell::fails },
        { "SmallStateInABankWhereTellFails", bankHead ((uint32_t) small.size()) + small, (int64) (160 + small.size()), std::nullopt, true, Tell::fails },
        { "SmallStateInABankWhereTellSaysTheStart", bankHead ((uint32_t) small.size()) + small, (int64) (160 + small.size()), (int64) (160 + small.size()), true, Tell::saysZero },
        { "BankOf256MBWhereTellSaysTheStart", bankHead (0x7fffffffu), 256 * kMegabyte, std::nullopt, false, Tell::saysZero },
        // The largest state a preset may be: plain and in its bank, sized and unsized.
        { "LargestStateSized", largest, (int64) largest.size(), (int64) largest.size(), true },
        { "LargestStateUnsized", largest, (int64) largest.size(), std::nullopt, true },
        { "LargestStateInItsBankSized", bankHead ((uint32_t) largest.size()) + largest, (int64) (160 + largest.size()), (int64) (160 + largest.size()), true },
        { "LargestStateInItsBankUnsized", bankHead ((uint32_t) largest.size()) + largest, (int64) (160 + largest.size()), std::nullopt, true },
    };
}

class Vst3StateStream : public ::testing::TestWithParam<HostStream>
{
};

std::string hostStreamName (const ::testing::TestParamInfo<HostStream>& info) { return info.param.name; }
} // namespace

TEST_P (Vst3StateStream, IsReadNoFurtherThanAStateMayBeAndALargestStateLoads)
{
    const auto& param = GetParam();
    ASSERT_EQ (kLargestState, (int64) paddedChunk (kLargestPresetText).size());

    orvtest::Vst3Instance instance;
    ASSERT_NE (instance.processor, nullptr);

    MadeStream stream (param.head, param.length, param.claimedSize, param.tell, param.saysMoreThanRead);
    instance.component->setState (&stream);

    EXPECT_LE (stream.furthestRead(), kReadAtMost) << "of a stream of " << param.length << " bytes";
    // Room for what was read, as one block or as a growing copy, and nothing for what was claimed.
    EXPECT_LT (stream.mostMappedWhileRead(), 4 * kReadAtMost);
    EXPECT_EQ (stateNamesTheMarker (*instance.component), param.loads);
}

INSTANTIATE_TEST_SUITE_P (Shapes, Vst3StateStream, ::testing::ValuesIn (hostStreams()), hostStreamName);
