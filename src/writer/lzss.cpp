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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Candidates examined per position; enough for help texts, bounded.
constexpr unsigned MaxChain = 1024;
// Buckets of the hash tables: few for a short text, whose chains stay under
// MaxChain whatever their number, so that the matches are the same.
constexpr unsigned ShortHashBits = 10;
constexpr unsigned HashBits = 14;

// Of the ring's 4096 blanks only the last F can give a match that no nearer
// blank gives as well (further back, a reference copies blanks just the
// same), so the stream the matches are found in is F blanks, then the text.
constexpr std::size_t Lead = F;
// Bytes after the stream's end, so that a comparison may read a word at its
// last byte.
constexpr std::size_t Tail = sizeof(std::uint64_t);

unsigned Hash3(const std::uint8_t* p, unsigned bits) {
    unsigned h = (unsigned(p[0]) << 10) ^ (unsigned(p[1]) << 5) ^ p[2];
    return (h * 2654435761u) >> (32 - bits);
}

struct Match {
    unsigned length = 0;
    unsigned distance = 0;
};

// The encoder's working room, kept by each thread from one text to the
// next: a help file is many short texts, whose coding would otherwise cost
// as much in taking and giving back memory as in finding matches.
struct Scratch {
    std::vector<std::uint8_t> stream;
    std::vector<int> head, prev, runHead, afterRunHead, afterRunPrev;
    bool runHeadsClear = false;  // every run chain empty, as MatchFinder leaves them
    std::vector<std::uint8_t> run;
    std::vector<Match> matches;
    std::vector<std::uint64_t> bits;
    std::vector<unsigned> take;
};

// Earlier positions in chains, nearest first. A position that starts a run
// of three or more equal bytes (the blanks of indented text) can only match
// another such position of the same byte, and how far that match goes
// follows from the two runs' lengths: runs are chained by byte and length,
// so that a run costs a look at a few chains and not a walk through every
// blank of the window. A match can go past the run only from a run as long,
// followed by the same byte: those are chained by that byte too, so that the
// indentation of every line in the window is not compared.
class MatchFinder {
public:
    // The stream's `size` bytes, and Tail more of no meaning after them.
    MatchFinder(Scratch& scratch, std::size_t size)
        : s_(scratch.stream), size_(size), bits_(size <= MaxChain ? ShortHashBits : HashBits), head_(scratch.head),
          prev_(scratch.prev), runHead_(scratch.runHead), afterRunHead_(scratch.afterRunHead),
          afterRunPrev_(scratch.afterRunPrev), run_(scratch.run), runHeadsClear_(scratch.runHeadsClear) {
        head_.assign(std::size_t{1} << bits_, -1);
        prev_.assign(size, -1);
        run_.assign(size, 1);
        for (std::size_t p = size_ - 1; p-- > 0;)
            if (s_[p] == s_[p + 1]) run_[p] = static_cast<std::uint8_t>(std::min<unsigned>(run_[p + 1] + 1u, F));
    }

    void Insert(std::size_t p) {
        int* head;
        if (run_[p] >= MinMatch) {
            if (!runs_) {
                runs_ = true;
                // Filled once for each thread, then emptied chain by chain.
                if (!runHeadsClear_) runHead_.assign(256 * (F + 1), -1);
                runHeadsClear_ = false;
                afterRunHead_.assign(std::size_t{1} << bits_, -1);
                afterRunPrev_.assign(size_, -1);
            }
            head = &runHead_[RunChain(p, run_[p])];
            if (run_[p] < F) {
                int& after = afterRunHead_[AfterRunChain(p, run_[p])];
                afterRunPrev_[p] = after;
                after = static_cast<int>(p);
            }
        } else if (p + MinMatch <= size_) {
            head = &head_[Hash3(&s_[p], bits_)];
        } else {
            return;
        }
        prev_[p] = *head;
        *head = static_cast<int>(p);
    }

    // The longest match at `cur` of at most `limit` bytes, the nearest of
    // equal ones; then `cur` joins its chain, whose head is looked up once
    // for both.
    Match LongestThenInsert(std::size_t cur, unsigned limit) {
        if (run_[cur] >= MinMatch) {
            const Match best = limit < MinMatch ? Match{} : LongestInRun(cur, limit);
            Insert(cur);
            return best;
        }
        // The last two bytes: too few for a match, and in no chain.
        if (cur + MinMatch > size_) return {};
        int& head = head_[Hash3(&s_[cur], bits_)];
        const Match best = limit < MinMatch ? Match{} : Longest(cur, limit, head);
        prev_[cur] = head;
        head = static_cast<int>(cur);
        return best;
    }

    // The longest among the candidates of the chain from `first`.
    Match Longest(std::size_t cur, unsigned limit, int first) const {
        Match best;
        unsigned chain = 0;
        for (int c = first; c >= 0 && chain < MaxChain; c = prev_[c], ++chain) {
            if (cur - std::size_t(c) > N) break;
            // Only a candidate that goes on where the best one stopped can beat it.
            if (s_[std::size_t(c) + best.length] != s_[cur + best.length]) continue;
            unsigned k = Common(std::size_t(c), cur, 0, limit);
            if (k > best.length) {
                best = {k, static_cast<unsigned>(cur - std::size_t(c))};
                if (k == limit) break;
            }
        }
        return best;
    }

