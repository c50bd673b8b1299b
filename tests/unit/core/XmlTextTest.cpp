#include "core/OrvCore.h"
#include "core/PresetFileAccess.h"
#include "core/PresetLoadResult.h"
#include "core/XmlText.h"
#include "support/BlockWatchdog.h"
#include "support/DeclaredDocuments.h"
#include "support/DeepDocuments.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Bytes from outside become text and XML without reading past their end, whatever they hold.
namespace
{
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (const int v : values)
        block.append (&v, 1); // little-endian: the low byte
    return block;
}

juce::MemoryBlock bytesOf (const char* text, size_t size)
{
    return juce::MemoryBlock (text, size);
}

// The input the setting-file fuzzer found: lead bytes of two-byte characters, each followed by
// another lead byte, then a NUL. JUCE's UTF-8 check took it for valid text and its parser read
// past the end of the string.
juce::MemoryBlock fuzzerFinding()
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (
        out, "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgixMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTE"
             "xMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTExMTEPz52ZXJzaW9uPSIxPSIxMzIuMCIgZGVsYXkwMgAAAAA9MQ==");
    return out.getMemoryBlock();
}

juce::MemoryBlock wrappedAsChunk (const juce::MemoryBlock& text)
{
    // The framework's chunk: magic number, text length, text.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    return out.getMemoryBlock();
}
} // namespace

