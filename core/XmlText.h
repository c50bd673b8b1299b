#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Text and XML from bytes that came from outside: preset files, setting files, the host's chunk.

    JUCE's own path from bytes to a parsed document (File::loadFileAsString, parseXML of a file,
    AudioProcessor::getXmlFromBinary) trusts its UTF-8 check, which takes a lead byte followed by
    any byte, a NUL included, for a character; the parser then steps over the terminator and reads
    past the end of the text. So bytes go through here instead: the text ends at its first NUL,
    a UTF-8 byte-order mark is dropped, strictly valid UTF-8 is read as such, and anything else is
    read byte by byte as Latin-1, so an old file saved in a Western code page still loads with its
    accents. Text with a UTF-16 byte-order mark is left to JUCE, whose UTF-16 reading is safe.

    Before parsing, processing instructions (<?...?>) are taken out: JUCE's parser loops for ever
    on one that text follows inside an element. A text that does not end at a '>' (after white
    space) is cut off and does not parse, nor does one in which an '&' starts anything but one of
    the five predefined entities or a complete reference to a character: JUCE's parser reads past
    the end of a text that ends inside "&#x", and sends other names to an entity expansion that
    can loop for ever. Inside a comment or a CDATA section, where the parser reads no reference,
    a bare '&' may stand. Nor does a text parse whose elements lie more than kMaxNesting deep
    inside one another: the parser goes a call deeper for each, and runs out of stack long before
    it runs out of a preset's bytes.
*/
namespace orv
{
juce::String textFromBytes (const void* data, size_t size);

/** Elements inside one another that a text may hold and still parse: far more than any document
    of ours, far fewer than would run a thread out of stack in the parser. */
constexpr size_t kMaxNesting = 256;

/** The document element, or null when the text does not parse. */
std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size);

/** What a person editing the bytes would have to mend, for bytes that parseXmlBytes refuses. */
struct XmlFault
{
    enum class Kind
    {
        none,      // nothing found: the text is a whole document as far as this can tell
        empty,     // no bytes, or white space only
        notXml,    // no element starts the text: some other kind of file
        cutShort,  // well formed up to where it stops, with elements (or a tag) still open
        syntaxError,
        nestedTooDeep // more than kMaxNesting elements inside one another, from `line` on
    };
    Kind kind = Kind::none;
    int line = 0;              // of a syntax error, 1 for the first line of the file
    juce::String documentTag;  // the name of the element the text starts with, when one does
};

/** Walks the text as parseXmlBytes reads it and stops at the first thing that is not XML: a
    character or a tag out of place, a section never closed, an end tag that closes another
    element, a reference it does not read, text after the document. Running out of text inside
    the document is a text cut short. */
XmlFault findXmlFault (const void* data, size_t size);

/** The file's document element, or null when it cannot be read or parsed. Only a regular file
    of at most kMaxPresetFileBytes is read (see PresetFileAccess.h): a folder, a missing file, a
    pipe, a device or a huge file gives null without waiting. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);
} // namespace orv
