// Installing a resident test helper: hooking a vector and staying resident.
#pragma once

#include "runtime.h"

extern "C" char helper_paragraphs[];

namespace helper {

struct Far {
    u16 offset, segment;
};

inline Far GetVector(u8 n) { return {PeekWord(0, static_cast<u16>(n * 4)), PeekWord(0, static_cast<u16>(n * 4 + 2))}; }

inline void SetVector(u8 n, u16 handlerOffset) {
    u16 ax = static_cast<u16>(0x2500 | n);
    asm volatile("int $0x21" : "+a"(ax) : "d"(handlerOffset) : "memory", "cc");
}

[[noreturn]] inline void StayResident() {
    u16 paragraphs = Offset(helper_paragraphs);
    asm volatile("int $0x21" : : "a"(u16{0x3100}), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

}  // namespace helper
