#pragma once

// The plug-in's state chunk for a document, as the processor writes it with the framework's
// binary XML: a magic number and the text's length, each four bytes little-endian, the text and
// a closing NUL. A preset file holds the same document the state does. No JUCE is needed to make
// one, so hosts of every format in the tests hand these over.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvtest
{
/** The eight bytes before a text of textLength bytes. */
inline std::string stateChunkHead (std::uint32_t textLength)
{
    std::string head;
    for (const std::uint32_t value : { std::uint32_t { 0x21324356 }, textLength })
        for (int shift = 0; shift < 32; shift += 8)
            head.push_back ((char) ((value >> shift) & 0xff));
    return head;
}

inline std::vector<char> stateChunkOf (const std::string& text)
{
    const auto head = stateChunkHead ((std::uint32_t) text.size());
    std::vector<char> chunk (head.size() + text.size() + 1, 0);
    std::copy (head.begin(), head.end(), chunk.begin());
    std::copy (text.begin(), text.end(), chunk.begin() + (std::ptrdiff_t) head.size());
    return chunk;
}
} // namespace orvtest
