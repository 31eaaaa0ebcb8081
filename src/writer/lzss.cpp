// LZSS coding of section texts in the form the viewer expands: a 4096-byte
// ring of blanks whose first write lands at FEEh, references of 3..18 bytes.
//
// The encoder sees the ring as a stream of 4096 blanks followed by the text:
// a reference then is a copy from 1..4096 bytes back in that stream, which may
// reach into the blanks and may overlap what it produces. The parse is chosen
// by dynamic programming over the longest match at every position, which
// gives the fewest coded bits for the matches found.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

constexpr unsigned N = helpdb::LzssWindowSize;
constexpr unsigned F = helpdb::LzssMaxMatch;
constexpr unsigned MinMatch = helpdb::LzssThreshold + 1;
constexpr unsigned RingMask = N - 1;
constexpr std::uint8_t Blank = 0x20;

// Candidates examined per position; enough for help texts, bounded for runs.
constexpr unsigned MaxChain = 1024;
constexpr unsigned HashBits = 14;

unsigned Hash3(const std::uint8_t* p) {
    unsigned h = (unsigned(p[0]) << 10) ^ (unsigned(p[1]) << 5) ^ p[2];
    return (h * 2654435761u) >> (32 - HashBits);
}

struct Match {
    unsigned length = 0;
    unsigned distance = 0;
};

// Longest match (nearest on ties) for every text position.
std::vector<Match> FindMatches(const std::vector<std::uint8_t>& stream, std::size_t textSize) {
    std::vector<Match> matches(textSize);
    std::vector<int> head(std::size_t{1} << HashBits, -1);
    std::vector<int> prev(stream.size(), -1);
    auto insert = [&](std::size_t s) {
        if (s + MinMatch > stream.size()) return;
        unsigned h = Hash3(&stream[s]);
        prev[s] = head[h];
        head[h] = static_cast<int>(s);
    };
    // The blanks within reach of the first text byte.
    for (std::size_t s = 0; s < N; ++s) insert(s);
    for (std::size_t i = 0; i < textSize; ++i) {
        std::size_t cur = N + i;
        unsigned limit = static_cast<unsigned>(std::min<std::size_t>(F, textSize - i));
        Match best;
        if (limit >= MinMatch) {
            unsigned chain = 0;
            for (int c = head[Hash3(&stream[cur])]; c >= 0 && chain < MaxChain; c = prev[c], ++chain) {
                std::size_t cand = static_cast<std::size_t>(c);
                if (cur - cand > N) break;  // chains run from near to far
                unsigned k = 0;
                while (k < limit && stream[cand + k] == stream[cur + k]) ++k;
                if (k > best.length) {
                    best = {k, static_cast<unsigned>(cur - cand)};
                    if (k == limit) break;
                }
            }
        }
        matches[i] = best;
        insert(cur);
    }
    return matches;
}

class ItemWriter {
public:
    explicit ItemWriter(Bytes& out) : out_(out) {}
    void Literal(std::uint8_t b) {
        Flag(true);
        out_.push_back(b);
    }
    void Reference(unsigned position, unsigned length) {
        Flag(false);
        out_.push_back(static_cast<std::uint8_t>(position & 0xFF));
        out_.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - MinMatch)));
    }

private:
    void Flag(bool literal) {
        if (bit_ == 8) {
            flagAt_ = out_.size();
            out_.push_back(0);
            bit_ = 0;
        }
        if (literal) out_[flagAt_] = static_cast<std::uint8_t>(out_[flagAt_] | (1u << bit_));
        ++bit_;
    }
    Bytes& out_;
    std::size_t flagAt_ = 0;
    unsigned bit_ = 8;
};

}  // namespace

Bytes LzssEncode(std::span<const std::uint8_t> text) {
    const std::size_t n = text.size();
    std::vector<std::uint8_t> stream(N + n, Blank);
    for (std::size_t i = 0; i < n; ++i) stream[N + i] = text[i];
    const std::vector<Match> matches = FindMatches(stream, n);

    // bits[i]: fewest coded bits for text[i..]; a literal costs 9, a reference 17.
    constexpr std::uint64_t LiteralBits = 9, ReferenceBits = 17;
    std::vector<std::uint64_t> bits(n + 1, 0);
    std::vector<unsigned> take(n + 1, 1);
    for (std::size_t i = n; i-- > 0;) {
        bits[i] = LiteralBits + bits[i + 1];
        take[i] = 1;
        for (unsigned k = MinMatch; k <= matches[i].length; ++k) {
            std::uint64_t cost = ReferenceBits + bits[i + k];
            if (cost < bits[i]) {
                bits[i] = cost;
                take[i] = k;
            }
        }
    }

    Bytes out;
    ItemWriter items(out);
    for (std::size_t i = 0; i < n;) {
        if (take[i] == 1) {
            items.Literal(text[i]);
            ++i;
            continue;
        }
        unsigned r = static_cast<unsigned>((helpdb::LzssFirstWrite + i) & RingMask);
        items.Reference((r - matches[i].distance) & RingMask, take[i]);
        i += take[i];
    }
    return out;
}

Bytes LzssDecode(std::span<const std::uint8_t> coded) {
    std::array<std::uint8_t, N> ring;
    ring.fill(Blank);
    unsigned r = helpdb::LzssFirstWrite;
    Bytes out;
    std::size_t in = 0;
    unsigned flags = 0, flagBits = 0;
    auto put = [&](std::uint8_t b) {
        out.push_back(b);
        ring[r] = b;
        r = (r + 1) & RingMask;
    };
    while (true) {
        if (flagBits == 0) {
            if (in == coded.size()) break;
            flags = coded[in++];
            flagBits = 8;
        }
        if (in == coded.size()) break;
        std::uint8_t b1 = coded[in++];
        bool literal = flags & 1;
        flags >>= 1;
        --flagBits;
        if (literal) {
            put(b1);
            continue;
        }
        // A reference cut off by the end of the data produces nothing.
        if (in == coded.size()) break;
        std::uint8_t b2 = coded[in++];
        unsigned p = b1 | ((b2 & 0xF0u) << 4);
        unsigned k = (b2 & 0x0Fu) + MinMatch;
        for (unsigned j = 0; j < k; ++j) put(ring[(p + j) & RingMask]);
    }
    return out;
}

}  // namespace writer