TEST (XmlText, ReadsStrictUtf8AsSuchAndAnythingElseAsLatin1)
{
    const struct
    {
        juce::MemoryBlock bytes;
        juce::String expected;
    } cases[] = {
        { bytesOf ("Caf\xc3\xa9", 5), juce::String::fromUTF8 ("Caf\xc3\xa9") },          // UTF-8
        { bytesOf ("\xef\xbb\xbf" "abc", 6), "abc" },                                      // byte-order mark dropped
        { bytesOf ("Caf\xe9", 4), juce::String::fromUTF8 ("Caf\xc3\xa9") },               // Latin-1 e-acute
        { bytesOf ("ab\0cd", 5), "ab" },                                                   // text ends at a NUL
        { bytesOf ({ 'a', 0xc4, 0xc4, 'b' }), juce::String::fromUTF8 ("a\xc3\x84\xc3\x84" "b") }, // lead without continuation
        { bytesOf ({ 'a', 0xc4 }), juce::String::fromUTF8 ("a\xc3\x84") },                // lead at the very end
        { bytesOf ({ 0xc0, 0xaf }), juce::String::fromUTF8 ("\xc3\x80\xc2\xaf") },         // overlong slash
        { bytesOf ({ 0xed, 0xa0, 0x80 }), juce::String::fromUTF8 ("\xc3\xad\xc2\xa0\xc2\x80") }, // surrogate
        { bytesOf ({ 0xf0, 0x9f, 0x8e, 0xb5 }), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5") }, // four bytes, valid
    };
    for (const auto& c : cases)
        EXPECT_EQ (orv::textFromBytes (c.bytes.getData(), c.bytes.getSize()), c.expected) << c.bytes.toBase64Encoding();
}

TEST (XmlText, ParsesTheSettingFuzzerFindingWithoutReadingPastTheText)
{
    const auto finding = fuzzerFinding();
    ASSERT_EQ (finding.getSize(), 166u);
    EXPECT_EQ (orv::parseXmlBytes (finding.getData(), finding.getSize()), nullptr);

    const auto shortest = bytesOf ({ '<', 'o', 'r', 'v', ' ', 'a', '=', '"', 0xc4, 0 });
    EXPECT_EQ (orv::parseXmlBytes (shortest.getData(), shortest.getSize()), nullptr);

    // Found by the same fuzzer in the expat reader: a document element whose name starts with the
    // bytes of a UTF-16 byte-order mark was read as UTF-16 from an odd address when the reason was
    // looked for (the sanitizer build of this test catches the misaligned read).
    juce::MemoryOutputStream found;
    juce::Base64::convertFromBase64 (found, "PP7/////////c3g8bm9kae3t7e00MC4wL2FtZXdldD0=");
    orv::XmlFault fault;
    EXPECT_EQ (orv::parseXmlBytes (found.getData(), found.getDataSize(), &fault), nullptr);
    EXPECT_EQ (fault.kind, orv::XmlFault::Kind::syntaxError);
    EXPECT_EQ (fault.documentTag, juce::String::fromUTF8 ("\xc3\xbe\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbfsx"));

    // An empty file's bytes have no address at all.
    EXPECT_EQ (orv::parseXmlBytes (nullptr, 0, &fault), nullptr);
    EXPECT_EQ (fault.kind, orv::XmlFault::Kind::empty);

    // A line of UTF-16 text at an odd place in a file (the favourites file) reads as well.
    const auto line = bytesOf ({ 'x', 0xff, 0xfe, 'a', 0, 'b', 0 });
    EXPECT_EQ (orv::textFromBytes (static_cast<const char*> (line.getData()) + 1, line.getSize() - 1), "ab");
}

// A text that ends inside a reference or a tag: JUCE's parser stepped over the terminator after
// "&#x" and its hex digits (the fuzzers' find was "<o>&#x") and read on past the text; the
// sanitizer build of this test catches any such read. Whatever follows the end, a NUL and more
// text after it included, the text is not a document.
TEST (XmlText, TextEndingInsideAReferenceIsNotADocument)
{
    const char* starts[] = { "<o>", "<o a=\"", "<o>text ", "<o a=\"b\">&#x41;", "<o a=\"&amp;" };
    const char* endings[] = { "&", "&#", "&#x", "&#X", "&#x4", "&#x41", "&#x0000004", "&#4", "&#65",
                              "&a", "&am", "&amp", "&lt", "&quot", "&#x41;&#x" };
    const std::string afterTheEnd[] = { "", std::string (1, '\0'), std::string ("\0\0\0</o>", 7),
                                        std::string ("\0;\"/>", 4) };
    for (const char* start : starts)
        for (const char* ending : endings)
            for (const auto& after : afterTheEnd)
            {
                const auto bytes = std::string (start) + ending + after;
                EXPECT_EQ (orv::parseXmlBytes (bytes.data(), bytes.size()), nullptr) << bytes.c_str() << " + " << after.size();
            }
}

// JUCE's parser reads a text cut off inside its document element's start tag as a whole document
// without children; it is not one, whatever follows the end.
TEST (XmlText, TextEndingInsideATagIsNotADocument)
{
    const char* cutOff[] = { "<o", "<o ", "<o a", "<o a=", "<o a=\"1\"", "<o a=\"1\" \r\n", "<o a=\"1\"/",
                             "<?xml version=\"1.0\"?>\r\n<orv version=\"3\"" };
    for (const char* text : cutOff)
        for (const auto& after : { std::string(), std::string ("\0/>", 3) })
        {
            const auto bytes = text + after;
            EXPECT_EQ (orv::parseXmlBytes (bytes.data(), bytes.size()), nullptr) << text << " + " << after.size();
        }

    const char* whole = "<o a=\"1\"/>\r\n <!-- c --> <?p?>\n";
    EXPECT_NE (orv::parseXmlBytes (whole, std::strlen (whole)), nullptr);
}

// References read as XML defines them; those to no character, to one XML cannot hold or to an
// entity nobody declared are refused, and a DTD may declare none (expanding them is where a
// document grows without bound).
TEST (XmlText, ReadsReferencesAsXmlDefinesThem)
{
    const char* refused[] = {
        "<o>&#x41</o>",            // no ';'
        "<o>&#x;</o>",             // no digits
        "<o>&#1a;</o>",
        "<o>&#1234567890123;</o>",
        "<o>&#0;</o>",             // no character
        "<o>&#1;</o>",             // a control character
        "<o>&#xd800;</o>",         // a surrogate
        "<o>&#xfffe;</o>",
        "<o>&#x110000;</o>",       // past Unicode
        "<o>&nbsp;</o>",           // a name without a definition
        "<o>&AMP;</o>",            // names are case-sensitive
        "<o>&#X41;</o>",           // so is the x of a hex reference
        "<o a=\"x & y\"/>",
        "<!DOCTYPE o [<!ENTITY e \"ab;&\">]><o>&e;</o>",
        "<!DOCTYPE o [<!ENTITY e \"a&e;\">]><o>&e;</o>",
        "<!DOCTYPE o [<!ENTITY e \"x\">]><o/>", // declared, even unused
        "<!DOCTYPE o SYSTEM \"o.dtd\"><o>&e;</o>", // declared elsewhere: not read
    };
    for (const char* text : refused)
        EXPECT_EQ (orv::parseXmlBytes (text, std::strlen (text)), nullptr) << text;

    const char* accepted = "<o a=\"&amp;&lt;&gt;&quot;&apos;&#x41;&#x4a;&#66;&#x00000043;&#000000000068;\">&amp;&#10;</o>";
    const auto document = orv::parseXmlBytes (accepted, std::strlen (accepted));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("a"), "&<>\"'AJBCD");
    EXPECT_EQ (document->getAllSubText(), "&\n");
}

