#include "core/XmlText.h"

#include "core/PresetFileAccess.h"

#include <cstring>
#include <limits>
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
// JUCE's parser loops for ever on a processing instruction inside an element that text follows
// (<a><?b?>c</a>): it skips the instruction as white space, finds text, rolls back to before the
// instruction and starts again. None of our documents carries one; the XML declaration at the top
// is one too and goes as well, which the parser does not need. Each becomes a space rather than
// nothing, so that the text around it cannot join into a new one ("<" + "<?a?>" + "?b?>"), and
// keeps the line breaks it held, so that a line of the text is the same line of the file.
juce::String withoutProcessingInstructions (const juce::String& text)
{
    auto start = text.indexOf ("<?");
    if (start < 0)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    int from = 0;
    while (start >= 0)
    {
        const auto end = text.indexOf (start + 2, "?>");
        if (end < 0)
            break; // unterminated: the parser reports it without looping
        result << text.substring (from, start) << ' ';
        for (const auto c : text.substring (start, end))
            if (c == '\n' || c == '\r')
                result << juce::String::charToString (c);
        from = end + 2;
        start = text.indexOf (from, "<?");
    }
    return result + text.substring (from);
}

// JUCE's writer saves every character outside ASCII as a reference, whatever the string holds:
// a surrogate, or past U+10FFFF a code point of up to 22 bits, which is what its UTF-8 strings
// carry. Each of those reads back as written, so they stay; beyond them the parser would cut the
// value, and 0 is no character at all.
bool isCharacter (juce::int64 c) noexcept
{
    return c > 0 && c <= 0x3fffff;
}

// Steps p over the reference that follows an '&', in the order the parser tries its forms.
bool skipReference (juce::String::CharPointerType& p) noexcept
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const auto length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }

    if (*p != '#')
        return false;
    ++p;

    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    const int maxDigits = hex ? 8 : 12; // what the parser reads before it gives up
    juce::int64 code = 0;
    int digits = 0;
    for (;; ++p)
    {
        const auto c = *p;
        const int value = hex ? juce::CharacterFunctions::getHexDigitValue (c)
                              : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
        if (value < 0)
            break;
        if (++digits > maxDigits)
            return false;
        code = code * (hex ? 16 : 10) + value;
    }

    if (digits == 0 || *p != ';' || ! isCharacter (code))
        return false;
    ++p;
    return true;
}

// JUCE's parser reads a reference by rules that do not all hold near the end of the text: "&#x"
// and up to eight hex digits right before the end make it step over the terminator and read on
// past the text. Others it reads into a wrong character (decimal digits it does not check, more
// hex digits than it keeps, a code point too large for a string), and any other name goes to its
// DTD entity expansion, which can loop for ever or recurse without end. Our documents carry the
// five predefined entities and references to characters only, as JUCE's writer produces them, so
// a text with any other '&' is not one of ours.
bool hasOnlyCharacterReferences (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() == '&' && ! skipReference (p))
            return false;
    return true;
}

// In a comment or a CDATA section the parser reads no reference, so a bare '&' may stand there,
// and a hand-edited file may hold one ("<!-- bass & drums -->"). Each such '&' is written as
// "&amp;" before the check: where the parser takes the section for what it looks like, that
// changes nothing it keeps (a comment is dropped, our state reads no CDATA), and wherever it
// might read the same characters as text, the '&' is a reference it reads safely. So no '&' the
// parser expands escapes the check, whatever it makes of the markup around it.
juce::String withAmpersandsOfCommentsAndCDataEscaped (const juce::String& text)
{
    if (! text.containsChar ('&'))
        return text;

    struct Section
    {
        const char* start;
        const char* end;
    };
    static constexpr Section sections[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" } };

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    auto p = text.getCharPointer();
    auto copiedUpTo = p;
    const auto copyUpTo = [&] (juce::String::CharPointerType until)
    {
        result.appendCharPointer (copiedUpTo, until);
        copiedUpTo = until;
    };
    while (! p.isEmpty())
    {
        const Section* section = nullptr;
        if (*p == '<')
            for (const auto& candidate : sections)
                if (p.compareUpTo (juce::CharPointer_ASCII (candidate.start), (int) std::strlen (candidate.start)) == 0)
                    section = &candidate;
        if (section == nullptr)
        {
            ++p;
            continue;
        }

        // The parser looks for the end after the whole opening, as here.
        p += (int) std::strlen (section->start);
        const auto close = p.indexOf (juce::CharPointer_ASCII (section->end));
        if (close < 0)
            break; // never closed: not a document, and the check below sees every '&' in it
        const auto end = p + close;
        for (; p != end; ++p)
            if (*p == '&')
            {
                copyUpTo (p + 1);
                result << "amp;";
            }
        p += (int) std::strlen (section->end);
    }
    copyUpTo (text.getCharPointer().findTerminatingNull());
    return result;
}

// JUCE's parser reads each element one call deeper on the stack, and a text nested some tens of
// thousands deep, which fits in a preset's size, runs the thread out of stack (a host's thread
// may have far less than the main thread's). Our documents are four levels deep. This counts as
// the parser nests: one level for each start tag that ends in '>', one less for each end tag.
// Quoted values are skipped only inside a tag, so that no "/>" or '>' in text can hide a level.
bool isNestedDeeperThan (const juce::String& text, size_t maxDepth) noexcept
{
    size_t depth = 0;
    auto p = text.getCharPointer();
    const auto skipPast = [&p] (const char* close)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (close));
        if (at < 0)
            return false; // never closed: the parser stops there
        p += at + (int) std::strlen (close);
        return true;
    };
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            if (! skipPast ("-->"))
                return false;
            continue;
        }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            if (! skipPast ("]]>"))
                return false;
            continue;
        }
        ++p;
        if (*p == '/')
        {
            depth -= depth > 0 ? 1 : 0;
            continue;
        }

        // A start tag, up to its end.
        for (;;)
        {
            if (p.isEmpty())
                return false;
            const auto c = p.getAndAdvance();
            if (c == '"' || c == '\'')
            {
                const auto close = p.indexOf (c);
                if (close < 0)
                    return false;
                p += close + 1;
            }
            else if (c == '/' && *p == '>')
            {
                ++p;
                break;
            }
            else if (c == '>')
            {
                if (++depth > maxDepth)
                    return true;
                break;
            }
        }
    }
    return false;
}

