// Far memory through GS and the string instructions, views through FS, the
// processor's interrupt flag and ports, and the few library routines g++
// emits calls to. C++ runs with DS = ES = SS = CS, so near pointers are
// offsets in the copy's segment; every other segment is reached by loading a
// segment register. g++ knows nothing of FS and GS, so a segment loaded there
// stays until the next load.
//
// A far address goes in BX, SI or DI (the asm's alternatives), so that the
// access takes 16-bit addressing without a size prefix.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %0"
                 : "=q,q,q"(value)
                 : "r,r,r"(segment), "b,S,D"(offset)
                 : "memory");
    return value;
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile("movw %w0, %%gs\n\tmovb %b2, %%gs:(%1)"
                 :
                 : "r,r,r"(segment), "b,S,D"(offset), "q,q,q"(value)
                 : "memory");
}

// Words take any register; bytes only those with a byte half.
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t value;
    asm volatile("movw %w1, %%gs\n\tmovw %%gs:(%2), %w0"
                 : "=r,r,r"(value)
                 : "r,r,r"(segment), "b,S,D"(offset)
                 : "memory");
    return value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    asm volatile("movw %w0, %%gs\n\tmovw %w2, %%gs:(%1)"
                 :
                 : "r,r,r"(segment), "b,S,D"(offset), "r,r,r"(value)
                 : "memory");
}

// A view is FS, loaded when it is made. Its accesses are ordered among
// themselves and with the DOS calls (all asm volatile) but touch no memory
// of g++'s, so they need no memory clobber.
View::View(std::uint16_t segment, std::uint16_t, std::uint16_t) { asm volatile("movw %w0, %%fs" : : "rm"(segment)); }
View::~View() {}

std::uint8_t View::Byte(std::uint16_t offset) const {
    std::uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q,q,q"(value) : "b,S,D"(offset));
    return value;
}

void View::SetByte(std::uint16_t offset, std::uint8_t value) const {
    asm volatile("movb %b1, %%fs:(%0)" : : "b,S,D"(offset), "q,q,q"(value));
}

std::uint16_t View::Word(std::uint16_t offset) const {
    std::uint16_t value;
    asm volatile("movw %%fs:(%1), %w0" : "=r,r,r"(value) : "b,S,D"(offset));
    return value;
}

void View::SetWord(std::uint16_t offset, std::uint16_t value) const {
    asm volatile("movw %w1, %%fs:(%0)" : : "b,S,D"(offset), "r,r,r"(value));
}

void MoveBytes(FarPtr to, FarPtr from, std::uint16_t count) {
    std::uint32_t source = from.offset, target = to.offset, n = count;
    // A copy upwards onto itself must go byte by byte to stay ascending;
    // everything else moves as words.
    const bool bytewise = to.segment == from.segment && to.offset > from.offset &&
                          static_cast<std::uint16_t>(to.offset - from.offset) < count;
    if (bytewise) {
        asm volatile(
            "pushw %%ds\n\tpushw %%es\n\t"
            "movw %w3, %%es\n\tmovw %w4, %%ds\n\t"
            "rep movsb\n\t"
            "popw %%es\n\tpopw %%ds"
            : "+S"(source), "+D"(target), "+c"(n)
            : "r"(to.segment), "r"(from.segment)
            : "memory");
    } else {
        asm volatile(
            "pushw %%ds\n\tpushw %%es\n\t"
            "movw %w3, %%es\n\tmovw %w4, %%ds\n\t"
            "shrl $1, %%ecx\n\t"
            "rep movsw\n\t"
            "jnc 1f\n\t"
            "movsb\n"
            "1:\n\t"
            "popw %%es\n\tpopw %%ds"
            : "+S"(source), "+D"(target), "+c"(n)
            : "r"(to.segment), "r"(from.segment)
            : "memory", "cc");
    }
}

void FillBytes(FarPtr to, std::uint8_t value, std::uint16_t count) {
    std::uint32_t target = to.offset, n = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w2, %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(target), "+c"(n)
        : "r"(to.segment), "a"(value)
        : "memory");
}

void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
void EnableInterrupts() { asm volatile("sti" ::: "memory"); }

std::uint8_t InPort(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port) : "memory");
    return value;
}

void OutPort(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "d"(port) : "memory");
}

// LOOP with CX = 0 runs 65536 times.
void SpinDelay() { asm volatile("xorw %%cx, %%cx\n1:\n\tloop 1b" : : : "ecx", "cc"); }

}  // namespace platform

// What g++ may call for copies, fills and compares of near memory.
extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
    void* result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* to, const void* from, std::size_t count) {
    if (to <= from) return memcpy(to, from, count);
    void* result = to;
    auto* last = static_cast<char*>(to) + count - 1;
    auto* lastFrom = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(lastFrom), "+c"(count) : : "memory");
    return result;
}

void* memset(void* to, int value, std::size_t count) {
    void* result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

std::size_t strlen(const char* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // extern "C"