// Whatever a user types into a name, a description or a setting, the document it goes into reads
// back: a character XML cannot hold (pasted from elsewhere) is written as U+FFFD rather than as a
// reference that makes the whole file unreadable.
TEST (XmlText, TextAUserGivesReadsBackAsWritten)
{
    juce::String name ("Tab\t, line\r\n, &<>\"', ");
    for (const juce::juce_wchar c : { 0xe9, 0xd7ff, 0xe000, 0xfffd, 0x1f3b5, 0x10ffff })
        name += juce::String::charToString (c);
    juce::String pasted (name);
    for (const juce::juce_wchar c : { 0x01, 0x0b, 0x0c, 0x1f, 0xfffe, 0xffff, 0xd800, 0x110000, 0x3fffff })
        pasted += juce::String::charToString (c);
    const auto replaced = name + juce::String::repeatedString (juce::String::charToString (0xfffd), 9);
    EXPECT_EQ (orv::withXmlCharactersOnly (name), name);
    EXPECT_EQ (orv::withXmlCharactersOnly (pasted), replaced);

    for (const auto& [given, read] : { std::pair { name, name }, std::pair { pasted, replaced } })
    {
        juce::XmlElement original ("orv");
        original.setAttribute ("programname", orv::withXmlCharactersOnly (given));
        original.addTextElement (orv::withXmlCharactersOnly (given));
        const auto written = original.toString();
        const auto readBack = orv::parseXmlBytes (written.toRawUTF8(), written.getNumBytesAsUTF8());
        ASSERT_NE (readBack, nullptr) << written;
        EXPECT_EQ (readBack->getStringAttribute ("programname"), read);
        EXPECT_EQ (readBack->getAllSubText(), read.replace ("\r\n", "\n")); // text keeps its line ends as such
    }

    // Written as JUCE writes them, they are refused: no reader of XML takes them.
    juce::XmlElement raw ("orv");
    raw.setAttribute ("programname", pasted);
    const auto written = raw.toString();
    EXPECT_EQ (orv::parseXmlBytes (written.toRawUTF8(), written.getNumBytesAsUTF8()), nullptr);
}

// In a comment or a CDATA section a bare '&' is text, as in a file edited by hand; everywhere
// else it is not.
TEST (XmlText, AnAmpersandInACommentOrACDataSectionIsText)
{
    const struct
    {
        const char* text;
        const char* subText; // null: not a document
    } cases[] = {
        { "<o><!-- bass & drums --></o>", "" },
        { "<!-- & --><o>x</o>", "x" },
        { "<o><!--&--><!--&&--><!-- &e; -->y</o>", "y" },
        { "<o><![CDATA[a & b]]></o>", "a & b" },
        { "<o><!-- & --> & </o>", nullptr },
        { "<o><!-- & -></o>", nullptr },              // never closed
        { "<o><![CDATA[ & ]></o>", nullptr },
        { "<o><!-->&e;<!-- -->z</o>", nullptr },      // "--" inside a comment
        { "<o a=\"<!--&-->\"/>", nullptr },          // '<' and '&' in a value
        { "<!DOCTYPE o [<!ENTITY e \"a&e;\">]><o><!-- &e; -->&e;</o>", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto document = orv::parseXmlBytes (c.text, std::strlen (c.text));
        if (c.subText == nullptr)
        {
            EXPECT_EQ (document, nullptr) << c.text;
            continue;
        }
        ASSERT_NE (document, nullptr) << c.text;
        EXPECT_EQ (document->getAllSubText(), c.subText) << c.text;
    }
}

// The setting fuzzer's second finding: JUCE's parser looped for ever on a processing instruction
// that text follows inside an element. Instructions carry nothing for us.
TEST (XmlText, ParsesProcessingInstructionsInsideElementsWithoutHanging)
{
    const char* text = "<?xml version=\"1.0\"?><orv><?b?>text<customreverbsettings name=\"x\"/><?c x?></orv>";
    const auto document = orv::parseXmlBytes (text, std::strlen (text));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "orv");
    EXPECT_EQ (document->getAllSubText().trim(), "text");

    const char* joining = "<orv a=\"b\">\r\n  3\xff\xff<<?x\"?>?xm?>\r06=\"9";
    EXPECT_EQ (orv::parseXmlBytes (joining, std::strlen (joining)), nullptr);

    const char* unterminated = "<orv><?b text</orv>";
    EXPECT_EQ (orv::parseXmlBytes (unterminated, std::strlen (unterminated)), nullptr);
}

