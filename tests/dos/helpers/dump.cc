// DUMP letter [file]: writes what a test compares to a file.
//   V file  the interrupt vector table, 1024 bytes
//   M file  the DOS memory chain: per block its segment, type, owner and size
//   Q file  the presence query INT 2Fh AX=EF09h: AX then BX as answered
//   S file  32000 bytes of colour text video memory, then the cursor of
//           page 0, the active page and the video mode
//   F       fills that video memory with a known pattern, cursor at 0A04h
//   A file  an absolute disk read (INT 25h) of drive C:'s first sector, as
//           programs make it: the stack left (bytes the call left on it), the
//           carry and AX, 6 bytes
//   D file  INT 13h function 08h for the first hard disk: the same 6 bytes
#include "runtime.h"

namespace {

using namespace helper;

constexpr u16 VideoSegment = 0xB800, VideoBytes = 32000;

struct Block {
    u16 segment;
    u8 type, pad;
    u16 owner, paragraphs;
};
Block blocks[128];

bool DumpMemoryChain(const char* name) {
    u16 listSegment, listOffset;
    u16 ax = 0x5200;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "+a"(ax), "=r"(listSegment), "=b"(listOffset)
                 :
                 : "memory", "cc");
    u16 mcb = PeekWord(listSegment, static_cast<u16>(listOffset - 2));
    u16 n = 0;
    while (n < 128) {
        Block& b = blocks[n++];
        b = {mcb, PeekByte(mcb, 0), 0, PeekWord(mcb, 1), PeekWord(mcb, 3)};
        if (b.type != 'M') break;
        mcb = static_cast<u16>(mcb + b.paragraphs + 1);
    }
    return DumpToFile(name, CodeSegment(), static_cast<u16>(reinterpret_cast<std::uintptr_t>(blocks)),
                      static_cast<u16>(n * sizeof(Block)));
}

u16 answer[2];

bool DumpPresence(const char* name) {
    u16 ax = 0xEF09, bx = 0;
    asm volatile("int $0x2F" : "+a"(ax), "+b"(bx) : : "ecx", "edx", "esi", "edi", "memory", "cc");
    answer[0] = ax;
    answer[1] = bx;
    return DumpToFile(name, CodeSegment(), static_cast<u16>(reinterpret_cast<std::uintptr_t>(answer)), 4);
}

u8 state[4];

bool DumpScreen(const char* name) {
    u16 ax = 0x0300, dx, cx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax), "=d"(dx), "=c"(cx) : "b"(u16{0}) : "memory");
    u16 mode = 0x0F00, page;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(mode), "=b"(page) : : "memory");
    state[0] = static_cast<u8>(dx);
    state[1] = static_cast<u8>(dx >> 8);
    state[2] = static_cast<u8>(page >> 8);
    state[3] = static_cast<u8>(mode);
    u16 handle;
    if (!CreateFile(name, handle)) return false;
    bool ok = WriteFar(handle, VideoSegment, 0, VideoBytes) &&
              WriteFar(handle, CodeSegment(), static_cast<u16>(reinterpret_cast<std::uintptr_t>(state)), 4);
    CloseFile(handle);
    return ok;
}

void FillScreen() {
    for (u16 i = 0; i < VideoBytes; ++i) PokeByte(VideoSegment, i, static_cast<u8>(i * 7 + 3));
    u16 ax = 0x0200;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : "b"(u16{0}), "d"(u16{0x0A04}) : "memory");
}

char fileName[80];

// Written by the disk calls below.
extern "C" {
u16 diskSpBefore, diskSpAfter, diskAx;
u8 diskCarry;
u8 diskSector[2048];
u8 diskResult[6];
}

asm(R"(
    .pushsection .text.disk_calls,"ax",@progbits
    .code16
    # INT 25h returns with the caller's flags word still on the stack.
    disk_absolute_read:
        pushal
        pushw %ds
        pushw %es
        movw %sp, %cs:diskSpBefore
        movb $2, %al
        movw $1, %cx
        xorw %dx, %dx
        movw $diskSector, %bx
        int $0x25
        movw %sp, %cs:diskSpAfter
        setc %cs:diskCarry
        movw %ax, %cs:diskAx
        popfw
        popw %es
        popw %ds
        popal
        retl
    disk_parameters:
        pushal
        pushw %ds
        pushw %es
        movw %sp, %cs:diskSpBefore
        movw $0x0800, %ax
        movw $0x0080, %dx
        int $0x13
        movw %sp, %cs:diskSpAfter
        setc %cs:diskCarry
        movw %ax, %cs:diskAx
        popw %es
        popw %ds
        popal
        retl
    .code16gcc
    .popsection
)");
extern "C" void disk_absolute_read();
extern "C" void disk_parameters();

bool DumpDiskCall(const char* name, void (*call)()) {
    call();
    const u16 left = static_cast<u16>(diskSpBefore - diskSpAfter);
    diskResult[0] = static_cast<u8>(left);
    diskResult[1] = static_cast<u8>(left >> 8);
    diskResult[2] = diskCarry;
    diskResult[3] = 0;
    diskResult[4] = static_cast<u8>(diskAx);
    diskResult[5] = static_cast<u8>(diskAx >> 8);
    return DumpToFile(name, CodeSegment(), static_cast<u16>(reinterpret_cast<std::uintptr_t>(diskResult)), 6);
}

}  // namespace

void helper::HelperMain() {
    u16 i = 0;
    Word op = NextWord(i);
    CopyWord(NextWord(i), fileName, sizeof fileName);
    if (op.length != 1) Exit(2);
    bool ok = false;
    switch (TailChar(op.start)) {
        case 'V': ok = DumpToFile(fileName, 0, 0, 1024); break;
        case 'M': ok = DumpMemoryChain(fileName); break;
        case 'Q': ok = DumpPresence(fileName); break;
        case 'S': ok = DumpScreen(fileName); break;
        case 'F': FillScreen(); ok = true; break;
        case 'A': ok = DumpDiskCall(fileName, disk_absolute_read); break;
        case 'D': ok = DumpDiskCall(fileName, disk_parameters); break;
        default: break;
    }
    Exit(ok ? 0 : 1);
}
