// What the DOS test helpers share: the .COM entry, the command tail, far
// memory and the few DOS calls they make. Each helper defines HelperMain().
#pragma once

#include <cstdint>

namespace helper {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

void HelperMain();

inline u8 PeekByte(u16 segment, u16 offset) {
    u8 value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(u32{offset}) : "memory");
    return value;
}
inline void PokeByte(u16 segment, u16 offset, u8 value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)" : : "r"(segment), "r"(u32{offset}), "q"(value) : "memory");
}
inline u16 PeekWord(u16 segment, u16 offset) {
    return static_cast<u16>(PeekByte(segment, offset) | PeekByte(segment, static_cast<u16>(offset + 1)) << 8);
}

inline u16 Offset(const void* p) { return static_cast<u16>(reinterpret_cast<std::uintptr_t>(p)); }

inline u16 CodeSegment() {
    u16 cs;
    asm("movw %%cs, %w0" : "=r"(cs));
    return cs;
}

// The segment of text-mode video memory for the BIOS's current mode (40h:49h):
// B000h in mode 7, B800h otherwise.
inline u16 VideoSegment() { return PeekByte(0x40, 0x49) == 7 ? 0xB000 : 0xB800; }

// The presence query, INT 2Fh AX=EF09h: true when a resident copy answers,
// with the copy's code segment.
inline bool FindResidentCopy(u16& segment) {
    u16 ax = 0xEF09, bx = 0;
    asm volatile("int $0x2F" : "+a"(ax), "+b"(bx) : : "ecx", "edx", "esi", "edi", "memory", "cc");
    segment = bx;
    return ax == 0x09EF;
}

// The command tail in this program's PSP, which is its code segment.
inline u8 TailLength() { return PeekByte(CodeSegment(), 0x80); }
inline char TailChar(u16 i) { return static_cast<char>(PeekByte(CodeSegment(), static_cast<u16>(0x81 + i))); }

// The next blank-separated word of the tail, from position i; empty at the end.
struct Word {
    u16 start = 0, length = 0;
};
inline Word NextWord(u16& i) {
    while (i < TailLength() && TailChar(i) == ' ') ++i;
    Word w{i, 0};
    while (i < TailLength() && TailChar(i) != ' ' && TailChar(i) != '\r') ++i, ++w.length;
    return w;
}
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
inline u16 HexValue(Word w) {
    u16 v = 0;
    for (u16 k = 0; k < w.length; ++k) v = static_cast<u16>(v * 16 + HexDigit(TailChar(w.start + k)));
    return v;
}
// Copies a word into a zero-terminated name.
inline void CopyWord(Word w, char* name, u16 room) {
    u16 k = 0;
    for (; k < w.length && k + 1 < room; ++k) name[k] = TailChar(w.start + k);
    name[k] = 0;
}

[[noreturn]] inline void Exit(u8 code) {
    asm volatile("int $0x21" : : "a"(static_cast<u16>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

inline bool CreateFile(const char* name, u16& handle) {
    bool failed;
    u16 ax = 0x3C00;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax)
                 : "c"(u16{0}), "d"(static_cast<u16>(reinterpret_cast<std::uintptr_t>(name)))
                 : "memory");
    handle = ax;
    return !failed;
}

inline bool WriteFar(u16 handle, u16 segment, u16 offset, u16 count) {
    bool failed;
    u16 ax = 0x4000;
    asm volatile("pushw %%ds\n\tmovw %w5, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(handle), "c"(count), "d"(offset), "r"(segment)
                 : "memory");
    return !failed && ax == count;
}

inline void CloseFile(u16 handle) {
    u16 ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

// Writes `count` bytes of far memory to a new file; false when it cannot.
inline bool DumpToFile(const char* name, u16 segment, u16 offset, u16 count) {
    u16 handle;
    if (!CreateFile(name, handle)) return false;
    bool ok = WriteFar(handle, segment, offset, count);
    CloseFile(handle);
    return ok;
}

}  // namespace helper

// DOS enters at 100h with CS = DS = ES = SS; the stack at the segment's top.
asm(R"(
    .pushsection .helper_entry,"ax",@progbits
    .code16
    .globl helper_entry
    helper_entry:
        cld
        movzwl %sp, %esp
        calll _ZN6helper10HelperMainEv
        movw $0x4C00, %ax
        int $0x21
    .code16gcc
    .popsection
)");
