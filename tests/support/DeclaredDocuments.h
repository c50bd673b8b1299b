#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Documents that declare a document type, each in a shape a declaration can take, in front of a
// document the plug-in would otherwise load. The first is the one that froze a host: defaults an
// attribute list declares are copied by expat into every start tag of their element, before the
// tree builder sees the tag, so a few kilobytes of them over many empty elements cost minutes
// while no bound of the builder's was ever crossed. Every shape is refused where the declaration
// starts. Shared by the tests of every path a document takes in, and by the benchmark.
namespace declareddocuments
{
struct Shape
{
    const char* name;
    std::string declaration; // goes in front of the document
    std::string filler;      // goes, repeated, in front of the document element's end tag
};

// An attribute list for the element "b" of `defaults` attributes, each with a default value.
inline std::string manyDefaults (size_t defaults)
{
    std::string list = "<!DOCTYPE orv [<!ATTLIST b";
    for (size_t i = 0; i < defaults; ++i)
        list += " a" + std::to_string (i) + " CDATA \"v\"";
    return list + ">]>";
}

// `defaults` and `valueBytes` are kept small here, so that a test run against a reader that takes
// the declaration in still ends soon; the benchmark fills them to the preset file limit.
inline std::vector<Shape> shapes (size_t defaults = 1000, size_t valueBytes = 100000)
{
    return {
        { "an attribute list of many defaults", manyDefaults (defaults), "<b/>" },
        { "one long default value", "<!DOCTYPE orv [<!ATTLIST b a CDATA \"" + std::string (valueBytes, 'v') + "\">]>", "<b/>" },
        { "an element declaration", "<!DOCTYPE orv [<!ELEMENT orv ANY>]>", "" },
        { "a notation declaration", "<!DOCTYPE orv [<!NOTATION n SYSTEM \"n\">]>", "" },
        { "an entity declaration", "<!DOCTYPE orv [<!ENTITY e \"x\">]>", "" },
        { "an internal subset with nothing in it", "<!DOCTYPE orv []>", "" },
        { "no internal subset", "<!DOCTYPE orv>", "" },
        { "an external subset", "<!DOCTYPE orv SYSTEM \"orv.dtd\">", "" },
        { "after comments and an instruction", "<?xml version=\"1.0\"?>\n<!-- saved -->\n<?p x?>\n<!DOCTYPE orv>", "" },
    };
}

constexpr const char* kReason = "the document declares a document type";

// The declaration, then the document with the filler repeated `fillers` times before its last end
// tag. The document must end with an end tag.
inline std::string document (const Shape& shape, const std::string& body, size_t fillers = 1000)
{
    const auto end = body.rfind ("</");
    std::string text = shape.declaration + "\n";
    text.reserve (text.size() + body.size() + fillers * shape.filler.size());
    text.append (body, 0, end);
    for (size_t i = 0; i < fillers; ++i)
        text += shape.filler;
    return text + body.substr (end);
}
} // namespace declareddocuments
