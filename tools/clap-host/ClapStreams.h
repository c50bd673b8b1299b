#pragma once

#include <clap/stream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// The streams of the state extension, over bytes in memory. Real hosts' streams may move only part
// of a request per call, so both can be limited to a number of bytes per call; a plug-in must loop.
class ClapMemoryOutStream
{
public:
    explicit ClapMemoryOutStream (uint64_t maxBytesPerCall = std::numeric_limits<uint64_t>::max())
        : limit (maxBytesPerCall)
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<ClapMemoryOutStream*> (s->ctx);
            const auto n = std::min (size, self.limit);
            const auto* first = static_cast<const char*> (data);
            self.bytes.insert (self.bytes.end(), first, first + n);
            return (int64_t) n;
        };
    }

    ClapMemoryOutStream (const ClapMemoryOutStream&) = delete;
    ClapMemoryOutStream& operator= (const ClapMemoryOutStream&) = delete;

    std::vector<char> bytes;
    clap_ostream_t stream {};

private:
    uint64_t limit;
};

class ClapMemoryInStream
{
public:
    // A failing stream reports an error on every read, as a broken file or socket would.
    explicit ClapMemoryInStream (std::vector<char> data, uint64_t maxBytesPerCall = std::numeric_limits<uint64_t>::max(),
                                 bool fail = false)
        : bytes (std::move (data)), failing (fail), limit (maxBytesPerCall)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<ClapMemoryInStream*> (s->ctx);

            if (self.failing)
                return -1;

            const auto n = std::min ({ size, self.limit, (uint64_t) (self.bytes.size() - self.position) });
            std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return (int64_t) n;
        };
    }

    ClapMemoryInStream (const ClapMemoryInStream&) = delete;
    ClapMemoryInStream& operator= (const ClapMemoryInStream&) = delete;

    std::vector<char> bytes;
    size_t position = 0;
    bool failing;
    clap_istream_t stream {};

private:
    uint64_t limit;
};
