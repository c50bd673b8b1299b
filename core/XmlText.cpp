#include "core/XmlText.h"

#include "core/PresetFileAccess.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace orv
{
namespace
{
bool isContinuation (juce::uint8 b) noexcept { return (b & 0xc0) == 0x80; }

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF, every continuation byte
// of the form 10xxxxxx.
bool isStrictUtf8 (const juce::uint8* s, size_t size) noexcept
{
    size_t i = 0;
    while (i < size)
    {
        const auto b = s[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint8 low = 0x80, high = 0xbf; // allowed range of the second byte
        if (b >= 0xc2 && b <= 0xdf)
            extra = 1;
        else if (b >= 0xe0 && b <= 0xef)
        {
            extra = 2;
            if (b == 0xe0)
                low = 0xa0;
            else if (b == 0xed)
                high = 0x9f;
        }
        else if (b >= 0xf0 && b <= 0xf4)
        {
            extra = 3;
            if (b == 0xf0)
                low = 0x90;
            else if (b == 0xf4)
                high = 0x8f;
        }
        else
            return false;

        if (size - i <= (size_t) extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (! isContinuation (s[i + (size_t) k]))
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool isUtf16 (const juce::uint8* bytes, size_t size) noexcept
{
    return size >= 2
           && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes));
}

bool isXmlSpace (juce::uint8 b) noexcept { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// The bytes of an 8-bit text as the reader takes them: up to the first NUL, without a UTF-8
// byte-order mark, and in the encoding they are valid in.
struct EightBitText
{
    const juce::uint8* bytes;
    size_t size;
    bool bytesAfterTheEnd; // a NUL, and perhaps more, after the text
    const char* encoding;
};

EightBitText eightBitText (const juce::uint8* bytes, size_t size) noexcept
{
    const auto length = bytes != nullptr ? ::strnlen (reinterpret_cast<const char*> (bytes), size) : 0;
    EightBitText text { bytes, length, length < size, "UTF-8" };
    if (text.size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text.bytes))
    {
        text.bytes += 3;
        text.size -= 3;
    }
    if (! isStrictUtf8 (text.bytes, text.size))
        text.encoding = "ISO-8859-1";
    return text;
}

juce::String latin1Text (const juce::uint8* bytes, size_t size)
{
    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        text += (juce::juce_wchar) bytes[i];
    return text;
}

bool isNameStart (juce::uint8 b) noexcept
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

bool isNameByte (juce::uint8 b) noexcept
{
    return isNameStart (b) || (b >= '0' && b <= '9') || b == '-' || b == '.';
}

// Builds the tree as expat reads the text, as JUCE's parser builds it: attributes in the order
// written (those a DTD only defaults are left out), a text element for each run of character data
// between two tags that holds more than white space, and one for each CDATA section whatever it
// holds. Comments and processing instructions carry nothing. A document type declaration stops
// the parser as it starts (see XmlText.h): with none, no entity, attribute default or external
// subset can be declared, so what expat hands the builder is what the text holds.
class TreeBuilder
{
public:
    TreeBuilder (const char* encoding, int linesBefore)
        : parser (XML_ParserCreate (encoding)), lineOffset (linesBefore), latin1 (std::strcmp (encoding, "ISO-8859-1") == 0)
    {
        if (parser == nullptr)
            return;
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetCharacterDataHandler (parser, &TreeBuilder::characters);
        XML_SetCdataSectionHandler (parser, &TreeBuilder::startCData, &TreeBuilder::endCData);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::startDocumentType);
        XML_SetXmlDeclHandler (parser, &TreeBuilder::declaration);
        XML_SetCommentHandler (parser, &TreeBuilder::comment);
        XML_SetProcessingInstructionHandler (parser, &TreeBuilder::instruction);
        open.reserve (kMaxNesting);
    }

    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    // The whole text in one go; the tree, or null with `fault` set.
    std::unique_ptr<juce::XmlElement> parse (const juce::uint8* bytes, size_t size, bool eightBit)
    {
        if (parser == nullptr)
        {
            fault.kind = XmlFault::Kind::notXml; // out of memory: nothing was read
            return nullptr;
        }

        constexpr size_t kPiece = 1 << 30; // XML_Parse takes an int
        auto status = XML_STATUS_OK;
        size_t done = 0;
        do
        {
            const auto piece = juce::jmin (size - done, kPiece);
            status = XML_Parse (parser, reinterpret_cast<const char*> (bytes + done), (int) piece, done + piece == size);
            done += piece;
        } while (status == XML_STATUS_OK && done < size);

        if (status == XML_STATUS_OK && root != nullptr && open.empty())
            return std::move (root);

        if (fault.kind == XmlFault::Kind::none)
            describeError (bytes, size, eightBit);
        return nullptr;
    }

    XmlFault fault;

private:
    struct OpenElement
    {
        juce::XmlElement* element;
        // Linked to the element when it closes, in one pass: XmlElement appends a child by walking
        // to the end of the list.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& of (void* user) { return *static_cast<TreeBuilder*> (user); }

    // False once the document uses more different names than kMaxNames.
    bool knowsOrAdds (const XML_Char* name)
    {
        if (names.count (name) != 0)
            return true;
        if ((int) names.size() >= kMaxNames)
            return false;
        names.emplace (name);
        return true;
    }

    int line() const { return (int) XML_GetCurrentLineNumber (parser) + lineOffset; }

    void stop (XmlFault::Kind kind)
    {
        fault.kind = kind;
        fault.line = line();
        stopped = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void addText (juce::String content)
    {
        if (! open.empty())
            open.back().children.emplace_back (juce::XmlElement::createTextElement (content));
    }

    void flushText()
    {
        if (text.empty())
            return;
        const auto content = juce::String::fromUTF8 (text.data(), (int) text.size());
        text.clear();
        if (content.containsNonWhitespaceChars())
            addText (content);
    }

    // Where the text before the document element ends, for a document whose first tag is broken.
    void afterProlog()
    {
        if (root == nullptr)
            prologEnd = (size_t) XML_GetCurrentByteIndex (parser) + (size_t) XML_GetCurrentByteCount (parser);
    }

    static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = of (user);
        if (b.stopped)
            return;
        if ((int) b.open.size() >= kMaxNesting)
            return b.stop (XmlFault::Kind::nestedTooDeep);
        const int specified = XML_GetSpecifiedAttributeCount (b.parser);
        if (specified / 2 > kMaxAttributes)
            return b.stop (XmlFault::Kind::tooManyAttributes);
        if (! b.knowsOrAdds (name))
            return b.stop (XmlFault::Kind::tooManyNames);
        for (int i = 0; i + 1 < specified; i += 2)
            if (! b.knowsOrAdds (attributes[i]))
                return b.stop (XmlFault::Kind::tooManyNames);

        b.flushText();
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (int i = 0; i + 1 < specified; i += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[i])), juce::String::fromUTF8 (attributes[i + 1]));

        auto* raw = element.get();
        if (b.root == nullptr)
        {
            b.root = std::move (element);
            b.fault.documentTag = raw->getTagName();
        }
        else
            b.open.back().children.push_back (std::move (element));
        b.open.push_back ({ raw, {} });
    }

    static void XMLCALL endElement (void* user, const XML_Char*)
    {
        auto& b = of (user);
        if (b.stopped || b.open.empty())
            return;
        b.flushText();
        auto closed = std::move (b.open.back());
        b.open.pop_back();
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());
    }

    static void XMLCALL characters (void* user, const XML_Char* s, int length)
    {
        auto& b = of (user);
        if (! b.stopped)
            b.text.append (s, (size_t) length);
    }

    static void XMLCALL startCData (void* user)
    {
        auto& b = of (user);
        b.flushText();
    }

    static void XMLCALL endCData (void* user)
    {
        auto& b = of (user);
        if (b.stopped)
            return;
        b.addText (juce::String::fromUTF8 (b.text.data(), (int) b.text.size()));
        b.text.clear();
    }

    // Called once the declaration's name (and external identifier) is read, before its internal
    // subset: nothing it declares is read. The name it gives is the element the document claims to
    // start with, so a web page's "html" still reads as another program's file.
    static void XMLCALL startDocumentType (void* user, const XML_Char* name, const XML_Char*, const XML_Char*, int)
    {
        auto& b = of (user);
        if (b.stopped)
            return;
        if (name != nullptr)
            b.fault.documentTag = juce::String::fromUTF8 (name);
        b.stop (XmlFault::Kind::declaresDocumentType);
    }

    static void XMLCALL declaration (void* user, const XML_Char*, const XML_Char*, int) { of (user).afterProlog(); }
    static void XMLCALL comment (void* user, const XML_Char*) { of (user).afterProlog(); }
    static void XMLCALL instruction (void* user, const XML_Char*, const XML_Char*) { of (user).afterProlog(); }

    // expat's error in the terms of XmlFault. A text that stops inside a tag, a reference or the
    // document is one cut short, as a write that stopped leaves it; a comment never closed is a
    // fault where it opens, where a person left out its end.
    void describeError (const juce::uint8* bytes, size_t size, bool eightBit)
    {
        const auto code = XML_GetErrorCode (parser);
        const auto at = (size_t) juce::jmax ((XML_Index) 0, XML_GetCurrentByteIndex (parser));
        fault.line = line();

        if (root == nullptr && eightBit)
            fault.documentTag = firstTagAfterProlog (bytes, size);

        const bool commentOpensThere = eightBit && at + 4 <= size && std::memcmp (bytes + at, "<!--", 4) == 0;
        if (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_PARTIAL_CHAR
            || (code == XML_ERROR_UNCLOSED_TOKEN && ! commentOpensThere))
            fault.kind = XmlFault::Kind::cutShort;
        else if (root != nullptr || fault.documentTag.isNotEmpty() || ! eightBit)
            fault.kind = XmlFault::Kind::syntaxError;
        else
            fault.kind = XmlFault::Kind::notXml;
    }

    // The name after the first '<' that follows the declaration, comments and instructions, when
    // a name follows it: the element the text starts with, though its tag
    // is broken.
    juce::String firstTagAfterProlog (const juce::uint8* bytes, size_t size) const
    {
        auto p = juce::jmin (prologEnd, size);
        while (p < size && isXmlSpace (bytes[p]))
            ++p;
        if (p + 1 >= size || bytes[p] != '<' || ! isNameStart (bytes[p + 1]))
            return {};
        const auto start = ++p;
        while (p < size && isNameByte (bytes[p]))
            ++p;
        // A name the text stops inside is not yet the name of anything.
        if (p == size)
            return {};
        const auto* name = reinterpret_cast<const char*> (bytes + start);
        return latin1 ? latin1Text (bytes + start, p - start) : juce::String::fromUTF8 (name, (int) (p - start));
    }

    XML_Parser parser;
    const int lineOffset;
    const bool latin1;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string text;
    std::unordered_set<std::string> names;
    size_t prologEnd = 0;
    bool stopped = false;
};
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    size = juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (isUtf16 (bytes, size))
    {
        // Read as 16-bit units, which a line of a file need not be aligned for.
        const juce::MemoryBlock aligned (data, size);
        return juce::String::createStringFromData (aligned.getData(), (int) size);
    }

    const auto text = eightBitText (bytes, size);
    if (std::strcmp (text.encoding, "UTF-8") == 0)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text.bytes), (int) text.size);
    return latin1Text (text.bytes, text.size);
}