namespace
{
// An element `depth` levels deep inside "orv", as one text.
std::string nestedText (size_t depth)
{
    std::string text = "<orv>";
    for (size_t i = 1; i < depth; ++i)
        text += "<a>";
    for (size_t i = 1; i < depth; ++i)
        text += "</a>";
    return text + "</orv>";
}

bool parses (const std::string& text)
{
    return orv::parseXmlBytes (text.data(), text.size()) != nullptr;
}
} // namespace

// JUCE's parser went a call deeper for each element inside another, and the bound that guarded it
// counted levels in a walk of its own, which documents written for it talked around: a preset of
// 100,000 levels took the host down. The bound is now counted where the tree is built. Every shape
// is refused with its reason, through the preset load and the host's chunk alike; what the bound
// allows parses, and is taken apart again, on a thread with a small stack, as hosts give some of
// theirs.
TEST (XmlText, DocumentsNestedBeyondTheBoundAreRefusedWithTheirReason)
{
    EXPECT_TRUE (parses (nestedText ((size_t) orv::kMaxNesting)));
    EXPECT_FALSE (parses (nestedText ((size_t) orv::kMaxNesting + 1)));

    struct SmallStack : juce::Thread
    {
        SmallStack() : juce::Thread ("small stack", 128 * 1024) {}
        void run() override
        {
            auto document = orv::parseXmlBytes (text.data(), text.size());
            parsed = document != nullptr;
            if (document != nullptr)
                copyParses = juce::XmlElement (*document).toString().isNotEmpty();
        }
        std::string text = nestedText ((size_t) orv::kMaxNesting);
        std::atomic<bool> parsed { false }, copyParses { false };
    } thread;
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
    EXPECT_TRUE (thread.parsed);
    EXPECT_TRUE (thread.copyParses);

    ScopedTempHome home;
    OrvCore core;
    auto* size = core.getParams().getParameter ("size");
    const auto file = home.get().getChildFile ("Deep.orvnimbra");
    for (const auto& shape : deepdocuments::shapes())
    {
        SCOPED_TRACE (shape.name);
        const auto deep = deepdocuments::document (shape);
        ASSERT_LT (deep.size(), (size_t) orv::kMaxPresetFileBytes);

        orv::XmlFault fault;
        EXPECT_EQ (orv::parseXmlBytes (deep.data(), deep.size(), &fault), nullptr);
        EXPECT_EQ (fault.line, 1);

        ASSERT_TRUE (file.replaceWithData (deep.data(), deep.size()));
        auto result = orv::PresetLoadResult::loaded;
        EXPECT_EQ (orv::readPresetDocument (file, result), nullptr);
        EXPECT_EQ (orv::reasonText (result), shape.reason);
        EXPECT_EQ (core.loadPresetFile (file), result);

        size->setValueNotifyingHost (0.9f);
        const auto chunk = wrappedAsChunk (juce::MemoryBlock (deep.data(), deep.size()));
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (size->getValue(), size->getDefaultValue());
    }

    // The default preset a new instance loads, as a shared preset pack may bring one.
    {
        const auto deep = deepdocuments::document (deepdocuments::shapes().front());
        ASSERT_TRUE (home.presetsFolder().getChildFile ("Default.orvnimbra").replaceWithData (deep.data(), deep.size()));
        OrvCore fresh;
        EXPECT_FLOAT_EQ (fresh.getParams().getParameter ("size")->getValue(), size->getDefaultValue());
        EXPECT_EQ (fresh.getCurrentPresetPath(), juce::String());
    }

    // Left open, and nested over many lines: the line where the bound was crossed.
    std::string open = "<orv>\n";
    for (int i = 0; i < 100000; ++i)
        open += "<a>\n";
    orv::XmlFault fault;
    EXPECT_EQ (orv::parseXmlBytes (open.data(), open.size(), &fault), nullptr);
    EXPECT_EQ (fault.kind, orv::XmlFault::Kind::nestedTooDeep);
    EXPECT_EQ (fault.line, orv::kMaxNesting + 1);
}

