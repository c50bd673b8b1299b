#include "core/OrvCore.h"
#include "core/XmlText.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <OrvBankData.h>

#include <gtest/gtest.h>

#include <cstring>

// The reader of outside XML builds, for every document the plug-in writes, the tree JUCE's parser
// built from it: the readers after it (the state, the metadata, the settings) see nothing new.
namespace
{
// Where two trees first differ, or empty when they are the same: tags, attributes in their order
// with their values, text elements and their text, children in their order.
juce::String differenceBetween (const juce::XmlElement& expected, const juce::XmlElement& actual, const juce::String& path = {})
{
    const auto here = path + "/" + (expected.isTextElement() ? juce::String ("#text") : expected.getTagName());
    if (expected.isTextElement() != actual.isTextElement())
        return here + ": a text element on one side only";
    if (expected.isTextElement())
        return expected.getText() == actual.getText() ? juce::String() : here + ": text \"" + actual.getText() + "\"";
    if (expected.getTagName() != actual.getTagName())
        return here + ": tag " + actual.getTagName();
    if (expected.getNumAttributes() != actual.getNumAttributes())
        return here + ": " + juce::String (actual.getNumAttributes()) + " attributes, not " + juce::String (expected.getNumAttributes());
    for (int i = 0; i < expected.getNumAttributes(); ++i)
        if (expected.getAttributeName (i) != actual.getAttributeName (i) || expected.getAttributeValue (i) != actual.getAttributeValue (i))
            return here + ": attribute " + juce::String (i) + " " + actual.getAttributeName (i) + "=\"" + actual.getAttributeValue (i) + "\"";
    if (expected.getNumChildElements() != actual.getNumChildElements())
        return here + ": " + juce::String (actual.getNumChildElements()) + " children, not " + juce::String (expected.getNumChildElements());
    for (int i = 0; i < expected.getNumChildElements(); ++i)
        if (auto d = differenceBetween (*expected.getChildElement (i), *actual.getChildElement (i), here + "[" + juce::String (i) + "]"); d.isNotEmpty())
            return d;
    return {};
}

// The document as JUCE's parser read the bytes, and as the reader reads them: the same tree.
void expectTheSameTree (const void* data, size_t size, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    // Decoded as the reader before this one decoded the bytes for JUCE's parser.
    const auto juceTree = juce::parseXML (orv::textFromBytes (data, size));
    ASSERT_NE (juceTree, nullptr);
    orv::XmlFault fault;
    const auto tree = orv::parseXmlBytes (data, size, &fault);
    ASSERT_NE (tree, nullptr) << "refused: kind " << (int) fault.kind << " at line " << fault.line;
    EXPECT_EQ (differenceBetween (*juceTree, *tree), juce::String());
}

void expectTheSameTree (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    expectTheSameTree (bytes.getData(), bytes.getSize(), file.getFullPathName());
}

// A name with everything a user may type or a file name may hold.
const juce::String kUnusualName = juce::String::fromUTF8 ("Caf\xc3\xa9 \"&<>'\t; \xf0\x9f\x8e\xb5 / \\ \xe2\x82\xac  end ");
} // namespace

// Presets, the host's chunk, the delay-network setting files, the factory bank and every file it
// installs, the bank built from the presets folder and the settings file, as this plug-in writes
// them today.
TEST (XmlReaderTree, EveryDocumentThePlugInWritesReadsAsJuceReadIt)
{
    ScopedTempHome home;
    auto core = std::make_unique<OrvCore>();
    const juce::File folder (core->getPresetsFolder());

    // Files the installer wrote from both banks, and the banks themselves.
    int installed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.orvnimbra*", juce::File::findFiles))
    {
        expectTheSameTree (entry.getFile());
        ++installed;
    }
    EXPECT_EQ (installed, 93 + 7);
    expectTheSameTree (OrvBankData::factoryBank_xml, (size_t) OrvBankData::factoryBank_xmlSize, "factory bank");
    expectTheSameTree (OrvBankData::customReverbSettingBank_xml, (size_t) OrvBankData::customReverbSettingBank_xmlSize,
                       "delay-network setting bank");

    // A preset of a changed state under an unusual name, saved over one with metadata.
    for (auto* parameter : core->getParameters())
        parameter->setValueNotifyingHost (juce::Random (parameter->getParameterIndex()).nextFloat());
    auto setting = core->getEngine().getMainCore().getCustomSetting();
    setting.name = kUnusualName;
    core->getEngine().getMainCore().setCustomSetting (setting);
    const auto preset = folder.getChildFile ("Mine.orvnimbra");
    ASSERT_TRUE (preset.replaceWithText ("<orv author=\"" + kUnusualName.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;")
                                         + "\" tags=\"a b\" description=\"line one&#10;line two\"/>"));
    ASSERT_TRUE (core->savePreset (preset.getFullPathName()).wasOk());
    core->setCurrentPresetName (kUnusualName);
    expectTheSameTree (preset);

    // The host's chunk.
    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 9u);
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));
    expectTheSameTree (juce::addBytesToPointer (chunk.getData(), 8), length, "host chunk");

    // The bank built from the folder, and the settings file with values of every kind.
    auto& properties = core->getProperties();
    ASSERT_TRUE (properties.buildBankFromPresetsFolder().wasOk());
    expectTheSameTree (properties.getBankFile());
    ASSERT_TRUE (properties.setSetting ("unusual", kUnusualName).wasOk());
    ASSERT_TRUE (properties.setSetting ("document", "<theme a=\"1\"><colour v=\"ff00ff\"/></theme>").wasOk());
    expectTheSameTree (properties.getSettingsFile());
    core.reset();
    pumpMessages (5);
}