juce::String withXmlCharactersOnly (const juce::String& text)
{
    const auto isXmlCharacter = [] (juce::juce_wchar c)
    {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
               || (c >= 0x10000 && c <= 0x10ffff);
    };
    bool clean = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && clean;)
        clean = isXmlCharacter (p.getAndAdvance());
    if (clean)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += juce::String::charToString (isXmlCharacter (c) ? c : (juce::juce_wchar) 0xfffd);
    }
    return result;
}

std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size, XmlFault* fault)
{
    XmlFault ignored;
    auto& result = fault != nullptr ? *fault : ignored;
    result = {};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr)
        size = 0;

    if (isUtf16 (bytes, size))
    {
        TreeBuilder builder ("UTF-16", 0);
        auto document = builder.parse (bytes, size, false);
        result = builder.fault;
        return document;
    }

    const auto text = eightBitText (bytes, size);
    // White space before the declaration, which XML does not allow there, was always read, and
    // leaves the lines of the file as they are.
    size_t start = 0;
    int linesBefore = 0;
    while (start < text.size && isXmlSpace (text.bytes[start]))
    {
        const auto b = text.bytes[start++];
        if (b == '\n' || (b == '\r' && (start == text.size || text.bytes[start] != '\n')))
            ++linesBefore;
    }
    if (start == text.size)
    {
        // Bytes after a NUL are something, though not text.
        result.kind = text.bytesAfterTheEnd ? XmlFault::Kind::notXml : XmlFault::Kind::empty;
        return nullptr;
    }

    TreeBuilder builder (text.encoding, linesBefore);
    auto document = builder.parse (text.bytes + start, text.size - start, true);
    result = builder.fault;
    return document;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    return parseXmlBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    // A regular file of a sane size only: a pipe or a device under a setting's name must not hold
    // the caller up.
    juce::MemoryBlock bytes;
    if (! readRegularFile (file, bytes))
        return nullptr;
    return parseXmlBytes (bytes.getData(), bytes.getSize());
}
} // namespace orv
