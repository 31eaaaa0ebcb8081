// The composition's side of each layer's accessor, and the loading of a new
// copy's block.
#include "copy/copy.h"

#include <new>

#include "core/state.h"

namespace copy {

void LoadCopy(void* block) { new (block) Copy(); }

}  // namespace copy

namespace core {

std::uint8_t& ViewFlags() { return copy::Self().viewFlags; }
char* NameBuffer() { return copy::Self().nameBuffer; }
std::uint16_t WorkSegment() { return copy::Self().resident.workSegment; }

}  // namespace core

namespace startup {
State& Own() { return copy::Self().startup; }
}  // namespace startup

namespace helpdb {
State& Own() { return copy::Self().helpdb; }
}  // namespace helpdb

namespace viewer {
State& Own() { return copy::Self().viewer; }
std::uint16_t HistorySegment() { return copy::Self().startup.historySegment; }
}  // namespace viewer

namespace resident {
State& Own() { return copy::Self().resident; }
}  // namespace resident
