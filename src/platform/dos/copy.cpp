// The copy's block, its code segment and offsets within it.
#include "platform/dos/dos.h"

namespace platform::dos {

constinit copy::Copy theCopy{};
alignas(4) std::uint8_t handlerStack[HandlerStackSize];

}  // namespace platform::dos

namespace platform {

void* CopyBlock() { return &dos::theCopy; }

std::uint16_t CodeSegment() {
    std::uint16_t segment;
    asm("movw %%cs, %w0" : "=r"(segment));
    return segment;
}

// A .COM has one segment: a near pointer is already the offset.
std::uint16_t BlockOffset(const void* insideBlock) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(insideBlock));
}

}  // namespace platform