// The committed presets and settings, as the project keeps them (the banks are assembled from
// these), and the ones the benchmarks and render tests load.
TEST (XmlReaderTree, CommittedPresetsReadAsJuceReadThem)
{
    const juce::File root (ORV_SOURCE_DIR);
    int files = 0;
    for (const auto* folder : { "resources", "benchmarks/presets", "tests/render" })
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.orvnimbra*", juce::File::findFiles))
        {
            expectTheSameTree (entry.getFile());
            ++files;
        }
    EXPECT_GE (files, 93 + 7 + 3);
}

// What the encodings and the markup around the elements do to the tree, as JUCE's parser took
// them: a byte-order mark, a declaration of any encoding, Latin-1 bytes, UTF-16, white space and
// comments between elements, text around comments, CDATA sections, instructions.
TEST (XmlReaderTree, MarkupAroundTheElementsGivesTheTreeJuceGave)
{
    const char* texts[] = {
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orv a=\"1\"/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<orv a=\"\xc3\xa9\"/>", // UTF-8 whatever it says
        "<orv>\r\n  <program b=\"2\" a=\"1\"/>\r\n  <!-- note -->\r\n  <eq/>\r\n</orv>\r\n",
        "<orv>  text  <a/> more <!-- c --> text &amp; &#233; <b/>\r\n\r\n</orv>",
        "<orv>x<![CDATA[ <y> & ]]>z<![CDATA[]]><![CDATA[  ]]></orv>",
        "<orv>  <![CDATA[c]]>  <a/>  </orv>",
        "<orv><a>&#32;</a><b> &#10; </b><c>&#13;x</c></orv>",
        "<!-- before --><?pi before?><orv/><!-- after --><?pi after?>\n", // a document type is refused (XmlTextTest)
        "<orv a='single' b = \"spaced\" c=\"&quot;&apos;&lt;&gt;\"/>",
    };
    for (const char* text : texts)
        expectTheSameTree (text, std::strlen (text), text);

    // Latin-1 bytes: JUCE read the file's text with the same rule.
    const char* latin1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><orv programname=\"Salle \xe9t\xe9\">caf\xe9</orv>";
    const auto tree = orv::parseXmlBytes (latin1, std::strlen (latin1));
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getStringAttribute ("programname"), juce::String::fromUTF8 ("Salle \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (tree->getAllSubText(), juce::String::fromUTF8 ("caf\xc3\xa9"));

    // UTF-16 with either byte-order mark.
    const auto text = juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><orv a=\"\xc3\xa9\">\xe2\x82\xac</orv>");
    for (const bool bigEndian : { false, true })
    {
        juce::MemoryOutputStream out;
        out.writeShort (bigEndian ? (short) 0xfffe : (short) 0xfeff); // little-endian: the mark's bytes in file order
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (juce::uint16) p.getAndAdvance();
            if (bigEndian)
                out.writeShortBigEndian ((short) c);
            else
                out.writeShort ((short) c);
        }
        const auto document = orv::parseXmlBytes (out.getData(), out.getDataSize());
        ASSERT_NE (document, nullptr) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ (document->getStringAttribute ("a"), juce::String::fromUTF8 ("\xc3\xa9"));
        EXPECT_EQ (document->getAllSubText(), juce::String::fromUTF8 ("\xe2\x82\xac"));
    }
}

// What JUCE's parser took and the reader refuses, as XML does: none of it is written by this
// plug-in, and each is a file that is broken or not ours.
TEST (XmlReaderTree, WhatJuceTookAndXmlDoesNotAllowIsRefused)
{
    const char* texts[] = {
        "<orv><a></b></orv>",                 // an end tag that closes another element
        "<orv a=\"1\" a=\"2\"/>",               // an attribute twice
        "<orv a=\"<\"/>",                      // '<' in a value
        "<orv><1a/></orv>",                    // a name starting with a digit
        "<orv/><orv/>",                        // a second document element
        "<orv><!-- a -- b --></orv>",          // "--" inside a comment
        "<orv>&AMP;</orv>",                    // an entity name in another case
        "<orv>&#X41;</orv>",                   // a hex reference with a capital X
        "<orv>&#1;</orv>",                     // a reference to a character XML cannot hold
        "<orv a=\"1\"b=\"2\"/>",                 // no space between attributes
    };
    for (const char* text : texts)
    {
        EXPECT_NE (juce::parseXML (text), nullptr) << text;
        EXPECT_EQ (orv::parseXmlBytes (text, std::strlen (text)), nullptr) << text;
    }
}
