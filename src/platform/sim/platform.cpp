// The platform interface over the model: each service is the interrupt that
// DOS or the BIOS would answer, dispatched through the vector table.
#include <cstring>

#include "copy/copy.h"
#include "platform/sim/internal.h"

namespace platform {

namespace {
// Each call looks the machine up again, so functions that need it several times take it once into
// `m`.
sim::Machine& M() { return sim::Machine::Current(); }
sim::Cpu& Regs() { return M().cpu(); }
// Valid only straight after an interrupt, since the next service may change the flags.
bool Carry() { return (Regs().flags & sim::CarryFlag) != 0; }

// AH selects the function and AL its subfunction or argument: Ax(0x3D, 2) gives 3D02h. The cursor
// calls use it as well, to put a page number into BH.
std::uint16_t Ax(std::uint8_t ah, std::uint8_t al = 0) { return static_cast<std::uint16_t>((ah << 8) | al); }

// The value is the copy's PSP segment, and 0 stands for no copy. Callers that already hold the
// machine pass it in to save a second look.
std::uint16_t CurrentCopy(sim::Machine& m = M()) {
    std::uint16_t copy = m.impl().currentCopy;
    if (copy == 0) throw sim::Fault("no copy of the program is loaded");
    return copy;
}

// The program reaches memory a byte at a time, so these stay short: one
// look for the machine, then its memory directly.
std::uint8_t& MemoryAt(sim::Machine& m, std::uint16_t segment, std::uint16_t offset) {
    // The reference serves for reading, writing and taking an address. Nothing is checked here;
    // PeekByte and PokeByte do that before they call.
    return m.impl().memory[sim::LinearOf(segment, offset)];
}

// Bytes that wrap neither their segment nor memory lie in one run of the
// host's copy.
bool Flat(FarPtr at, std::uint32_t count) {
    // The sums are 32 bits wide, so a wrap shows as a value above the limit: offset FFF0h with 10h
    // bytes gives 10000h and is still flat, with 11h bytes it is not.
    return at.offset + count <= 0x10000 && sim::LinearOf(at.segment, at.offset) + count <= sim::layout::MemoryBytes;
}

// A string in the program's image: its far address. Strings outside machine
// memory (host literals) are staged in DOS's transfer area first.
FarPtr DollarString(const char* text) {
    auto& m = M();
    const std::uint8_t* base = m.Linear(0);
    auto at = reinterpret_cast<const std::uint8_t*>(text);
    if (at >= base && at < base + sim::layout::MemoryBytes) {
        auto linear = static_cast<std::uint32_t>(at - base);
        // The segment is taken as high as possible, which leaves the offset below 16 and nearly a
        // whole segment ahead for the string: linear 12345h becomes 1234h:0005h.
        return {static_cast<std::uint16_t>(linear & 0xF), static_cast<std::uint16_t>(linear >> 4)};
    }
    for (std::uint16_t i = 0;; ++i) {
        // Tested before the byte is stored, so the copy never runs past the transfer area; a '$'
        // in its very last byte is still accepted.
        if (i == sim::layout::TransferBytes) throw sim::Fault("a string to print has no '$'");
        m.SetByte(sim::layout::Transfer, i, static_cast<std::uint8_t>(text[i]));
        if (text[i] == '$') break;
    }
    return {0, sim::layout::Transfer};
}

// A DOS function: true when it comes back with the carry flag clear.
bool DosCall(std::uint16_t ax) {
    // Callers load the other registers first. After a failure AX holds the DOS error code instead
    // of a result.
    Regs().ax = ax;
    M().Interrupt(0x21);
    return !Carry();
}

// Reads (3Fh) or writes (40h) `count` bytes at `buffer` through a handle.
bool TransferFile(std::uint8_t function, std::uint16_t handle, FarPtr buffer, std::uint16_t count,
                  std::uint16_t& done) {
    // `done` is set only on success and may be less than `count`, as when a read meets the end of
    // the file, so callers must compare the two.
    Regs().bx = handle;
    Regs().cx = count;
    Regs().ds = buffer.segment;
    Regs().dx = buffer.offset;
    if (!DosCall(Ax(function))) return false;
    done = Regs().ax;
    return true;
}

std::uint8_t EmsCall(std::uint16_t ax) {
    // EMS reports through AH, where 0 is success, and not through the carry flag; hence no use of
    // DosCall here.
    Regs().ax = ax;
    M().Interrupt(0x67);
    return sim::Hi(Regs().ax);
}
}  // namespace

// ---------------------------------------------------------------- this copy

void* CopyBlock() {
    auto& m = M();
    // A host pointer into machine memory, at the place where Load builds the block behind the PSP.
    return &MemoryAt(m, CurrentCopy(m), sim::psp::BlockOffset);
}
std::uint16_t CodeSegment() { return CurrentCopy(); }
std::uint16_t BlockOffset(const void* insideBlock) {
    auto block = static_cast<const std::uint8_t*>(CopyBlock());
    auto at = static_cast<const std::uint8_t*>(insideBlock);
    // One past the last byte is refused too. The result counts from the PSP segment, not from the
    // block, so it pairs with CodeSegment(): the block's first byte gives psp::BlockOffset.
    if (at < block || at >= block + sizeof(copy::Copy)) throw sim::Fault("BlockOffset of a byte outside the copy's block");
    return static_cast<std::uint16_t>(sim::psp::BlockOffset + (at - block));
}
std::uint16_t StackSegment() {
    // PSP, block and stack follow one another in that order. Load computes SS by the same sum, and
    // the two must stay equal.
    return static_cast<std::uint16_t>(CurrentCopy() + sim::psp::Paragraphs + sim::BlockParagraphs());
}
// The stack is left out because it lies last: keeping only these paragraphs resident cuts it off
// without moving anything else.
std::uint16_t ResidentParagraphs() { return static_cast<std::uint16_t>(sim::psp::Paragraphs + sim::BlockParagraphs()); }
std::uint16_t ProgramParagraphs() {
    return static_cast<std::uint16_t>(ResidentParagraphs() + sim::psp::StackParagraphs);
}

// ---------------------------------------------------------------- memory

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
    auto& m = M();
    // FarPtr takes the offset first and the segment second, the reverse of this function's
    // parameters.
    sim::CheckCoreAccess(m, {offset, segment}, 1, false);
    return MemoryAt(m, segment, offset);
}
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    auto& m = M();
    sim::CheckCoreAccess(m, {offset, segment}, 1, true);
    MemoryAt(m, segment, offset) = value;
}
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
    // Both bytes are checked, so a word that starts on the last byte of an owned range is refused
    // when checking applies.
    sim::CheckCoreAccess(M(), {offset, segment}, 2, false);
    return M().Word(segment, offset);
}
void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    sim::CheckCoreAccess(M(), {offset, segment}, 2, true);
    M().SetWord(segment, offset, value);
}
void MoveBytes(FarPtr to, FarPtr from, std::uint16_t count) {
    auto& m = M();
    // Both ranges are checked before the first byte moves, so a refused move leaves the target as
    // it was.
    sim::CheckCoreAccess(m, from, count, false);
    sim::CheckCoreAccess(m, to, count, true);
    // Overlap is judged on linear addresses, because different pairs can name the same byte:
    // 1000h:0010h and 1001h:0000h are both 10010h.
    const std::uint32_t source = sim::LinearOf(from.segment, from.offset);
    const std::uint32_t target = sim::LinearOf(to.segment, to.offset);
    // Upwards onto itself, the ascending copy repeats what it has copied.
    if (Flat(from, count) && Flat(to, count) && (target <= source || target >= source + count)) {
        std::memmove(m.Linear(target), m.Linear(source), count);
        return;
    }
    // Handles wrapping offsets and upward overlap, where memmove would give another result: moving
    // 3 bytes of A B C D from offset 0 to offset 1 leaves A A A A, since each step reads what the
    // last one wrote.
    for (std::uint16_t i = 0; i < count; ++i)
        m.SetByte(to.segment, static_cast<std::uint16_t>(to.offset + i),
                  m.Byte(from.segment, static_cast<std::uint16_t>(from.offset + i)));
}
void FillBytes(FarPtr to, std::uint8_t value, std::uint16_t count) {
    auto& m = M();
    sim::CheckCoreAccess(m, to, count, true);
    if (Flat(to, count)) {
        std::memset(m.Linear(sim::LinearOf(to.segment, to.offset)), value, count);
        return;
    }
    // The cast wraps the offset within its segment: 2 bytes at FFFFh fill FFFFh and then 0000h.
    for (std::uint16_t i = 0; i < count; ++i) m.SetByte(to.segment, static_cast<std::uint16_t>(to.offset + i), value);
}

