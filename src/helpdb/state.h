// The help database's variables: the InfoFile's and data file's handles and
// paths.
#pragma once

#include <cstdint>

#include "helpdb/format.h"

namespace helpdb {

struct InfoHeader {
    std::uint8_t magic[3];  // "ELF"
    std::uint8_t current;   // current data-file index
    std::uint8_t count;     // data-file count
};

// A header that can be used: the magic, and a current data file among those
// listed (so a count of 0 never is).
constexpr bool IsUsable(const InfoHeader& h) {
    return h.magic[0] == InfoMagic[0] && h.magic[1] == InfoMagic[1] && h.magic[2] == InfoMagic[2] &&
           h.current < h.count;
}

struct State {
    InfoHeader infoHeader = {};
    std::uint16_t infoFileHandle = 0;
    std::uint16_t dataFileHandle = 0;
    char infoFilePath[48] = {};
    char programDirectory[128] = {};
    // Index in programDirectory just behind its last backslash.
    std::uint16_t appendPosition = 0;
};

// This copy's State, where the copy's block holds it.
State& Own();

}  // namespace helpdb
