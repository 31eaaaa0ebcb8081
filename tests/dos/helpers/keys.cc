// KEYS w...: puts each hexadecimal word (scan code high, character low) into
// the BIOS keyboard buffer, as if typed. Exit code 1 when the buffer is full.
#include "runtime.h"

void helper::HelperMain() {
    u16 i = 0;
    for (Word w = NextWord(i); w.length != 0; w = NextWord(i)) {
        u16 ax = 0x0500;
        asm volatile("int $0x16" : "+a"(ax) : "c"(HexValue(w)) : "memory", "cc");
        if ((ax & 0xFF) != 0) Exit(1);
    }
    Exit(0);
}
