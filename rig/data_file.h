// A data file made byte by byte, for texts the writer would not make: lengths
// and codings the format forbids.
#pragma once

#include <cstdint>
#include <span>

#include "writer/writer.h"

namespace rig {

// Its default section is `text` under this length word, and its tree holds
// one name (Z, no section).
writer::Bytes RawDataFile(std::uint16_t lengthWord, std::span<const std::uint8_t> text);

}  // namespace rig
