// SNAP: stays resident and, each time a program reads a key through INT 16h
// (functions 00h and 10h) while DOS is not busy, writes the 4000 bytes of
// display page 0 to SNAPA.BIN, SNAPB.BIN, ... before the key is read: the
// screen as the program shows it while it waits.
#include "resident.h"

extern "C" {
helper::Far snapPrevious;
helper::Far snapInDos;
char snapName[] = "SNAPA.BIN";
}

asm(R"(
    .pushsection .text.snap,"ax",@progbits
    .code16
    .globl snap_handler
    snap_handler:
        cmpb $0x00, %ah
        je 1f
        cmpb $0x10, %ah
        je 1f
        ljmpw *%cs:snapPrevious
    1:  pushaw
        pushw %ds
        pushw %es
        pushw %cs
        popw %ds
        lesw snapInDos, %bx
        cmpb $0, %es:(%bx)
        jne 2f
        cmpb $'Z', snapName+4
        ja 2f
        movw $0x3C00, %ax
        xorw %cx, %cx
        movw $snapName, %dx
        int $0x21
        jc 2f
        movw %ax, %bx
        pushw %ds
        movw $0xB800, %ax
        movw %ax, %ds
        xorw %dx, %dx
        movw $4000, %cx
        movw $0x4000, %ax
        int $0x21
        popw %ds
        movw $0x3E00, %ax
        int $0x21
        incb snapName+4
    2:  popw %es
        popw %ds
        popaw
        ljmpw *%cs:snapPrevious
    .code16gcc
    .popsection
)");
extern "C" char snap_handler[];

void helper::HelperMain() {
    u16 ax = 0x3400, bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es" : "+a"(ax), "=b"(bx), "=r"(es) : : "memory");
    snapInDos = {bx, es};
    snapPrevious = GetVector(0x16);
    SetVector(0x16, Offset(snap_handler));
    StayResident();
}