// ---------------------------------------------------------------- views

std::uint8_t* View::Open(std::uint16_t segment, std::uint16_t first, std::uint16_t length) {
    // Any number of views may be open if they share one segment. `viewSegment` counts only while
    // `views` is not 0, so after the last Close a view may open on another segment.
    auto& m = M();
    auto& impl = m.impl();
    if (impl.views != 0 && segment != impl.viewSegment)
        throw sim::Fault("a view of segment " + sim::Hex(segment) + " while one of " + sim::Hex(impl.viewSegment) +
                         " is open: VELKAR.COM holds one segment for its views");
    // Whatever the checking, the block lies in memory and in its segment, so
    // that every offset a view lets through is one of the host's bytes.
    if (first + length > 0x10000 || sim::LinearOf(segment, 0) + first + length > sim::layout::MemoryBytes)
        throw sim::Fault("a view of " + std::to_string(length) + " bytes at " + sim::Hex(segment) + ":" +
                         sim::Hex(first) + ", past the end of the segment or of memory");
    // Checked as a write, since the pointer handed out can be written through.
    sim::CheckCoreAccess(m, {first, segment}, length, true);
    // Counted only after every test has passed, so an Open that throws needs no Close.
    ++impl.views;
    impl.viewSegment = segment;
    // Points to the start of the segment and not to `first`: offsets used with a view remain
    // offsets in the segment.
    return &impl.memory[sim::LinearOf(segment, 0)];
}