    // Empties the run chains the text made (a few of their 4864), for the
    // next text.
    void ClearRuns() {
        if (!runs_) return;
        for (std::size_t p = 0; p < size_; ++p)
            if (run_[p] >= MinMatch) runHead_[RunChain(p, run_[p])] = -1;
        runHeadsClear_ = true;
    }

private:
    std::size_t RunChain(std::size_t p, unsigned length) const { return s_[p] * (F + 1) + length; }
    // The run's byte and length and the byte after it, hashed.
    std::size_t AfterRunChain(std::size_t p, unsigned length) const {
        return ((RunChain(p, length) << 8 | s_[p + length]) * 2654435761u) >> (32 - bits_) &
               ((std::size_t{1} << bits_) - 1);
    }

    // A word at a time: the first byte that differs is the lowest one of
    // the words' difference.
    unsigned Common(std::size_t a, std::size_t b, unsigned k, unsigned limit) const {
        static_assert(std::endian::native == std::endian::little);
        for (; k < limit; k += sizeof(std::uint64_t)) {
            std::uint64_t x, y;
            std::memcpy(&x, &s_[a + k], sizeof x);
            std::memcpy(&y, &s_[b + k], sizeof y);
            if (x != y) return std::min(limit, k + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8);
        }
        return limit;
    }

    // A candidate whose run is as long as ours matches the run and then what
    // follows both; a longer run matches just our run, a shorter one itself.
    Match LongestInRun(std::size_t cur, unsigned limit) const {
        Match best;
        if (!runs_) return best;
        auto consider = [&](int c, unsigned k) {
            if (c < 0 || cur - std::size_t(c) > N) return;
            unsigned distance = static_cast<unsigned>(cur - std::size_t(c));
            if (k > best.length || (k == best.length && distance < best.distance)) best = {k, distance};
        };
        const unsigned r = run_[cur];
        if (r >= limit) {
            for (unsigned length = limit; length <= F; ++length) consider(runHead_[RunChain(cur, length)], limit);
            return best;
        }
        // Past the run: from runs as long and followed by the same byte.
        unsigned chain = 0;
        for (int c = afterRunHead_[AfterRunChain(cur, r)]; c >= 0 && chain < MaxChain; c = afterRunPrev_[c], ++chain) {
            if (cur - std::size_t(c) > N) break;
            const std::size_t at = std::size_t(c);
            // Another run whose key hashes alike.
            if (run_[at] != r || s_[at] != s_[cur] || s_[at + r] != s_[cur + r]) continue;
            if (best.length && s_[at + best.length] != s_[cur + best.length]) continue;
            consider(c, Common(at, cur, r + 1, limit));
            if (best.length == limit) break;
        }
        if (best.length > r) return best;
        // The run alone: from the nearest run as long or longer.
        for (unsigned length = r; length <= F; ++length) consider(runHead_[RunChain(cur, length)], r);
        for (unsigned length = MinMatch; length < r; ++length) consider(runHead_[RunChain(cur, length)], length);
        return best;
    }

    const std::vector<std::uint8_t>& s_;
    std::size_t size_;
    unsigned bits_;
    std::vector<int>& head_;
    std::vector<int>& prev_;
    std::vector<int>& runHead_;  // by byte and run length; made at the first run
    std::vector<int>& afterRunHead_;  // by those and the byte after the run
    std::vector<int>& afterRunPrev_;
    std::vector<std::uint8_t>& run_;  // equal bytes from each position on, at most F
    bool runs_ = false;               // the run chains are made
    bool& runHeadsClear_;
};

// Longest match (nearest on ties) for every text position.
void FindMatches(Scratch& scratch, std::size_t textSize) {
    std::vector<Match>& matches = scratch.matches;
    matches.assign(textSize, {});
    MatchFinder finder(scratch, Lead + textSize);
    for (std::size_t s = 0; s < Lead; ++s) finder.Insert(s);
    for (std::size_t i = 0; i < textSize; ++i) {
        const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(F, textSize - i));
        matches[i] = finder.LongestThenInsert(Lead + i, limit);
    }
    finder.ClearRuns();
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
    thread_local Scratch scratch;
    std::vector<std::uint8_t>& stream = scratch.stream;
    stream.assign(Lead, Blank);
    stream.insert(stream.end(), text.begin(), text.end());
    stream.resize(stream.size() + Tail);
    FindMatches(scratch, n);
    const std::vector<Match>& matches = scratch.matches;

    // bits[i]: fewest coded bits for text[i..]; a literal costs 9, a reference 17.
    constexpr std::uint64_t LiteralBits = 9, ReferenceBits = 17;
    std::vector<std::uint64_t>& bits = scratch.bits;
    std::vector<unsigned>& take = scratch.take;
    bits.assign(n + 1, 0);
    take.assign(n + 1, 1);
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
