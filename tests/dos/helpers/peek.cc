// PEEK: stays resident and, each time a program reads a key through INT 16h
// (functions 00h and 10h), writes what display page 0 shows to PEEK000.BIN,
// PEEK001.BIN, ... before the key is read: the page's 4000 bytes, then 1 when
// the reader is the resident copy of VELKAR (0 for any other program), then
// the cursor of page 0 (column, row). So the files are the key waits in
// order (a thousand at most): the prompt's, a program's and the viewer's,
// each with its screen.
// Installed after VELKAR /R; exit code 1 without a resident copy.
#include "resident.h"

extern "C" {
helper::Far peekPrevious;
helper::u16 peekViewer;
char peekName[] = "PEEK000.BIN";
helper::u8 peekTrailer[3];
}

// The caller's code segment is the second word of the interrupt frame. The
// video segment follows the BIOS's mode byte at 40h:49h.
asm(R"(
    .pushsection .text.peek,"ax",@progbits
    .code16
    .globl peek_handler
    peek_handler:
        cmpb $0x00, %ah
        je 1f
        cmpb $0x10, %ah
        jne 9f
    1:  pushaw
        pushw %ds
        movw %sp, %bp
        movw 20(%bp), %ax
        pushw %cs
        popw %ds
        movb $0, peekTrailer
        cmpw peekViewer, %ax
        jne 2f
        movb $1, peekTrailer
    2:  movw $0x3C00, %ax
        xorw %cx, %cx
        movw $peekName, %dx
        int $0x21
        jc 8f
        movw %ax, %bx
        pushw %ds
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x50, %ax
        movw %ax, %cs:peekTrailer+1
        movw $0xB800, %ax
        cmpb $7, 0x49
        jne 3f
        movw $0xB000, %ax
    3:  movw %ax, %ds
        xorw %dx, %dx
        movw $4000, %cx
        movw $0x4000, %ax
        int $0x21
        popw %ds
        movw $peekTrailer, %dx
        movw $3, %cx
        movw $0x4000, %ax
        int $0x21
        movw $0x3E00, %ax
        int $0x21
        movw $peekName+6, %si
    4:  incb (%si)
        cmpb $'9', (%si)
        jbe 8f
        movb $'0', (%si)
        decw %si
        jmp 4b
    8:  popw %ds
        popaw
    9:  ljmpw *%cs:peekPrevious
    .code16gcc
    .popsection
)");
extern "C" char peek_handler[];

void helper::HelperMain() {
    if (!FindResidentCopy(peekViewer)) Exit(1);
    peekPrevious = GetVector(0x16);
    SetVector(0x16, Offset(peek_handler));
    StayResident();
}
