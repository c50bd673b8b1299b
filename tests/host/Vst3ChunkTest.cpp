#include "HostFixture.h"
#include "../support/AddressSpaceRoom.h"
#include "../support/DeclaredDocuments.h"

#include <cmath>
#include <cstdint>
#include <functional>

// A VST3 host hands the component the bytes a project holds, and JUCE's wrapper reads two things
// of its own from them before the plug-in's reader sees any: the VST2 bank the state is kept in
// (the plug-in can stand in for its VST2 build, so it writes that form) and, at the end of the
// plug-in's chunk, a section of the wrapper's with the bypass value, a ValueTree in JUCE's binary
// form. Bytes made against either reader took the host down, held it for minutes or asked for
// gigabytes; now they leave the host playing and the instance where any refused state leaves it,
// with a damaged section of the wrapper's read as an empty one (not bypassed).
// The host here has little memory to spare, as a host late in a long session may: a request for
// gigabytes fails at once instead of paging the whole machine.
namespace
{
constexpr int kProcessorParameters = 49 + 230;
constexpr juce::uint64 kTerabyte = (juce::uint64) 1 << 40;
constexpr int kLevels = 100000;

// The markers of JUCE's binary form of a var.
constexpr int kVarTrue = 2;
constexpr int kVarArray = 7;
constexpr int kVarBinary = 8;

using Writer = std::function<void (juce::MemoryOutputStream&)>;

juce::MemoryBlock bytesOf (const Writer& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// The component state as JUCE's VST3 hosting keeps it in a project, and as it hands it back.
juce::MemoryBlock hostChunkHolding (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// The head of a VST2 bank (fxb), big-endian: what comes after it says whether programs or one
// chunk follow.
void writeBankHead (juce::MemoryOutputStream& out, const char* kind, int numPrograms)
{
    out.write ("CcnK", 4);
    out.writeIntBigEndian (0); // the byte count, which readers pass over
    out.write (kind, 4);
    out.writeIntBigEndian (2); // version: the current program and 124 spare bytes follow
    out.writeIntBigEndian (0); // unique id
    out.writeIntBigEndian (1); // plug-in version
    out.writeIntBigEndian (numPrograms);
    out.writeIntBigEndian (0); // current program
    out.writeRepeatedByte (0, 124);
}

// The plug-in's chunk in a bank, as the plug-in itself writes it.
juce::MemoryBlock bankHolding (const juce::MemoryBlock& pluginChunk)
{
    return bytesOf ([&] (auto& out) {
        writeBankHead (out, "FBCh", 1);
        out.writeIntBigEndian ((int) pluginChunk.getSize());
        out << pluginChunk;
    });
}

void writeProgramHead (juce::MemoryOutputStream& out, const char* kind, int numParameters)
{
    out.write ("CcnK", 4);
    out.writeIntBigEndian (0);
    out.write (kind, 4);
    out.writeIntBigEndian (1);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (1);
    out.writeIntBigEndian (numParameters);
    out.writeRepeatedByte ('p', 28); // name
}

// The wrapper's section: eight zero bytes, the tree, the tree's size and the wrapper's mark.
juce::MemoryBlock withPrivateSection (const juce::MemoryBlock& pluginPart, const juce::MemoryBlock& tree,
                                      juce::uint64 claimedTreeSize)
{
    return bytesOf ([&] (auto& out) {
        out << pluginPart;
        out.writeInt64 (0);
        out << tree;
        out.writeInt64 ((juce::int64) claimedTreeSize);
        out << "JUCEPrivateData";
    });
}

// What the plug-in's own reader refuses, in front of each section: the instance goes to its
// defaults, whatever was set before.
juce::MemoryBlock notAState()
{
    return bytesOf ([] (auto& out) { out << "a damaged project's bytes"; });
}

juce::MemoryBlock bankWithSection (const juce::MemoryBlock& tree, juce::uint64 claimedTreeSize)
{
    return bankHolding (withPrivateSection (notAState(), tree, claimedTreeSize));
}

juce::MemoryBlock bankWithSection (const juce::MemoryBlock& tree)
{
    return bankWithSection (tree, tree.getSize());
}

// JUCE's binary form of a ValueTree: type, property count, properties (name, value), child count,
// children.
void writeTreeHead (juce::MemoryOutputStream& out, int numProperties)
{
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (numProperties);
}

void writeBypassOn (juce::MemoryOutputStream& out)
{
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (kVarTrue);
}

void writeLeaf (juce::MemoryOutputStream& out)
{
    out.writeString ("a");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
}

juce::MemoryBlock bypassTree()
{
    return bytesOf ([] (auto& out) {
        writeTreeHead (out, 1);
        writeBypassOn (out);
        out.writeCompressedInt (0);
    });
}

int compressedIntSize (int value)
{
    int bytes = 1;
    for (auto v = (unsigned int) value; v > 0; v >>= 8)
        ++bytes;
    return bytes;
}

// `levels` arrays of one element each, one inside the next, around `true`; each with its true
// size in front, as JUCE writes them.
void writeNestedArrays (juce::MemoryOutputStream& out, int levels)
{
    std::vector<int> sizes (levels + 1);
    sizes[0] = 2; // the innermost value: its size byte and its marker
    for (int i = 1; i <= levels; ++i)
    {
        const int body = 2 + sizes[i - 1]; // the element count (1) and the element
        sizes[i] = compressedIntSize (1 + body) + 1 + body;
    }
    for (int i = levels; i >= 1; --i)
    {
        out.writeCompressedInt (1 + 2 + sizes[i - 1]);
        out.writeByte (kVarArray);
        out.writeCompressedInt (1);
    }
    out.writeCompressedInt (1);
    out.writeByte (kVarTrue);
}

// The plug-in's chunk around a text, as copyXmlToBinary writes one: magic, length, text, a NUL.
juce::MemoryBlock pluginChunkOf (const std::string& text)
{
    return bytesOf ([&] (auto& out) {
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    });
}

// A state the plug-in would load, were it not for what is around it.
const std::string kLoadableState = "<orv version=\"3\"><program size=\"0.25\"/></orv>";

struct CraftedChunk
{
    const char* name;
    std::function<juce::MemoryBlock()> componentState;
    // A chunk whose bank is refused never reaches the wrapper's section, and the bypass stays as it
    // was; a damaged section reads as an empty one, which says "not bypassed".
    bool reachesTheSection = true;
};

const std::vector<CraftedChunk>& craftedChunks()
{
    static const std::vector<CraftedChunk> all {
        // The section's size is read from the chunk and subtracted from the chunk's size unchecked.
        { "PrivateSizeThatWrapsRound", [] { return bankWithSection (bypassTree(), ~(juce::uint64) 0 - kTerabyte + 65); } },
        { "PrivateSizeLargerThanTheChunk", [] { return bankWithSection (bypassTree(), kTerabyte + 64); } },
        // The tree reader calls itself once a level, for children and for arrays in a value.
        { "PrivateTreeNested100000Levels", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 0);
                  for (int i = 0; i < kLevels; ++i)
                  {
                      out.writeCompressedInt (1);
                      out.writeString ("a");
                      out.writeCompressedInt (0);
                  }
                  out.writeCompressedInt (0);
              }));
          } },
        { "PrivateValueArraysNested100000Levels", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 1);
                  out.writeString ("Bypass");
                  writeNestedArrays (out, kLevels);
                  out.writeCompressedInt (0);
              }));
          } },
        // Counts taken from the chunk: room made for them, or a loop run that many times.
        { "PrivateChildCountOf2To28", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 0);
                  out.writeCompressedInt (1 << 28);
                  writeLeaf (out);
              }));
          } },
        { "PrivatePropertyCountThatLies", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 0x7fffffff);
                  writeLeaf (out);
              }));
          } },
        { "PrivateArrayCountThatLies", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 1);
                  out.writeString ("Bypass");
                  out.writeCompressedInt (1 + compressedIntSize (0x7fffffff));
                  out.writeByte (kVarArray);
                  out.writeCompressedInt (0x7fffffff);
              }));
          } },
        { "PrivateBinaryValueLargerThanTheChunk", [] {
              return bankWithSection (bytesOf ([] (auto& out) {
                  writeTreeHead (out, 1);
                  out.writeString ("Bypass");
                  out.writeCompressedInt (0x7fffffff);
                  out.writeByte (kVarBinary);
                  out << "a few bytes";
              }));
          } },
        // The plug-in's own reader: a document type declared in front of a state (defaults of an
        // attribute list, copied by the parser into each of a thousand elements), and a state larger
        // than a preset file may be.
        { "StateDeclaringADocumentType", [] {
              const auto shapes = declareddocuments::shapes();
              return bankHolding (pluginChunkOf (declareddocuments::document (shapes.front(), kLoadableState)));
          }, false },
        { "StateLargerThanAPresetFile", [] {
              const size_t textBytes = 4 * 1024 * 1024 + 1;
              return bankHolding (pluginChunkOf (kLoadableState + "<!--" + std::string (textBytes - kLoadableState.size() - 7, 'x') + "-->"));
          }, false },
        // The bank around the plug-in's chunk: sizes and counts read before anything is checked.
        { "BankChunkSizeOf4GB", [] {
              return bytesOf ([] (auto& out) {
                  writeBankHead (out, "FBCh", 1);
                  out.writeIntBigEndian (-1);
                  out << "a few bytes";
              });
          }, false },
        { "BankOf2To31Minus1Programs", [] {
              return bytesOf ([] (auto& out) { writeBankHead (out, "FxBk", 0x7fffffff); });
          }, false },
        { "BankProgramOf2To31Minus1Values", [] {
              return bytesOf ([] (auto& out) {
                  writeBankHead (out, "FxBk", 1);
                  writeProgramHead (out, "FxCk", 0x7fffffff);
              });
          }, false },
        { "BankProgramChunkSizeOf4GB", [] {
              return bytesOf ([] (auto& out) {
                  writeBankHead (out, "FxBk", 1);
                  writeProgramHead (out, "FPCh", 0);
                  out.writeIntBigEndian (-1);
                  out << "a few bytes";
              });
          }, false },
    };
    return all;
}