// JUCE's XmlElement looks through an element's attributes to add one, and through every name the
// process knows to add a new one: a document of hundreds of thousands of them took minutes to
// build. Far more than any of ours carries is still read.
TEST (XmlText, ElementsOfTooManyAttributesAndDocumentsOfTooManyNamesAreRefused)
{
    const auto element = [] (int first, int count)
    {
        std::string text = "<a";
        for (int i = first; i < first + count; ++i)
            text += " n" + std::to_string (i) + "=\"1\"";
        return text + "/>";
    };
    const auto fault = [] (const std::string& text)
    {
        orv::XmlFault f;
        orv::parseXmlBytes (text.data(), text.size(), &f);
        return f.kind;
    };
    EXPECT_EQ (fault ("<orv>" + element (0, orv::kMaxAttributes) + "</orv>"), orv::XmlFault::Kind::none);
    EXPECT_EQ (fault ("<orv>" + element (0, orv::kMaxAttributes + 1) + "</orv>"), orv::XmlFault::Kind::tooManyAttributes);

    // "orv" and "a" are two names.
    std::string many = "<orv>";
    for (int first = 0; first < orv::kMaxNames - 2; first += 1000)
        many += element (first, std::min (1000, orv::kMaxNames - 2 - first));
    EXPECT_EQ (fault (many + "</orv>"), orv::XmlFault::Kind::none);
    EXPECT_EQ (fault (many + "<b/></orv>"), orv::XmlFault::Kind::tooManyNames);

    // A preset refused for either says which, in its own words: neither is another kind of file.
    ScopedTempHome home;
    const auto file = home.get().getChildFile ("Names.orvnimbra");
    const struct
    {
        std::string text;
        const char* reason;
    } refused[] = {
        { "<orv>" + element (0, orv::kMaxAttributes + 1) + "</orv>", "too many attributes in one element" },
        { many + "<b/></orv>", "too many different names" },
    };
    for (const auto& r : refused)
    {
        ASSERT_TRUE (file.replaceWithData (r.text.data(), r.text.size()));
        auto result = orv::PresetLoadResult::loaded;
        EXPECT_EQ (orv::readPresetDocument (file, result), nullptr);
        EXPECT_EQ (orv::reasonText (result), r.reason);
        EXPECT_EQ (orv::reasonText (result, "an XML document"), r.reason);
    }
}

