#include "helpbox.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "writer/cp866.h"

namespace helpbox {

Bytes ParseLayout(const std::string& utf8) {
    Bytes text;
    std::istringstream in(utf8);
    std::string line;
    unsigned row = 0;
    while (std::getline(in, line)) {
        ++row;
        if (row > Rows) throw std::runtime_error("layout: more than 20 lines");
        std::size_t badAt = 0;
        const std::optional<std::string> bytes = cp866::FromUtf8(line, &badAt);
        if (!bytes)
            throw std::runtime_error("layout line " + std::to_string(row) + ": no code page 866 form at byte " +
                                     std::to_string(badAt));
        if (bytes->size() != Columns)
            throw std::runtime_error("layout line " + std::to_string(row) + ": " + std::to_string(bytes->size()) +
                                     " characters, not 72");
        text.insert(text.end(), bytes->begin(), bytes->end());
    }
    if (row != Rows) throw std::runtime_error("layout: " + std::to_string(row) + " lines, not 20");
    return text;
}

Bytes ReadLayout(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream all;
    all << in.rdbuf();
    return ParseLayout(all.str());
}

namespace {

constexpr unsigned LiteralBits = 9, ReferenceBits = 17;

// The window as a run of bytes: `history` blanks stand for window positions
// 0..957, then the text. A byte at index s sits at window position s mod 1024,
// and a reference from index i may reach back at most 1024 bytes.
struct Match {
    unsigned length = 0;
    unsigned source = 0;
};

Match LongestMatchAt(const Bytes& run, unsigned i) {
    Match best;
    const unsigned lowest = i > WindowSize ? i - WindowSize : 0;
    const unsigned room = static_cast<unsigned>(run.size()) - i;
    for (unsigned s = i; s-- > lowest;) {
        unsigned length = 0;
        while (length < LongestMatch && length < room && run[s + length] == run[i + length]) ++length;
        if (length > best.length) best = {length, s};
        if (best.length == LongestMatch || best.length == room) break;
    }
    return best;
}

}  // namespace

Bytes Encode(const Bytes& text) {
    Bytes run(FirstWrite + text.size(), Blank);
    for (std::size_t i = 0; i < text.size(); ++i) run[FirstWrite + i] = text[i];
    const unsigned end = static_cast<unsigned>(run.size());

    std::vector<Match> matches(end);
    for (unsigned i = FirstWrite; i < end; ++i) matches[i] = LongestMatchAt(run, i);

    // cost[i]: fewest bits that code run[i..end); step[i]: bytes the first
    // item covers (1 for a literal).
    constexpr unsigned Unreached = std::numeric_limits<unsigned>::max();
    std::vector<unsigned> cost(end + 1, Unreached), step(end + 1, 1);
    cost[end] = 0;
    for (unsigned i = end; i-- > FirstWrite;) {
        cost[i] = cost[i + 1] + LiteralBits;
        const unsigned room = end - i;
        // Decoding stops at the last byte, so a reference may cover fewer
        // than three bytes there.
        const unsigned shortest = room < ShortestMatch ? room : ShortestMatch;
        for (unsigned length = shortest; length <= matches[i].length; ++length) {
            if (length == 1) continue;
            const unsigned c = cost[i + length] + ReferenceBits;
            if (c < cost[i]) {
                cost[i] = c;
                step[i] = length;
            }
        }
    }

    Bytes coded;
    std::size_t flagAt = 0;
    unsigned items = 0;
    for (unsigned i = FirstWrite; i < end; i += step[i], ++items) {
        if (items % 8 == 0) {
            flagAt = coded.size();
            coded.push_back(0);
        }
        if (step[i] == 1) {
            coded[flagAt] = static_cast<std::uint8_t>(coded[flagAt] | (1u << (items % 8)));
            coded.push_back(run[i]);
        } else {
            const unsigned position = matches[i].source % WindowSize;
            const unsigned length = step[i] < ShortestMatch ? ShortestMatch : step[i];
            coded.push_back(static_cast<std::uint8_t>(position & 0xFF));
            coded.push_back(static_cast<std::uint8_t>(((position >> 8) << 6) | (length - ShortestMatch)));
        }
    }
    return coded;
}

Bytes Decode(const Bytes& coded, unsigned size) {
    std::uint8_t window[WindowSize];
    for (unsigned p = 0; p < WindowSize; ++p) window[p] = Blank;
    Bytes out;
    unsigned r = FirstWrite, flags = 0, bitsLeft = 0;
    std::size_t in = 0;
    auto next = [&]() -> std::uint8_t {
        if (in >= coded.size()) throw std::runtime_error("coded text ends early");
        return coded[in++];
    };
    auto produce = [&](std::uint8_t b) {
        out.push_back(b);
        window[r] = b;
        r = (r + 1) % WindowSize;
    };
    while (out.size() < size) {
        if (bitsLeft == 0) {
            flags = next();
            bitsLeft = 8;
        }
        const std::uint8_t b1 = next();
        const bool literal = flags & 1;
        flags >>= 1;
        --bitsLeft;
        if (literal) {
            produce(b1);
            continue;
        }
        const std::uint8_t b2 = next();
        unsigned p = b1 | ((b2 & 0xC0u) << 2);
        for (unsigned k = (b2 & 0x3Fu) + ShortestMatch; k > 0 && out.size() < size; --k)
            produce(window[p++ % WindowSize]);
    }
    return out;
}

std::string HeaderText(const Bytes& coded) {
    std::ostringstream h;
    h << "// Generated by velkar-helpbox from src/viewer/builtin_help.txt: do not edit.\n"
         "// Regenerate with: cmake --build <build folder> --target helpbox-header\n"
         "#pragma once\n"
         "\n"
         "#include <cstdint>\n"
         "\n"
         "namespace viewer {\n"
         "\n"
         "// The built-in help box, coded: "
      << coded.size() << " bytes for its " << TextSize
      << ".\n"
         "constexpr std::uint8_t BuiltinHelpCoded[] = {";
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < coded.size(); ++i) {
        h << (i % 12 == 0 ? "\n   " : "") << " 0x" << digits[coded[i] >> 4] << digits[coded[i] & 15] << ',';
    }
    h << "\n};\n"
         "\n"
         "}  // namespace viewer\n";
    return h.str();
}

}  // namespace helpbox
