// The anchor ExpandSection is measured against: the same LZSS format decoded
// the plain way, from one host buffer into another, as a decoder with the
// whole of memory at hand would do it. Not the program's code (the writer's
// LzssDecode grows a vector; this one writes into a fixed region, as the
// viewer does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "helpdb/format.h"

namespace bench {

// Expands `n` coded bytes into `out`, at most `room` bytes; returns how many
// it wrote. An item cut off by the end of the data produces nothing.
inline std::size_t PlainExpand(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room) {
    constexpr unsigned Mask = helpdb::LzssWindowSize - 1;
    constexpr unsigned MinMatch = helpdb::LzssThreshold + 1;
    std::uint8_t window[helpdb::LzssWindowSize];
    std::memset(window, ' ', sizeof window);
    const std::uint8_t* const end = in + n;
    unsigned r = helpdb::LzssFirstWrite;
    std::size_t o = 0;
    // The flag byte sits in the low bits; the high byte counts those left.
    unsigned flags = 0;
    while (o < room) {
        if (((flags >>= 1) & 0x100) == 0) {
            if (in == end) break;
            flags = *in++ | 0xFF00u;
        }
        if (in == end) break;
        if (flags & 1) {
            out[o++] = window[r] = *in++;
            r = (r + 1) & Mask;
            continue;
        }
        if (end - in < 2) break;
        unsigned p = in[0] | ((in[1] & 0xF0u) << 4);
        unsigned k = (in[1] & 0x0Fu) + MinMatch;
        in += 2;
        if (k > room - o) k = static_cast<unsigned>(room - o);
        for (; k; --k, p = (p + 1) & Mask) {
            out[o++] = window[r] = window[p];
            r = (r + 1) & Mask;
        }
    }
    return o;
}

}  // namespace bench
