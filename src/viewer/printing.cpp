// Section printing behind F5.
#include "viewer/viewer.h"

namespace viewer {

std::uint8_t MarkRow(std::uint8_t) { return 1; }
void UnmarkRow(std::uint8_t) {}
Result PrintSection() { return Result::Continue; }

}  // namespace viewer
