#include "core/XmlText.h"

#include "core/PresetFileAccess.h"

#include <cstring>
#include <limits>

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
// nothing, so that the text around it cannot join into a new one ("<" + "<?a?>" + "?b?>").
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
    if (! text.trimEnd().endsWithChar ('>') || ! hasOnlyCharacterReferences (text))
        return nullptr;
    return juce::XmlDocument::parse (text);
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