namespace
{
// The framework's chunk as copyXmlToBinary writes it: magic number, text length, text, a NUL.
juce::MemoryBlock chunkOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

// A document type declaration is refused where it starts, whatever it would declare: nothing of
// it is read, so a declaration of defaults copied into every element costs nothing. The document
// after it would load: a preset refused says why and changes nothing, and a host's state is
// refused as any state that does not parse is.
TEST (XmlText, DocumentTypeDeclarationsAreRefusedWhereTheyStart)
{
    ScopedTempHome home;
    OrvCore core;
    auto* size = core.getParams().getParameter ("size");
    const std::string body = "<orv version=\"3\"><program size=\"0.25\" programname=\"Declared\"/></orv>";
    ASSERT_NE (orv::parseXmlBytes (body.data(), body.size()), nullptr);
    const auto file = home.get().getChildFile ("Declared.orvnimbra");

    for (const auto& shape : declareddocuments::shapes())
    {
        SCOPED_TRACE (shape.name);
        const auto text = declareddocuments::document (shape, body);
        const auto declarationStarts = text.find ("<!DOCTYPE");
        const int line = 1 + (int) std::count (text.begin(), text.begin() + (std::ptrdiff_t) declarationStarts, '\n');

        orv::XmlFault fault;
        EXPECT_EQ (orv::parseXmlBytes (text.data(), text.size(), &fault), nullptr);
        EXPECT_EQ (fault.kind, orv::XmlFault::Kind::declaresDocumentType);
        EXPECT_EQ (fault.line, line);
        EXPECT_EQ (fault.documentTag, "orv");

        size->setValueNotifyingHost (0.9f);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        auto result = orv::PresetLoadResult::loaded;
        EXPECT_EQ (orv::readPresetDocument (file, result), nullptr);
        EXPECT_EQ (result, orv::PresetLoadResult::declaresDocumentType);
        EXPECT_EQ (orv::reasonText (result), declareddocuments::kReason);
        EXPECT_EQ (orv::presetNotLoadedMessage (file, result),
                   juce::String ("The preset \"Declared\" was not loaded: ") + declareddocuments::kReason + ".");
        EXPECT_EQ (core.loadPresetFile (file), result);
        EXPECT_FLOAT_EQ (size->getValue(), 0.9f);

        const auto chunk = chunkOfText (text);
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (size->getValue(), size->getDefaultValue());
    }

    // The document alone loads, through both.
    size->setValueNotifyingHost (0.9f);
    const auto chunk = chunkOfText (body);
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (size->getValue(), 0.25f);
    size->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (file.replaceWithData (body.data(), body.size()));
    EXPECT_EQ (core.loadPresetFile (file), orv::PresetLoadResult::loaded);
    EXPECT_FLOAT_EQ (size->getValue(), 0.25f);

    // In UTF-16 as well.
    const auto utf16 = juce::String (declareddocuments::document (declareddocuments::shapes().front(), body, 10));
    juce::MemoryOutputStream out;
    out.writeShort ((short) 0xfeff);
    for (auto p = utf16.getCharPointer(); ! p.isEmpty();)
        out.writeShort ((short) p.getAndAdvance());
    orv::XmlFault fault;
    EXPECT_EQ (orv::parseXmlBytes (out.getData(), out.getDataSize(), &fault), nullptr);
    EXPECT_EQ (fault.kind, orv::XmlFault::Kind::declaresDocumentType);
}

// A host's state of more than a preset file may hold is refused before it is parsed: one padded
// past the limit with a comment, which would otherwise load, leaves the instance as any refused
// state does. One of exactly the limit still loads.
TEST (XmlText, AHostStateLargerThanAPresetFileMayBeIsRefusedUnread)
{
    ScopedTempHome home;
    OrvCore core;
    auto* size = core.getParams().getParameter ("size");
    size->setValueNotifyingHost (0.25f);
    const auto state = core.createStateXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    for (const juce::int64 over : { 0, 1, 1 << 20 })
    {
        SCOPED_TRACE (over);
        const auto textBytes = (size_t) (orv::kMaxPresetFileBytes + over);
        auto text = state + "<!--";
        text += std::string (textBytes - text.size() - 3, 'x') + "-->";
        const auto chunk = chunkOfText (text);
        ASSERT_EQ ((juce::int64) chunk.getSize(), orv::kMaxHostStateBytes + over);

        size->setValueNotifyingHost (0.9f);
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (size->getValue(), over == 0 ? 0.25f : size->getDefaultValue());
    }
}

// The same bytes as a host chunk and as a preset file: the processor treats them like any other
// document that does not parse.
TEST (XmlText, ProcessorSurvivesBrokenUtf8InChunkAndPresetFile)
{
    ScopedTempHome home;
    OrvCore core;
    auto* size = core.getParams().getParameter ("size");
    const auto finding = fuzzerFinding();

    size->setValueNotifyingHost (0.9f);
    const auto chunk = wrappedAsChunk (finding);
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (size->getValue(), size->getDefaultValue());

    const auto file = home.get().getChildFile ("Broken.orvnimbra");
    ASSERT_TRUE (file.replaceWithData (finding.getData(), finding.getSize()));
    EXPECT_NE (core.loadPresetFile (file), orv::PresetLoadResult::loaded);

    // A document in Latin-1 still loads.
    const char* latin1 = "<orv version=\"3\"><program size=\"0.25\" programname=\"Salle \xe9t\xe9\"/></orv>";
    ASSERT_TRUE (file.replaceWithData (latin1, std::strlen (latin1)));
    ASSERT_EQ (core.loadPresetFile (file), orv::PresetLoadResult::loaded);
    EXPECT_FLOAT_EQ (size->getValue(), 0.25f);
}

// A setting or preset file is read only when it is a regular file of a sane size: a pipe, a device
// or a folder under a setting's name gives no document at once instead of holding the caller up.
TEST (XmlText, ReadsADocumentFromRegularFilesOnly)
{
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const auto regular = folder.getChildFile ("Room.orvnimbraparam");
    ASSERT_TRUE (regular.replaceWithText ("<orv><customreverbsettings/></orv>"));
    const auto pipe = folder.getChildFile ("Pipe.orvnimbraparam");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto zero = folder.getChildFile ("Zero.orvnimbraparam");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto subFolder = folder.getChildFile ("Folder.orvnimbraparam");
    ASSERT_TRUE (subFolder.createDirectory());

    const auto document = orv::parseXmlFile (regular);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("orv"));

    for (const auto& file : { pipe, zero, subFolder })
    {
        const BlockWatchdog watchdog ("reading a pipe, a device or a folder as a document", 10000);
        EXPECT_EQ (orv::parseXmlFile (file), nullptr) << file.getFullPathName();
    }
    folder.deleteRecursively();
}
