#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <memory>

/*  Why a preset file did not load, in words a user can act on. A preset the reader refuses (a bare
    "&" typed into it by hand, a file cut short, a file of some other program), one far too large
    to be a preset, or one that cannot be opened at all is still a file the user may care about:
    they are told which one and why, instead of a click that seems to do nothing. A file that is
    ours but broken says where: cut short (as a write that stopped leaves it), or the line of its
    first XML error (as a hand edit leaves it).
*/
namespace orv
{
class PresetLoadResult
{
public:
    enum class Kind
    {
        loaded,
        missing,        // nothing at that path (any more)
        empty,          // a file with nothing in it
        notAPresetFile, // another kind of file, or another program's XML
        cutShort,       // one of our documents up to where it stops, its elements still open
        xmlError,       // an XML error, at line()
        nestedTooDeep,  // elements inside one another far beyond any document of ours
        tooManyAttributes,    // an element with far more attributes than any of ours
        tooManyNames,         // far more different names than any document of ours uses
        declaresDocumentType, // a document type declaration, which none of ours has
        tooLarge,       // a regular file beyond any real preset's size
        cannotBeRead    // a folder, a pipe, a device, no permission, a read error
    };

    constexpr PresetLoadResult() noexcept = default;
    constexpr PresetLoadResult (Kind k, int lineOfError = 0) noexcept : kindOfResult (k), lineNumber (lineOfError) {}

    static const PresetLoadResult loaded, missing, empty, notAPresetFile, cutShort, nestedTooDeep, tooManyAttributes,
        tooManyNames, declaresDocumentType, tooLarge, cannotBeRead;
    /** An XML error at a line of the file, 1 for the first; 0 when no line can be named. */
    static constexpr PresetLoadResult xmlErrorAt (int line) noexcept { return { Kind::xmlError, line }; }

    constexpr Kind kind() const noexcept { return kindOfResult; }
    constexpr int line() const noexcept { return lineNumber; }

    constexpr bool operator== (const PresetLoadResult&) const noexcept = default;

private:
    Kind kindOfResult = Kind::loaded;
    int lineNumber = 0;
};

inline constexpr PresetLoadResult PresetLoadResult::loaded { PresetLoadResult::Kind::loaded };
inline constexpr PresetLoadResult PresetLoadResult::missing { PresetLoadResult::Kind::missing };
inline constexpr PresetLoadResult PresetLoadResult::empty { PresetLoadResult::Kind::empty };
inline constexpr PresetLoadResult PresetLoadResult::notAPresetFile { PresetLoadResult::Kind::notAPresetFile };
inline constexpr PresetLoadResult PresetLoadResult::cutShort { PresetLoadResult::Kind::cutShort };
inline constexpr PresetLoadResult PresetLoadResult::nestedTooDeep { PresetLoadResult::Kind::nestedTooDeep };
inline constexpr PresetLoadResult PresetLoadResult::tooManyAttributes { PresetLoadResult::Kind::tooManyAttributes };
inline constexpr PresetLoadResult PresetLoadResult::tooManyNames { PresetLoadResult::Kind::tooManyNames };
inline constexpr PresetLoadResult PresetLoadResult::declaresDocumentType { PresetLoadResult::Kind::declaresDocumentType };
inline constexpr PresetLoadResult PresetLoadResult::tooLarge { PresetLoadResult::Kind::tooLarge };
inline constexpr PresetLoadResult PresetLoadResult::cannotBeRead { PresetLoadResult::Kind::cannotBeRead };

/** The reason as reasonText gives it, for test output. */
std::ostream& operator<< (std::ostream& out, const PresetLoadResult& result);

/** The file's XML document, whatever its root element, or null with the reason in `result`. Only
    a regular file of at most kMaxPresetFileBytes is read, without waiting on anything (see
    PresetFileAccess.h). A text that does not parse is told apart as empty, not XML or another
    program's (notAPresetFile), cut short, nested too deeply, too many attributes or names, a
    document type declared, or an XML error at a line. */
std::unique_ptr<juce::XmlElement> readXmlDocument (const juce::File& file, PresetLoadResult& result);

/** The file's preset document: as readXmlDocument, and a root other than "orv", or one with no element
    in it, is notAPresetFile. */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, PresetLoadResult& result);

/** "not a preset file" (or what `whatItShouldBe` names: "a setting file"), "the file is empty",
    "cut short", "nested too deeply", "too many attributes in one element", "too many different
    names", "the document declares a document type", "XML error at line 12", "too large", "cannot
    be read", or empty for a loaded one. */
juce::String reasonText (PresetLoadResult result, const juce::String& whatItShouldBe = "a preset file");

/** The short message that names the file and the reason, as the browser and the preset bar show it. */
juce::String presetNotLoadedMessage (const juce::File& file, PresetLoadResult result);
/** The same for an edit of the file's metadata that was refused. */
juce::String presetNotChangedMessage (const juce::File& file, PresetLoadResult result);
} // namespace orv
