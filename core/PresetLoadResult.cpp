/*
 * Turns a path into an XML document or into the reason it gave none, and turns that reason into
 * the words a user reads. readXmlDocument checks the path with stat first (missing, not a regular
 * file, over the size bound), then reads it through readRegularFile and parses it, mapping a parse
 * fault through resultFor. readPresetDocument narrows that to documents whose "orv" root holds at
 * least one element. reasonText gives each kind its phrase, and the stream operator and both
 * message builders reuse it.
 */
#include "core/PresetLoadResult.h"

#include "core/PresetFileAccess.h"
#include "core/XmlText.h"

#include <cerrno>
#include <ostream>
#include <sys/stat.h>

namespace orv
{
namespace
{
const char* const kPresetRoot = "orv";

// A text that did not parse, in the words of the message. Our documents all start with an "orv"
// element: a text that starts with another is another program's, broken or not.
PresetLoadResult resultFor (const XmlFault& fault)
{
    // The root's name outranks the fault's kind, compared ignoring case: an "html" document cut
    // short is notAPresetFile, not cutShort, while an "ORV" one stays cutShort.
    if (fault.documentTag.isNotEmpty() && ! fault.documentTag.equalsIgnoreCase (kPresetRoot))
        return PresetLoadResult::notAPresetFile;
    switch (fault.kind)
    {
        case XmlFault::Kind::empty: return PresetLoadResult::empty;
        case XmlFault::Kind::notXml: return PresetLoadResult::notAPresetFile;
        case XmlFault::Kind::cutShort: return PresetLoadResult::cutShort;
        case XmlFault::Kind::nestedTooDeep: return PresetLoadResult::nestedTooDeep;
        case XmlFault::Kind::tooManyAttributes: return PresetLoadResult::tooManyAttributes;
        case XmlFault::Kind::tooManyNames: return PresetLoadResult::tooManyNames;
        case XmlFault::Kind::declaresDocumentType: return PresetLoadResult::declaresDocumentType;
        case XmlFault::Kind::syntaxError: return PresetLoadResult::xmlErrorAt (fault.line);
        // A fault of kind none, or any kind not listed, falls through to an XML error with no
        // line, so a null document never leaves the result at loaded.
        case XmlFault::Kind::none: break;
    }
    return PresetLoadResult::xmlErrorAt (0);
}
} // namespace

std::unique_ptr<juce::XmlElement> readXmlDocument (const juce::File& file, PresetLoadResult& result)
{
    struct stat info {};
    // For an empty File, stat is never called, so it counts as gone without looking at a stale
    // errno. stat follows links, so a link to a regular preset passes these checks as that file.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        const bool gone = file == juce::File() || errno == ENOENT;
        // A link whose target is gone is there but unreadable, not missing.
        result = gone && ! file.isSymbolicLink() ? PresetLoadResult::missing : PresetLoadResult::cannotBeRead;
        return nullptr;
    }
    if (! S_ISREG (info.st_mode))
    {
        result = PresetLoadResult::cannotBeRead;
        return nullptr;
    }
    // The size is checked before anything is opened: a 5 MB file with the preset extension is
    // tooLarge without a byte of it read.
    if ((juce::int64) info.st_size > kMaxPresetFileBytes)
    {
        result = PresetLoadResult::tooLarge;
        return nullptr;
    }

    juce::MemoryBlock bytes;
    // If the read fails and the file is still regular and within the bound, or is gone since the
    // stat, the result is cannotBeRead; only a file now over the bound is tooLarge.
    if (! readRegularFile (file, bytes))
    {
        // It may have grown past the bound since it was looked at.
        result = isRegularFileWithin (file, kMaxPresetFileBytes) || ! file.existsAsFile() ? PresetLoadResult::cannotBeRead
                                                                                          : PresetLoadResult::tooLarge;
        return nullptr;
    }
    XmlFault fault;
    auto document = parseXmlBytes (bytes.getData(), bytes.getSize(), &fault);
    if (document == nullptr)
    {
        result = resultFor (fault);
        return nullptr;
    }
    result = PresetLoadResult::loaded;
    return document;
}

std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, PresetLoadResult& result)
{
    auto document = readXmlDocument (file, result);
    // The state reader takes its values from the root's first element: a root of ours with
    // nothing in it would load as every default, not as the sound the file stands for.
    if (document != nullptr && (! document->getTagName().equalsIgnoreCase (kPresetRoot) || document->getFirstChildElement() == nullptr))
    {
        // The root name is compared ignoring case, so an "ORV" root is accepted here as it is in
        // resultFor.
        result = PresetLoadResult::notAPresetFile;
        return nullptr;
    }
    return document;
}

juce::String reasonText (PresetLoadResult result, const juce::String& whatItShouldBe)
{
    switch (result.kind())
    {
        case PresetLoadResult::Kind::notAPresetFile: return "not " + whatItShouldBe;
        case PresetLoadResult::Kind::empty: return "the file is empty";
        case PresetLoadResult::Kind::cutShort: return "cut short";
        case PresetLoadResult::Kind::nestedTooDeep: return "nested too deeply";
        case PresetLoadResult::Kind::tooManyAttributes: return "too many attributes in one element";
        case PresetLoadResult::Kind::tooManyNames: return "too many different names";
        case PresetLoadResult::Kind::declaresDocumentType: return "the document declares a document type";
        case PresetLoadResult::Kind::xmlError:
            return result.line() > 0 ? "XML error at line " + juce::String (result.line()) : juce::String ("XML error");
        case PresetLoadResult::Kind::tooLarge: return "too large";
        // A user sees missing and cannot-be-read as the same phrase; the stream operator below
        // keeps them apart for test output.
        case PresetLoadResult::Kind::missing:
        case PresetLoadResult::Kind::cannotBeRead: return "cannot be read";
        case PresetLoadResult::Kind::loaded: break;
    }
    return {};
}

std::ostream& operator<< (std::ostream& out, const PresetLoadResult& result)
{
    return out << (result == PresetLoadResult::loaded ? juce::String ("loaded")
                   : result == PresetLoadResult::missing ? juce::String ("missing")
                                                         : reasonText (result));
}

juce::String presetNotLoadedMessage (const juce::File& file, PresetLoadResult result)
{
    // Only the name without its extension is quoted: "Pad 2.xml" gives "The preset "Pad 2" was not
    // loaded: too large."
    return "The preset \"" + file.getFileNameWithoutExtension() + "\" was not loaded: " + reasonText (result) + ".";
}

juce::String presetNotChangedMessage (const juce::File& file, PresetLoadResult result)
{
    return "The preset \"" + file.getFileNameWithoutExtension() + "\" was not changed: " + reasonText (result) + ".";
}
} // namespace orv