bool View::Checking() { return M().impl().checkCore; }
// Must be called once for each successful Open; a missed call would tie later views to the old
// segment.
void View::Close() { --M().impl().views; }

void View::Stray(const std::uint8_t* segment, std::uint16_t first, std::uint16_t length, std::uint16_t offset) {
    // Open hands out segment starts, which lie on 16-byte boundaries, so the shift recovers the
    // segment exactly: B8000h into memory gives B800h.
    const std::string at = sim::Hex(static_cast<unsigned>((segment - M().Linear(0)) >> 4)) + ":";
    // The message names the last offset inside the view: first 10h and length 20h end at 2Fh.
    throw sim::Fault("the program reached " + at + sim::Hex(offset) + " through a view of " + at + sim::Hex(first) +
                     ".." + sim::Hex(first + length - 1u) + ", outside it");
}

// ---------------------------------------------------------------- CPU

void DisableInterrupts() { Regs().flags &= static_cast<std::uint16_t>(~sim::InterruptFlag); }
void EnableInterrupts() { Regs().flags |= sim::InterruptFlag; }
std::uint8_t InPort(std::uint16_t port) { return sim::ReadPort(M(), port); }
void OutPort(std::uint16_t port, std::uint8_t value) { sim::WritePort(M(), port, value); }
void SpinDelay() {}  // no clock in the model: the delay takes no time

// ---------------------------------------------------------------- DOS

DosVersion GetDosVersion() {
    Regs().ax = Ax(0x30);
    M().Interrupt(0x21);
    // DOS gives the major number in AL and the minor in AH, so version 3.30 arrives as 3 and 30.
    return {sim::Lo(Regs().ax), sim::Hi(Regs().ax)};
}

bool ResizeMemory(std::uint16_t segment, std::uint16_t paragraphs) {
    Regs().es = segment;
    Regs().bx = paragraphs;
    return DosCall(Ax(0x4A));
}

