// What only start-up, installation and removal use: the program's entry at
// 100h, its layout, and the DOS services no activation calls. The linker
// script places this file after the resident part, so it is not kept.
#include "core/cp866.h"
#include "platform/dos/dos.h"

namespace platform::dos {

namespace {

// The only text start-up prints before the banner: on a processor older than
// the 386 nothing else can run.
constexpr auto NeedsA386 = core::Cp866(u8"  Требуется процессор 80386 или новее.\r\n$");

// DOS enters a .COM at 100h with CS = DS = ES = SS = PSP; the 512-byte stack
// is ours from here on, so that the memory behind it can go back to DOS.
//
// Everything from the entry to the processor check is 8086 code (the
// assembler holds it to the 8086's instructions), so that an older processor
// gets as far as the message. The check reads back what was written to FLAGS
// bits 12-15: an 8086, 8088 or 80186 always sets them, an 80286 in real mode
// always clears them (IOPL and NT), a 386 keeps bits 12-14 as written.
// velkar_flags_probe writes AX to FLAGS and reads FLAGS back into AX.
[[gnu::used, gnu::noinline]] void DefineProgramEntry() {
    asm volatile(
        R"(
        .pushsection .velkar_entry,"ax",@progbits
        .code16
        .globl velkar_entry
        velkar_entry:
            jmp velkar_start
        .code16gcc
        .popsection

        .pushsection .text.velkar_start,"ax",@progbits
        .code16
        .arch i8086
        velkar_start:
            pushfw
            popw %%bx
            movw %%bx, %%ax
            andw $0x0FFF, %%ax
            call velkar_flags_probe
            andw $0xF000, %%ax
            cmpw $0xF000, %%ax
            je 2f
            movw %%bx, %%ax
            orw $0x7000, %%ax
            call velkar_flags_probe
            testw $0x7000, %%ax
            jz 2f
            pushw %%bx
            popfw
        .arch default
            cli
            movl $velkar_stack_end, %%esp
            sti
            cld
            calll %c[main]
        1:  jmp 1b
        .arch i8086
        2:  movw $%c[needsA386], %%dx
            movb $0x09, %%ah
            int $0x21
            movw $0x4C00, %%ax
            int $0x21
        .globl velkar_flags_probe
        velkar_flags_probe:
            pushw %%ax
            popfw
            pushfw
            popw %%ax
            ret
        .arch default
        .code16gcc
        .popsection
        )"
        :
        : [main] "i"(&startup::ProgramMain), [needsA386] "i"(NeedsA386.text));
}

}  // namespace

}  // namespace platform::dos

extern "C" const std::uint16_t velkar_entry_table[];

namespace platform {

using dos::LinkerValue;

std::uint16_t EntryOffset(Entry entry) { return velkar_entry_table[static_cast<std::uint8_t>(entry)]; }

std::uint16_t StackSegment() {
    return static_cast<std::uint16_t>(CodeSegment() + LinkerValue(velkar_stack_paragraph));
}
std::uint16_t ResidentParagraphs() { return LinkerValue(velkar_resident_paragraphs); }
std::uint16_t ProgramParagraphs() { return LinkerValue(velkar_program_paragraphs); }

DosVersion GetDosVersion() {
    std::uint16_t ax = 0x3000;
    asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "memory");
    return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8)};
}

bool ResizeMemory(std::uint16_t segment, std::uint16_t paragraphs) {
    bool failed;
    std::uint16_t ax = 0x4A00, bx = paragraphs;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(failed), "+a"(ax), "+b"(bx)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

std::uint16_t GetPspSegment() {
    std::uint16_t ax = 0x6200, bx;
    asm volatile("int $0x21" : "+a"(ax), "=b"(bx) : : "memory");
    return bx;
}

FarPtr GetInDosAddress() {
    std::uint16_t ax = 0x3400, bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
                 : "+a"(ax), "=b"(bx), "=r"(es)
                 :
                 : "memory");
    return {bx, es};
}

std::uint8_t CapitaliseChar(std::uint8_t c) {
    bool failed;
    std::uint16_t dx = c;
    asm volatile("movw $0x6520, %%ax\n\tint $0x21" : "=@ccc"(failed), "+d"(dx) : : "eax", "memory");
    return failed ? c : static_cast<std::uint8_t>(dx);
}

void PrintString(const char* text) {
    std::uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(BlockOffset(text)) : "memory");
}

void PrintChar(std::uint8_t c) {
    std::uint16_t ax = 0x0200;
    asm volatile("int $0x21" : "+a"(ax) : "d"(static_cast<std::uint16_t>(c)) : "memory");
}

void Terminate(std::uint8_t exitCode) {
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | exitCode)) : "memory");
    __builtin_unreachable();
}

void KeepResident(std::uint16_t paragraphs, std::uint8_t exitCode) {
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<std::uint16_t>(0x3100 | exitCode)), "d"(paragraphs)
                 : "memory");
    __builtin_unreachable();
}

std::uint16_t GetEquipmentList() {
    std::uint16_t ax;
    asm volatile("int $0x11" : "=a"(ax) : : "memory");
    return ax;
}

// Whatever answers INT 2Fh may be another program's; only DS and ES are
// relied upon to survive.
MultiplexAnswer CallMultiplex(std::uint16_t functionWord) {
    std::uint16_t ax = functionWord, bx = 0;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\tint $0x2F\n\tpopl %%ebp\n\tpopw %%es\n\tpopw %%ds"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
    return {ax, bx};
}

// Flags and a far return address, as an INT leaves them; Activate keeps
// every register and returns with IRET.
void CallActivateAsInterrupt() {
    asm volatile("pushfw\n\tpushw %%cs\n\tpushw $1f\n\tjmp velkar_activate\n1:" : : : "memory", "cc");
}

}  // namespace platform
