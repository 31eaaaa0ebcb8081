// WAKE state copy: starts an activation of the resident copy as its keyboard
// handler would on the hot key, without a key: through the presence query it
// finds the copy, records the keyboard vector at the copy's offset copy and
// marks the activation pending at offset state (both hexadecimal), then calls
// INT 28h, whose handler starts the activation; when that returns it writes
// the state byte found then to WAKE.BIN. Exit code 1 without a copy.
#include "runtime.h"

namespace {

using namespace helper;

constexpr u8 Pending = 1;

u8 after;

}  // namespace

void helper::HelperMain() {
    u16 i = 0;
    const u16 state = HexValue(NextWord(i));
    const u16 copy = HexValue(NextWord(i));
    u16 segment;
    if (!FindResidentCopy(segment)) Exit(1);
    asm volatile("cli" ::: "memory");
    for (u16 k = 0; k < 4; ++k) PokeByte(segment, static_cast<u16>(copy + k), PeekByte(0, static_cast<u16>(9 * 4 + k)));
    PokeByte(segment, state, Pending);
    asm volatile("sti" ::: "memory");
    asm volatile("pushl %%ebp\n\tint $0x28\n\tpopl %%ebp" : : : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    after = PeekByte(segment, state);
    if (!DumpToFile("WAKE.BIN", CodeSegment(), static_cast<u16>(reinterpret_cast<std::uintptr_t>(&after)), 1)) Exit(2);
    Exit(0);
}