// The characters of a name as the parser takes them: ASCII letters, digits, '_', '-', ':' and
// '.', and letters and digits beyond Latin-1's control range.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    return c >= 0xa0 && juce::CharacterFunctions::isLetterOrDigit (c);
}

// Reads the text as the parser does, in a loop with a stack of the open elements, so that no
// nesting however deep can exhaust the stack. Where the parser is lenient (an end tag it does not
// compare with its start tag) this is strict: it only runs on a text that did not parse, and the
// first thing out of place is where a person should look.
class FaultFinder
{
public:
    explicit FaultFinder (const juce::String& t) : text (t), p (t.getCharPointer()) {}

    XmlFault run()
    {
        if (! skipProlog())
            return fault;
        // A declaration with nothing after it is the start of a document.
        if (p.isEmpty())
            return withKind (XmlFault::Kind::cutShort);
        if (*p != '<')
            return withKind (XmlFault::Kind::notXml);

        std::vector<juce::String> open;
        if (! startTag (open, true))
            return fault;
        while (! open.empty())
        {
            if (p.isEmpty())
                return withKind (XmlFault::Kind::cutShort);
            if (startsWith ("<!--") || startsWith ("<![CDATA[") || startsWith ("<?"))
            {
                if (! skipSection())
                    return fault;
            }
            else if (startsWith ("</"))
            {
                if (! endTag (open))
                    return fault;
            }
            else if (*p == '<')
            {
                if (! startTag (open, false))
                    return fault;
            }
            else if (*p == '&')
            {
                if (! reference())
                    return fault;
            }
            else
                ++p;
        }

        // After the document only what the parser skips may follow.
        if (! skipMisc())
            return fault;
        if (! p.isEmpty())
            return failAt (p);
        return fault;
    }

private:
    using Pointer = juce::String::CharPointerType;

    bool startsWith (const char* s) const noexcept
    {
        return p.compareUpTo (juce::CharPointer_ASCII (s), (int) std::strlen (s)) == 0;
    }

    XmlFault withKind (XmlFault::Kind kind)
    {
        fault.kind = kind;
        return fault;
    }

    int lineAt (Pointer where) const noexcept
    {
        int line = 1;
        for (auto q = text.getCharPointer(); q.getAddress() < where.getAddress();)
        {
            const auto c = q.getAndAdvance();
            if (c == '\n' || (c == '\r' && *q != '\n'))
                ++line;
        }
        return line;
    }

    XmlFault failAt (Pointer where)
    {
        fault.kind = XmlFault::Kind::syntaxError;
        fault.line = lineAt (where);
        return fault;
    }

    bool fail (Pointer where)
    {
        failAt (where);
        return false;
    }

    bool cutShort()
    {
        fault.kind = XmlFault::Kind::cutShort;
        return false;
    }

    juce::String name()
    {
        const auto start = p;
        while (isNameCharacter (*p))
            ++p;
        return juce::String (start, p);
    }

    // A comment, a CDATA section or an instruction, from its opening on. A comment or a section
    // never closed is a fault where it opens, where a person left out its closing; our writer
    // writes neither, but it does start every file with the declaration, so a text that stops
    // inside an instruction is one cut short.
    bool skipSection()
    {
        const auto start = p;
        const bool instruction = startsWith ("<?");
        const char* close = startsWith ("<!--") ? "-->" : instruction ? "?>" : "]]>";
        p += startsWith ("<!--") ? 4 : instruction ? 2 : 9;
        const auto length = p.indexOf (juce::CharPointer_ASCII (close));
        if (length < 0)
            return instruction ? cutShort() : fail (start);
        p += length + (int) std::strlen (close);
        return true;
    }

