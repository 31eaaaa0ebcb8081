// The DOS, BIOS and EMS services an activation uses, as real INT calls.
// Calls that report through the carry flag return its inverse. Registers a
// service hands back are declared as outputs; segment registers it needs
// other than DS = ES are loaded around the INT and put back at once.
#include "platform/platform.h"

namespace platform {

namespace {

// EMS requests answer with a status in AH; 0 is success.
bool EmsOk(std::uint16_t ax) { return (ax & 0xFF00) == 0; }

}  // namespace

// ---------------------------------------------------------------- DOS, INT 21h

bool AllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment) {
    bool failed;
    std::uint16_t ax = 0x4800, bx = paragraphs;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx) : : "memory");
    if (!failed) segment = ax;
    return !failed;
}

bool FreeMemory(std::uint16_t segment) {
    bool failed;
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(failed), "+a"(ax)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

std::uint8_t CapitaliseChar(std::uint8_t c) {
    bool failed;
    std::uint16_t ax = 0x6520, dx = c;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+d"(dx) : : "memory");
    return failed ? c : static_cast<std::uint8_t>(dx);
}

bool OpenFile(FarPtr path, std::uint8_t mode, std::uint16_t& handle) {
    bool failed;
    std::uint16_t ax = static_cast<std::uint16_t>(0x3D00 | mode);
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(failed), "+a"(ax)
                 : "d"(path.offset), "r"(path.segment)
                 : "memory");
    if (!failed) handle = ax;
    return !failed;
}

bool CloseFile(std::uint16_t handle) {
    bool failed;
    std::uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle) : "memory");
    return !failed;
}

namespace {

// 3Fh read and 40h write share their registers.
bool Transfer(std::uint8_t function, std::uint16_t handle, FarPtr buffer, std::uint16_t count,
              std::uint16_t& done) {
    bool failed;
    std::uint16_t ax = static_cast<std::uint16_t>(function << 8);
    asm volatile("pushw %%ds\n\tmovw %w5, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(handle), "c"(count), "d"(buffer.offset), "r"(buffer.segment)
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
    std::uint16_t ax = 0x4200, dx = static_cast<std::uint16_t>(position);
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax), "+d"(dx)
                 : "b"(handle), "c"(static_cast<std::uint16_t>(position >> 16))
                 : "memory");
    return !failed;
}

// ---------------------------------------------------------------- BIOS
// Some video BIOSes do not keep BP; it is saved around every INT 10h.

VideoState GetVideoState() {
    std::uint16_t ax = 0x0F00, bx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax), "=b"(bx) : : "memory");
    return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8), static_cast<std::uint8_t>(bx >> 8)};
}

std::uint16_t GetCursor(std::uint8_t page) {
    std::uint16_t ax = 0x0300, dx, cx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "=d"(dx), "=c"(cx)
                 : "b"(static_cast<std::uint16_t>(page << 8))
                 : "memory");
    return dx;
}

void SetCursor(std::uint8_t page, std::uint16_t rowColumn) {
    std::uint16_t ax = 0x0200;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 : "b"(static_cast<std::uint16_t>(page << 8)), "d"(rowColumn)
                 : "memory");
}

std::uint8_t ReadCharAtCursor(std::uint8_t page) {
    std::uint16_t ax = 0x0800;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 : "b"(static_cast<std::uint16_t>(page << 8))
                 : "memory");
    return static_cast<std::uint8_t>(ax);
}

void SelectPage(std::uint8_t page) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x0500 | page);
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : : "memory");
}

Key ReadKey() {
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory");
    return {static_cast<std::uint8_t>(ax >> 8), static_cast<std::uint8_t>(ax)};
}

bool KeyWaiting() {
    bool empty;
    std::uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccz"(empty), "+a"(ax) : : "memory");
    return !empty;
}

std::uint8_t PrinterStatus(std::uint8_t printer) {
    std::uint16_t ax = 0x0200;
    asm volatile("int $0x17" : "+a"(ax) : "d"(static_cast<std::uint16_t>(printer)) : "memory");
    return static_cast<std::uint8_t>(ax >> 8);
}

void PrinterSend(std::uint8_t printer, std::uint8_t byte) {
    std::uint16_t ax = byte;
    asm volatile("int $0x17" : "+a"(ax) : "d"(static_cast<std::uint16_t>(printer)) : "memory");
}

// ---------------------------------------------------------------- EMS, INT 67h

bool EmsPageFrame(std::uint16_t& segment) {
    std::uint16_t ax = 0x4100, bx;
    asm volatile("int $0x67" : "+a"(ax), "=b"(bx) : : "memory");
    if (EmsOk(ax)) segment = bx;
    return EmsOk(ax);
}

bool EmsAllocatePages(std::uint16_t pages, std::uint16_t& handle) {
    std::uint16_t ax = 0x4300, dx;
    asm volatile("int $0x67" : "+a"(ax), "=d"(dx) : "b"(pages) : "memory");
    if (EmsOk(ax)) handle = dx;
    return EmsOk(ax);
}

bool EmsMapPage(std::uint16_t handle, std::uint16_t logical, std::uint8_t physical) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x4400 | physical);
    asm volatile("int $0x67" : "+a"(ax) : "b"(logical), "d"(handle) : "memory");
    return EmsOk(ax);
}

namespace {

// 45h release, 47h save and 48h restore the page map take only the handle.
bool EmsHandleRequest(std::uint8_t function, std::uint16_t handle) {
    std::uint16_t ax = static_cast<std::uint16_t>(function << 8);
    asm volatile("int $0x67" : "+a"(ax) : "d"(handle) : "memory");
    return EmsOk(ax);
}

}  // namespace

bool EmsRelease(std::uint16_t handle) { return EmsHandleRequest(0x45, handle); }
bool EmsSavePageMap(std::uint16_t handle) { return EmsHandleRequest(0x47, handle); }
bool EmsRestorePageMap(std::uint16_t handle) { return EmsHandleRequest(0x48, handle); }

// ---------------------------------------------------------------- screen driver, INT 81h
// The driver answers its query with the status in AL, the capability in AH
// and the character table's offset in BX.
ScreenDriverAnswer QueryScreenDriver() {
    std::uint16_t ax = 0x4E00, bx = 0;
    asm volatile("int $0x81" : "+a"(ax), "+b"(bx) : : "ecx", "edx", "esi", "edi", "memory");
    return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8), bx};
}

}  // namespace platform