bool AllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment) {
    Regs().bx = paragraphs;
    if (!DosCall(Ax(0x48))) return false;
    segment = Regs().ax;
    // Tells the memory check that the program may now write to this block.
    sim::CoreAllocated(M(), segment, paragraphs);
    return true;
}

bool FreeMemory(std::uint16_t segment) {
    Regs().es = segment;
    if (!DosCall(Ax(0x49))) return false;
    // Done only once DOS has freed the block; after a failed call it still counts as the
    // program's.
    sim::CoreFreed(M(), segment);
    return true;
}

std::uint16_t GetPspSegment() {
    Regs().ax = Ax(0x62);
    M().Interrupt(0x21);
    return Regs().bx;
}

FarPtr GetInDosAddress() {
    Regs().ax = Ax(0x34);
    M().Interrupt(0x21);
    // The byte at this address is not 0 while DOS is busy, which resident code must look at before
    // it calls DOS.
    return {Regs().bx, Regs().es};
}

std::uint8_t CapitaliseChar(std::uint8_t c) {
    Regs().ax = 0x6520;
    Regs().dx = c;
    M().Interrupt(0x21);
    return sim::Lo(Regs().dx);
}

bool OpenFile(FarPtr path, std::uint8_t mode, std::uint16_t& handle) {
    Regs().ds = path.segment;
    Regs().dx = path.offset;
    if (!DosCall(Ax(0x3D, mode))) return false;
    handle = Regs().ax;
    return true;
}

bool CloseFile(std::uint16_t handle) {
    Regs().bx = handle;
    return DosCall(Ax(0x3E));
}

bool ReadFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done) {
    sim::CheckCoreAccess(M(), buffer, count, true);  // DOS may fill all of it
    return TransferFile(0x3F, handle, buffer, count, done);
}

bool WriteFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done) {
    // Writing a file only reads the buffer, so a read check is enough here, the reverse of
    // ReadFile.
    sim::CheckCoreAccess(M(), buffer, count, false);
    return TransferFile(0x40, handle, buffer, count, done);
}

bool SeekFile(std::uint16_t handle, std::uint32_t position) {
    Regs().bx = handle;
    // CX takes the high word and DX the low: position 12345h goes in as 1 and 2345h. AL 0 counts
    // from the start of the file.
    Regs().cx = static_cast<std::uint16_t>(position >> 16);
    Regs().dx = static_cast<std::uint16_t>(position);
    return DosCall(Ax(0x42, 0));
}

void PrintString(const char* text) {
    FarPtr at = DollarString(text);
    Regs().ax = Ax(0x09);
    Regs().ds = at.segment;
    Regs().dx = at.offset;
    M().Interrupt(0x21);
}

void PrintChar(std::uint8_t c) {
    Regs().ax = Ax(0x02);
    Regs().dx = c;
    M().Interrupt(0x21);
}

void Terminate(std::uint8_t exitCode) {
    Regs().ax = Ax(0x4C, exitCode);
    M().Interrupt(0x21);
    // Ending a process leaves by an exception that Machine::Run catches, so control gets here only
    // if the service came back.
    throw sim::Fault("DOS function 4Ch returned");
}

void KeepResident(std::uint16_t paragraphs, std::uint8_t exitCode) {
    Regs().ax = Ax(0x31, exitCode);
    // The size counts from the PSP, in paragraphs, and EndProcess raises a value that is too
    // small.
    Regs().dx = paragraphs;
    M().Interrupt(0x21);
    throw sim::Fault("DOS function 31h returned");
}

// ---------------------------------------------------------------- BIOS

std::uint16_t GetEquipmentList() {
    M().Interrupt(0x11);
    return Regs().ax;
}

VideoState GetVideoState() {
    Regs().ax = Ax(0x0F);
    M().Interrupt(0x10);
    return {sim::Lo(Regs().ax), sim::Hi(Regs().ax), sim::Hi(Regs().bx)};
}