    // Whether the text from `from` on is the start of a comment, a section or an instruction.
    static bool isOpeningCutShort (Pointer from)
    {
        const juce::String rest (from, from.findTerminatingNull());
        for (const auto* opening : { "<!--", "<![CDATA[", "<?" })
            if (rest.length() < (int) std::strlen (opening) && juce::String (opening).startsWith (rest))
                return true;
        return false;
    }

    bool reference()
    {
        const auto start = p;
        ++p;
        if (skipReference (p))
            return true;
        // A reference the text stops inside ("&am", "&#3") is one cut short.
        auto q = start + 1;
        while (juce::CharacterFunctions::isLetterOrDigit (*q) || *q == '#')
            ++q;
        return q.isEmpty() ? cutShort() : fail (start);
    }

    // White space, comments and instructions, as the parser skips them between the parts.
    bool skipMisc()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (! (startsWith ("<!--") || startsWith ("<?")))
                return true;
            if (! skipSection())
                return false;
        }
    }

    // The parser counts angle brackets to find the declaration's end.
    bool skipDocumentType()
    {
        const auto start = p;
        p += 9;
        for (int depth = 1; depth > 0;)
        {
            if (p.isEmpty())
                return fail (start);
            if (*p == '&')
            {
                if (! reference())
                    return false;
                continue;
            }
            const auto c = p.getAndAdvance();
            depth += c == '<' ? 1 : c == '>' ? -1 : 0;
        }
        return true;
    }

    bool skipProlog()
    {
        if (! skipMisc())
            return false;
        if (startsWith ("<!DOCTYPE") && ! skipDocumentType())
            return false;
        return skipMisc();
    }

    bool quotedValue()
    {
        const auto quote = p.getAndAdvance();
        for (;;)
        {
            if (p.isEmpty())
                return cutShort();
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
                ++p;
        }
    }

    bool startTag (std::vector<juce::String>& open, bool isDocument)
    {
        const auto start = p;
        ++p;
        if (! skipMisc())
            return false;
        const auto tag = name();
        if (tag.isEmpty())
        {
            if (p.isEmpty() || isOpeningCutShort (start))
                return cutShort();
            if (isDocument)
                fault.kind = XmlFault::Kind::notXml;
            else
                failAt (start);
            return false;
        }
        // A name the text stops inside is not yet the name of anything.
        if (p.isEmpty())
            return cutShort();
        if (isDocument)
            fault.documentTag = tag;

        for (;;)
        {
            if (! skipMisc())
                return false;
            if (p.isEmpty())
                return cutShort();
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                if (open.size() >= kMaxNesting)
                {
                    fault.kind = XmlFault::Kind::nestedTooDeep;
                    fault.line = lineAt (start);
                    return false;
                }
                ++p;
                open.push_back (tag);
                return true;
            }
            if (*p == '/' && (p + 1).isEmpty())
                return cutShort();
            if (! isNameCharacter (*p))
                return fail (p);

            name();
            if (! skipMisc())
                return false;
            if (p.isEmpty())
                return cutShort();
            if (*p != '=')
                return fail (p);
            ++p;
            if (! skipMisc())
                return false;
            if (p.isEmpty())
                return cutShort();
            if (*p != '"' && *p != '\'')
                return fail (p);
            if (! quotedValue())
                return false;
        }
    }

    bool endTag (std::vector<juce::String>& open)
    {
        const auto start = p;
        p += 2;
        const auto tag = name();
        p.incrementToEndOfWhitespace();
        if (p.isEmpty())
            return cutShort();
        if (*p != '>' || tag != open.back())
            return fail (start);
        ++p;
        open.pop_back();
        return true;
    }

    const juce::String& text;
    Pointer p;
    XmlFault fault;
};
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    size = juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (data, (int) size);

    size = ::strnlen (reinterpret_cast<const char*> (bytes), size);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (isStrictUtf8 (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    juce::String latin1;
    latin1.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        latin1 += (juce::juce_wchar) bytes[i];
    return latin1;
}

std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size)
{
    const auto text = withAmpersandsOfCommentsAndCDataEscaped (withoutProcessingInstructions (textFromBytes (data, size)));
    // JUCE's parser takes a text cut off inside the start tag of its document element
    // ("<orv version=\"3\"") for a whole document without children; a whole one ends at a '>'.
    if (! text.trimEnd().endsWithChar ('>') || ! hasOnlyCharacterReferences (text) || isNestedDeeperThan (text, kMaxNesting))
        return nullptr;
    return juce::XmlDocument::parse (text);
}

XmlFault findXmlFault (const void* data, size_t size)
{
    const auto raw = textFromBytes (data, size);
    if (raw.trim().isEmpty())
    {
        // Bytes after a NUL are something, though not text.
        const bool onlyText = data == nullptr || ::strnlen (static_cast<const char*> (data), size) == size;
        XmlFault fault;
        fault.kind = onlyText ? XmlFault::Kind::empty : XmlFault::Kind::notXml;
        return fault;
    }
    // The text as the parser reads it, which has the file's lines.
    return FaultFinder (withAmpersandsOfCommentsAndCDataEscaped (withoutProcessingInstructions (raw))).run();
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
