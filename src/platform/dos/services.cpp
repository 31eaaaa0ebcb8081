// The DOS, BIOS and EMS services an activation uses, as real INT calls.
// Calls that report through the carry flag return its inverse. Registers a
// service hands back are declared as outputs or clobbers; segment registers
// it needs other than DS = ES are loaded around the INT and put back at once.
//
// g++ -m16 writes 32-bit code, in which a 16-bit register load takes a size
// prefix and a 32-bit one four bytes of constant: the function number is put
// in AH by the asm itself, and byte arguments go straight to the byte
// register the service reads.
#include "platform/platform.h"

namespace platform {

// ---------------------------------------------------------------- DOS, INT 21h

bool AllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment) {
    bool failed;
    std::uint16_t ax, bx = paragraphs;
    asm volatile("movb $0x48, %%ah\n\tint $0x21" : "=@ccc"(failed), "=a"(ax), "+b"(bx) : : "memory");
    if (!failed) segment = ax;
    return !failed;
}

bool FreeMemory(std::uint16_t segment) {
    bool failed;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(failed)
                 : "r"(segment)
                 : "eax", "memory");
    return !failed;
}

bool OpenFile(FarPtr path, std::uint8_t mode, std::uint16_t& handle) {
    bool failed;
    std::uint16_t ax;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\tmovb $0x3D, %%ah\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(failed), "=a"(ax)
                 : "d"(path.offset), "r"(path.segment), "a"(mode)
                 : "memory");
    if (!failed) handle = ax;
    return !failed;
}

bool CloseFile(std::uint16_t handle) {
    bool failed;
    asm volatile("movb $0x3E, %%ah\n\tint $0x21" : "=@ccc"(failed) : "b"(handle) : "eax", "memory");
    return !failed;
}

namespace {

// 3Fh read and 40h write share their registers.
bool Transfer(std::uint8_t function, std::uint16_t handle, FarPtr buffer, std::uint16_t count,
              std::uint16_t& done) {
    bool failed;
    std::uint16_t ax;
    asm volatile("pushw %%ds\n\tmovw %w6, %%ds\n\tmovb %b2, %%ah\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(failed), "=a"(ax)
                 : "qi"(function), "b"(handle), "c"(count), "d"(buffer.offset), "r"(buffer.segment)
                 : "memory");
    if (!failed) done = ax;
    return !failed;
}

}  // namespace

bool ReadFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done) {
    return Transfer(0x3F, handle, buffer, count, done);
}

bool WriteFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done) {
    return Transfer(0x40, handle, buffer, count, done);
}

bool SeekFile(std::uint16_t handle, std::uint32_t position) {
    bool failed;
    std::uint16_t dx = static_cast<std::uint16_t>(position);
    asm volatile("movw $0x4200, %%ax\n\tint $0x21"
                 : "=@ccc"(failed), "+d"(dx)
                 : "b"(handle), "c"(static_cast<std::uint16_t>(position >> 16))
                 : "eax", "memory");
    return !failed;
}

// ---------------------------------------------------------------- BIOS
// Some video BIOSes do not keep BP; it is saved around every INT 10h.

VideoState GetVideoState() {
    std::uint16_t ax, bx;
    asm volatile("movb $0x0F, %%ah\n\tpushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "=a"(ax), "=b"(bx) : : "memory");
    return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8), static_cast<std::uint8_t>(bx >> 8)};
}

std::uint16_t GetCursor(std::uint8_t page) {
    std::uint16_t dx;
    asm volatile("movb %b1, %%bh\n\tmovb $0x03, %%ah\n\tpushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=d"(dx)
                 : "qm"(page)
                 : "eax", "ebx", "ecx", "memory");
    return dx;
}

void SetCursor(std::uint8_t page, std::uint16_t rowColumn) {
    asm volatile("movb %b0, %%bh\n\tmovb $0x02, %%ah\n\tpushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 :
                 : "qm"(page), "d"(rowColumn)
                 : "eax", "ebx", "memory");
}