std::uint16_t GetCursor(std::uint8_t page) {
    Regs().ax = Ax(0x03);
    Regs().bx = Ax(page);
    M().Interrupt(0x10);
    // Row in the high byte and column in the low: row 5, column 10 is 050Ah. SetCursor takes the
    // same form, so a saved value can go straight back.
    return Regs().dx;
}

void SetCursor(std::uint8_t page, std::uint16_t rowColumn) {
    Regs().ax = Ax(0x02);
    Regs().bx = Ax(page);
    Regs().dx = rowColumn;
    M().Interrupt(0x10);
}

std::uint8_t ReadCharAtCursor(std::uint8_t page) {
    Regs().ax = Ax(0x08);
    Regs().bx = Ax(page);
    M().Interrupt(0x10);
    return sim::Lo(Regs().ax);
}

void SelectPage(std::uint8_t page) {
    Regs().ax = Ax(0x05, page);
    M().Interrupt(0x10);
}

Key ReadKey() {
    Regs().ax = Ax(0x00);
    M().Interrupt(0x16);
    return {sim::Hi(Regs().ax), sim::Lo(Regs().ax)};
}

bool KeyWaiting() {
    Regs().ax = Ax(0x01);
    M().Interrupt(0x16);
    // A clear zero flag means a key is there. It stays in the buffer until ReadKey takes it.
    return (Regs().flags & sim::ZeroFlag) == 0;
}

std::uint8_t PrinterStatus(std::uint8_t printer) {
    Regs().ax = Ax(0x02);
    Regs().dx = printer;
    // Each status call also polls the model's events if there are any, so a loop that waits for
    // the printer lets time pass.
    M().Interrupt(0x17);
    return sim::Hi(Regs().ax);
}

void PrinterSend(std::uint8_t printer, std::uint8_t byte) {
    Regs().ax = Ax(0x00, byte);
    Regs().dx = printer;
    // The status that comes back is dropped, and a printer that is not ready loses the byte;
    // PrinterStatus tells beforehand.
    M().Interrupt(0x17);
}

// ---------------------------------------------------------------- EMS

bool EmsPageFrame(std::uint16_t& segment) {
    if (EmsCall(Ax(0x41)) != 0) return false;
    // BX holds the frame only when the status is 0, so `segment` stays untouched on failure.
    segment = Regs().bx;
    return true;
}

bool EmsAllocatePages(std::uint16_t pages, std::uint16_t& handle) {
    Regs().bx = pages;
    if (EmsCall(Ax(0x43)) != 0) return false;
    handle = Regs().dx;
    return true;
}

bool EmsMapPage(std::uint16_t handle, std::uint16_t logical, std::uint8_t physical) {
    Regs().bx = logical;
    Regs().dx = handle;
    return EmsCall(Ax(0x44, physical)) == 0;
}

bool EmsRelease(std::uint16_t handle) {
    Regs().dx = handle;
    return EmsCall(Ax(0x45)) == 0;
}

bool EmsSavePageMap(std::uint16_t handle) {
    // The map is stored under the handle, and EmsRestorePageMap must be given the same one.
    // Resident code brackets its own mappings with the pair so that the interrupted program finds
    // its pages again.
    Regs().dx = handle;
    return EmsCall(Ax(0x47)) == 0;
}

bool EmsRestorePageMap(std::uint16_t handle) {
    Regs().dx = handle;
    return EmsCall(Ax(0x48)) == 0;
}

// ---------------------------------------------------------------- through the vector table

ScreenDriverAnswer QueryScreenDriver() {
    Regs().ax = 0x4E00;
    M().Interrupt(0x81);
    return {sim::Lo(Regs().ax), sim::Hi(Regs().ax), Regs().bx};
}

MultiplexAnswer CallMultiplex(std::uint16_t functionWord) {
    Regs().ax = functionWord;
    M().Interrupt(0x2F);
    // BX is not loaded before the call, so it means something only if the handler that answered
    // has set it.
    return {Regs().ax, Regs().bx};
}

}  // namespace platform