class Vst3CraftedChunk : public ::testing::TestWithParam<CraftedChunk>
{
};

std::string craftedChunkName (const ::testing::TestParamInfo<CraftedChunk>& info)
{
    return info.param.name;
}

void expectFiniteOutput (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), 2), 256);
    juce::Random random (7);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

// Away from the defaults, so that a chunk that changed nothing shows.
void moveAwayFromTheDefaults (juce::AudioPluginInstance& instance)
{
    juce::Random random (29);
    for (int i = 0; i < 49; ++i)
        instance.getParameters()[i]->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());
    instance.getBypassParameter()->setValueNotifyingHost (1.0f);
}
} // namespace

// The instance is compared with one that was handed a state the plug-in's own reader refuses, in
// a bank and with no section of the wrapper's: whatever such a refusal leaves, the crafted bytes
// leave the same.
TEST_P (Vst3CraftedChunk, LeavesTheInstanceAsARefusedStateDoesAndTheHostPlaying)
{
    auto refused = loadPlugin (PluginKind::vst3);
    ASSERT_NE (refused.instance, nullptr) << refused.error;
    auto target = loadPlugin (PluginKind::vst3);
    ASSERT_NE (target.instance, nullptr) << target.error;
    auto* bypass = target.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (refused.instance->getBypassParameter(), nullptr);

    moveAwayFromTheDefaults (*refused.instance);
    moveAwayFromTheDefaults (*target.instance);
    ASSERT_GT (bypass->getValue(), 0.5f);

    const auto plainRefusal = hostChunkHolding (bankHolding (notAState()));
    refused.instance->setStateInformation (plainRefusal.getData(), (int) plainRefusal.getSize());
    // A refusal that left everything as it was would make the comparison say nothing.
    int movedByTheRefusal = 0;
    for (int i = 0; i < 49; ++i)
        if (refused.instance->getParameters()[i]->getCurrentValueAsText() != target.instance->getParameters()[i]->getCurrentValueAsText())
            ++movedByTheRefusal;
    ASSERT_GT (movedByTheRefusal, 0);

    const auto chunk = hostChunkHolding (GetParam().componentState());
    {
        ScopedAddressSpaceRoom room ((rlim_t) 512 << 20);
        ASSERT_TRUE (room.took());
        target.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    EXPECT_EQ (bypass->getValue() > 0.5f, ! GetParam().reachesTheSection);
    const auto& restored = target.instance->getParameters();
    const auto& expected = refused.instance->getParameters();
    for (int i = 0; i < kProcessorParameters; ++i)
        EXPECT_EQ (restored[i]->getCurrentValueAsText(), expected[i]->getCurrentValueAsText()) << restored[i]->getName (64);
    expectFiniteOutput (*target.instance);
}

INSTANTIATE_TEST_SUITE_P (Shapes, Vst3CraftedChunk, ::testing::ValuesIn (craftedChunks()), craftedChunkName);

// A project saved with the instance bypassed opens bypassed, and one saved playing opens playing,
// whatever the instance was before: the wrapper's section is read as before.
TEST (Vst3HostChunk, RestoresTheBypassValueWithTheState)
{
    auto source = loadPlugin (PluginKind::vst3);
    ASSERT_NE (source.instance, nullptr) << source.error;
    auto target = loadPlugin (PluginKind::vst3);
    ASSERT_NE (target.instance, nullptr) << target.error;
    auto* sourceBypass = source.instance->getBypassParameter();
    auto* targetBypass = target.instance->getBypassParameter();
    ASSERT_NE (sourceBypass, nullptr);
    ASSERT_NE (targetBypass, nullptr);

    juce::Random random (31);
    for (int i = 0; i < 49; ++i)
        source.instance->getParameters()[i]->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());

    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "saved bypassed" : "saved playing");
        sourceBypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        targetBypass->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);

        juce::MemoryBlock chunk;
        source.instance->getStateInformation (chunk);
        target.instance->setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_EQ (targetBypass->getValue() > 0.5f, bypassed);
        for (int i = 0; i < kProcessorParameters; ++i)
            EXPECT_EQ (target.instance->getParameters()[i]->getCurrentValueAsText(),
                       source.instance->getParameters()[i]->getCurrentValueAsText())
                << target.instance->getParameters()[i]->getName (64);
    }
}
