#include "host/monitor/output.h"

#include <algorithm>
#include <cstring>

namespace host::monitor {

namespace {

constexpr char Esc = 0x1B, Bell = 0x07;

// The start of a UTF-8 character cut off at the end, or the size.
std::size_t Utf8Cut(std::string_view b) {
    const std::size_t n = b.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(b[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return back < need ? n - back : n;
    }
    return n;
}

// True when the sequence that starts with the ESC at `at` ends within `b`.
bool SequenceEnds(std::string_view b, std::size_t at) {
    std::size_t i = at + 1;
    if (i >= b.size()) return false;
    const char kind = b[i++];
    switch (kind) {
    case '[':  // CSI: parameters and intermediates, then a final byte
        for (; i < b.size(); ++i)
            if (b[i] >= 0x40 && b[i] <= 0x7E) return true;
        return false;
    case ']': case 'P': case '_': case '^': case 'X':  // strings: up to BEL or ESC backslash
        return std::find(b.begin() + static_cast<std::ptrdiff_t>(i), b.end(), Bell) != b.end();
    default:
        // ESC, intermediates, then a final byte (ESC ( B); a lone ESC x is whole.
        if (kind >= 0x20 && kind <= 0x2F) {
            for (; i < b.size(); ++i)
                if (b[i] >= 0x30 && b[i] <= 0x7E) return true;
            return false;
        }
        return true;
    }
}

}  // namespace

std::size_t CompleteLength(std::string_view b) {
    const std::size_t window = std::min(b.size(), LongestHeldSequence);
    const char* start = b.data() + (b.size() - window);
    const void* esc = ::memrchr(start, Esc, window);
    std::size_t cut = Utf8Cut(b);
    if (esc) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(esc) - b.data());
        if (!SequenceEnds(b, at)) cut = std::min(cut, at);
    }
    return cut;
}

}  // namespace host::monitor
