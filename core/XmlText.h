#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Text and XML from bytes that came from outside: preset files, setting files, the settings file,
    the host's chunk.

    Documents are read by expat, which reads in a loop and in time linear in its input, checks
    the encoding strictly and reports an error with its line. The juce::XmlElement tree is built
    in expat's callbacks, and the depth is counted there too: the code that nests is the code that
    holds the bound, so no text can be read one way by the bound and another way by the parser.
    JUCE's own parser goes a call deeper for each element, loops on some texts and reads past the
    end of others; it reads only texts built into the plug-in.

    The bytes are read as JUCE reads a file's text, so old files keep loading: the text ends at its
    first NUL, a UTF-8 byte-order mark is skipped, strictly valid UTF-8 is read as such and anything
    else as Latin-1 (an old file saved in a Western code page keeps its accents), whatever the XML
    declaration names. Text with a UTF-16 byte-order mark is read as UTF-16.

    A document type declaration is refused where it starts, before any of it is read. None of ours
    has one, and what a declaration can make the parser do happens before the tree builder sees a
    tag: expat copies every attribute default it declares into every start tag of that element, so
    a few kilobytes of defaults over a hundred thousand empty elements kept a host's thread busy
    for minutes, with no bound of the builder's ever crossed.
*/
namespace orv
{
/** The bytes as text, by the rule above (a line of the favourites file). */
juce::String textFromBytes (const void* data, size_t size);

/** Elements inside one another that a document may hold: far more than any document of ours,
    few enough that whatever walks the tree afterwards (JUCE's own copy, write and destructor go a
    call deeper for each) stays within a small stack. */
constexpr int kMaxNesting = 256;

/** Attributes that one element may carry. JUCE's XmlElement looks through its attributes to add
    one, so an element with hundreds of thousands would take minutes to build; ours carry about
    three hundred. */
constexpr int kMaxAttributes = 1024;

/** Different names (of elements and attributes) that one document may use. JUCE keeps every name
    in one sorted list for the whole process and moves the list along for each new one, so a
    document of hundreds of thousands of names would take minutes to build; ours use about three
    hundred and fifty. */
constexpr int kMaxNames = 4096;

/** Why bytes are not a document, in terms a person editing them can act on. */
struct XmlFault
{
    enum class Kind
    {
        none,          // a document
        empty,         // no bytes, or white space only
        notXml,        // no element starts the text: some other kind of file
        cutShort,      // well formed up to where it stops, with elements (or a tag) still open
        syntaxError,   // at `line`
        nestedTooDeep, // more than kMaxNesting elements inside one another, at `line`
        tooManyAttributes,   // an element with more than kMaxAttributes, at `line`
        tooManyNames,        // a document with more than kMaxNames different names, at `line`
        declaresDocumentType // a document type declaration, refused where it starts, at `line`
    };
    Kind kind = Kind::none;
    int line = 0;             // 1 for the first line of the file
    juce::String documentTag; // the name of the element the text starts with, when one does, or
                              // the one its document type declaration names
};

/** The document element, or null with the reason in `fault` (when given). */
std::unique_ptr<juce::XmlElement> parseXmlBytes (const void* data, size_t size, XmlFault* fault = nullptr);

/** The same for a text held in a string (a value of the settings file). */
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

/** The text with each character that XML cannot carry (a control character other than tab and
    line ends, a surrogate, U+FFFE, U+FFFF, anything past U+10FFFF) replaced by U+FFFD. JUCE's
    writer saves such a character as a reference that no reader of XML takes, so one pasted into a
    preset's description would make the whole file unreadable: text a user gives goes through this
    before it goes into a document. */
juce::String withXmlCharactersOnly (const juce::String& text);

/** The file's document element, or null when it cannot be read or parsed. Only a regular file
    of at most kMaxPresetFileBytes is read (see PresetFileAccess.h): a folder, a missing file, a
    pipe, a device or a huge file gives null without waiting. */
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);
} // namespace orv
