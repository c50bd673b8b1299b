#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Documents nested far beyond the reader's bound, in each way the earlier bound, which counted
// levels in a walk of its own apart from JUCE's parser, was talked around: "<orv>", then `levels`
// openings, then as many closings. A host died on the first three at 100,000 levels and froze for
// minutes on the one with instructions. Shared by the tests of every path a document takes in.
namespace deepdocuments
{
struct Shape
{
    const char* name;
    const char* opening;
    const char* closing;
    // The reason a preset load gives: the well-formed shapes nest too deeply; the others are not XML
    // at all, and expat says so at their first line.
    const char* reason;
};

inline const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all {
        { "plain", "<a>", "</a>", "nested too deeply" },
        { "a comment inside the start tag", "<a<!--/>-->>", "</a>", "XML error at line 1" },
        { "a quote in a comment inside the start tag", "<a<!--\"/>-->>", "</a>", "XML error at line 1" },
        { "\"/>\" inside an attribute value", "<a b=\"/>\">", "</a>", "nested too deeply" },
        { "an end tag inside CDATA", "<a><![CDATA[</a>]]>", "</a>", "nested too deeply" },
        { "an end tag inside a comment", "<a><!--</a>-->", "</a>", "nested too deeply" },
        { "an end tag inside an instruction", "<a><?p </a> ?>", "</a>", "nested too deeply" },
        { "an end tag escaped", "<a>&lt;/a&gt;", "</a>", "nested too deeply" },
    };
    return all;
}

constexpr size_t kLevels = 100000;

inline std::string document (const Shape& shape, size_t levels = kLevels)
{
    std::string text = "<orv>";
    text.reserve (levels * (std::char_traits<char>::length (shape.opening) + std::char_traits<char>::length (shape.closing)) + 16);
    for (size_t i = 0; i < levels; ++i)
        text += shape.opening;
    for (size_t i = 0; i < levels; ++i)
        text += shape.closing;
    return text + "</orv>";
}
} // namespace deepdocuments
