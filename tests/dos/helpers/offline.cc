// OFFLINE n: stays resident as printer 0 off line. Every status request
// (INT 17h functions 01h and 02h) answers 08h, I/O error; the n-th one also
// types Esc and then F10, as a user giving up would. Every byte sent with
// function 00h is appended to PRINTED.BIN.
#include "resident.h"

extern "C" {
helper::Far prnPrevious;
helper::u16 prnStatusCalls;
helper::u16 prnGiveUpAfter;
char prnName[] = "PRINTED.BIN";
helper::u8 prnByte;
}

asm(R"(
    .pushsection .text.prn,"ax",@progbits
    .code16
    .globl prn_handler
    prn_handler:
        testw %dx, %dx
        jz 1f
        ljmpw *%cs:prnPrevious
    1:  pushw %ds
        pushw %cs
        popw %ds
        cmpb $0x00, %ah
        je 3f
        incw prnStatusCalls
        movw prnStatusCalls, %ax
        cmpw prnGiveUpAfter, %ax
        jne 2f
        pushaw
        movw $0x0500, %ax
        movw $0x011B, %cx
        int $0x16
        movw $0x0500, %ax
        movw $0x4400, %cx
        int $0x16
        popaw
    2:  movb $0x08, %ah
        popw %ds
        iret
    3:  pushaw
        movb %al, prnByte
        movw $0x3D01, %ax
        movw $prnName, %dx
        int $0x21
        jnc 4f
        movw $0x3C00, %ax
        xorw %cx, %cx
        int $0x21
        jc 5f
    4:  movw %ax, %bx
        movw $0x4202, %ax
        xorw %cx, %cx
        xorw %dx, %dx
        int $0x21
        movw $0x4000, %ax
        movw $1, %cx
        movw $prnByte, %dx
        int $0x21
        movw $0x3E00, %ax
        int $0x21
    5:  popaw
        movb $0x08, %ah
        popw %ds
        iret
    .code16gcc
    .popsection
)");
extern "C" char prn_handler[];

void helper::HelperMain() {
    u16 i = 0;
    prnGiveUpAfter = HexValue(NextWord(i));
    prnPrevious = GetVector(0x17);
    SetVector(0x17, Offset(prn_handler));
    StayResident();
}
