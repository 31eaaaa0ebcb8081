#include "rig/data_file.h"

#include <algorithm>

namespace rig {

writer::Bytes RawDataFile(std::uint16_t lengthWord, std::span<const std::uint8_t> text) {
    // The text offset (dword), the length word, then the tree's one node.
    constexpr std::uint8_t TextAt = 21;
    writer::Bytes b(TextAt + text.size(), 0);
    b[0] = TextAt;
    b[4] = static_cast<std::uint8_t>(lengthWord);
    b[5] = static_cast<std::uint8_t>(lengthWord >> 8);
    b[6] = 'Z';
    std::copy(text.begin(), text.end(), b.begin() + TextAt);
    return b;
}

}  // namespace rig