std::uint8_t ReadCharAtCursor(std::uint8_t page) {
    std::uint8_t character;
    asm volatile("movb %b1, %%bh\n\tmovb $0x08, %%ah\n\tpushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(character)
                 : "qm"(page)
                 : "ebx", "memory");
    return character;
}

// A byte argument in AL: AH is the asm's own, whatever g++ knew of it.
void SelectPage(std::uint8_t page) {
    asm volatile("movb $0x05, %%ah\n\tpushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(page) : : "memory");
}

Key ReadKey() {
    std::uint16_t ax;
    asm volatile("movb $0x00, %%ah\n\tint $0x16" : "=a"(ax) : : "memory");
    return {static_cast<std::uint8_t>(ax >> 8), static_cast<std::uint8_t>(ax)};
}

bool KeyWaiting() {
    bool empty;
    asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=@ccz"(empty) : : "eax", "memory");
    return !empty;
}

std::uint8_t PrinterStatus(std::uint8_t printer) {
    std::uint16_t ax;
    asm volatile("movb $0x02, %%ah\n\tint $0x17" : "=a"(ax) : "d"(static_cast<std::uint16_t>(printer)) : "memory");
    return static_cast<std::uint8_t>(ax >> 8);
}

void PrinterSend(std::uint8_t printer, std::uint8_t byte) {
    asm volatile("movb $0x00, %%ah\n\tint $0x17" : "+a"(byte) : "d"(static_cast<std::uint16_t>(printer)) : "memory");
}

// ---------------------------------------------------------------- EMS, INT 67h
// Every request answers with a status in AH; 0 is success.

bool EmsPageFrame(std::uint16_t& segment) {
    bool ok;
    std::uint16_t bx;
    asm volatile("movb $0x41, %%ah\n\tint $0x67\n\ttestb %%ah, %%ah" : "=@ccz"(ok), "=b"(bx) : : "eax", "memory");
    if (ok) segment = bx;
    return ok;
}

bool EmsAllocatePages(std::uint16_t pages, std::uint16_t& handle) {
    bool ok;
    std::uint16_t dx;
    asm volatile("movb $0x43, %%ah\n\tint $0x67\n\ttestb %%ah, %%ah"
                 : "=@ccz"(ok), "=d"(dx)
                 : "b"(pages)
                 : "eax", "memory");
    if (ok) handle = dx;
    return ok;
}

bool EmsMapPage(std::uint16_t handle, std::uint16_t logical, std::uint8_t physical) {
    bool ok;
    asm volatile("movb $0x44, %%ah\n\tint $0x67\n\ttestb %%ah, %%ah"
                 : "=@ccz"(ok), "+a"(physical)
                 : "b"(logical), "d"(handle)
                 : "memory");
    return ok;
}

namespace {

// 45h release, 47h save and 48h restore the page map take only the handle.
bool EmsHandleRequest(std::uint8_t function, std::uint16_t handle) {
    bool ok;
    asm volatile("movb %b1, %%ah\n\tint $0x67\n\ttestb %%ah, %%ah"
                 : "=@ccz"(ok)
                 : "qi"(function), "d"(handle)
                 : "eax", "memory");
    return ok;
}

}  // namespace

bool EmsRelease(std::uint16_t handle) { return EmsHandleRequest(0x45, handle); }
bool EmsSavePageMap(std::uint16_t handle) { return EmsHandleRequest(0x47, handle); }
bool EmsRestorePageMap(std::uint16_t handle) { return EmsHandleRequest(0x48, handle); }

// ---------------------------------------------------------------- screen driver, INT 81h
// The driver answers its query with the status in AL, the capability in AH
// and the character table's offset in BX.
ScreenDriverAnswer QueryScreenDriver() {
    std::uint16_t ax, bx;
    asm volatile("movw $0x4E00, %%ax\n\txorw %%bx, %%bx\n\tint $0x81"
                 : "=a"(ax), "=b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8), bx};
}

}  // namespace platform
