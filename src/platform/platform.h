// The services the core calls, named after what they are on a PC under DOS.
// Every back end (sim/ on Linux, dos/ on real DOS) implements all of it; the
// core knows nothing else of the machine.
//
// Contracts that hold throughout:
// - Machine memory is reached by segment and offset, or through a View of one
//   block for the length of one operation. No host pointer into machine
//   memory is handed out except CopyBlock(), the copy's own variables.
// - Calls that DOS or the BIOS would answer with the carry flag report a
//   boolean outcome; the caller tests it at once.
// - Strings passed as `const char*` lie in the program's own image (on DOS
//   they are near pointers into the copy's segment).
#pragma once

#include <cstdint>

namespace platform {

struct FarPtr {
    std::uint16_t offset;
    std::uint16_t segment;
};
constexpr bool operator==(FarPtr a, FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }

// ---------------------------------------------------------------- this copy
// Entry points a copy has in its code segment, at fixed offsets. The
// handlers of the hooked vectors come first, in the order of the HookTable
// (core/hooks.h), and chain through the previous-handler slot of their number.
enum class Entry : std::uint8_t {
    TimerHandler,          // INT 8
    KeyboardHandler,       // INT 9
    DiskHandler,           // INT 13h
    AbsoluteReadHandler,   // INT 25h
    AbsoluteWriteHandler,  // INT 26h
    IdleHandler,           // INT 28h
    MultiplexHandler,      // INT 2Fh
    Activate,              // entered as an interrupt
    IgnoreBreak,           // INT 23h during an activation
    FailCriticalError,     // INT 24h during an activation
};
constexpr std::uint8_t EntryCount = static_cast<std::uint8_t>(Entry::FailCriticalError) + 1;

// The block of fixed variables of the running copy (see copy/copy.h). The
// pointer stays valid while the copy is loaded; which copy runs can change
// only inside a call that takes an interrupt.
void* CopyBlock();
// The copy's code segment; its block, handlers and PSP share it.
std::uint16_t CodeSegment();
// Offset within CodeSegment() of a byte of CopyBlock().
std::uint16_t BlockOffset(const void* insideBlock);
std::uint16_t EntryOffset(Entry entry);
// The program's 512-byte stack segment (the direct mode keeps its history in
// the low 256 bytes).
std::uint16_t StackSegment();
// Paragraphs from the PSP that cover the PSP and the resident part.
std::uint16_t ResidentParagraphs();
// Paragraphs from the PSP to the end of the 512-byte stack.
std::uint16_t ProgramParagraphs();

// ---------------------------------------------------------------- memory
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset);
void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
// Ascending copy of `count` bytes; regions may be in different segments.
void MoveBytes(FarPtr to, FarPtr from, std::uint16_t count);
void FillBytes(FarPtr to, std::uint8_t value, std::uint16_t count);

// ---------------------------------------------------------------- views
// A view of one block of memory the program may write (the WorkArea, in
// video memory), for the length of one operation: the block is checked once,
// when the view is made, and its bytes are then reached at the cost of a plain
// memory access. Offsets are the segment's, not the view's; each one must lie
// in the block.
//
// A view lives in one scope and is neither copied nor moved, so that nothing
// it holds outlives the operation. Views may nest, but all those alive at
// once are of one segment: VELKAR.COM keeps the viewed segment in FS while a
// view lives. The simulated PC faults a view of a second segment while
// another is alive, and in its checked-memory mode a view outside what the
// program owns and any access outside the view's block.
class View {
public:
    View(std::uint16_t segment, std::uint16_t first, std::uint16_t length);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::uint8_t Byte(std::uint16_t offset) const;
    void SetByte(std::uint16_t offset, std::uint8_t value) const;
    // Little-endian, as the processor keeps them.
    std::uint16_t Word(std::uint16_t offset) const;
    void SetWord(std::uint16_t offset, std::uint16_t value) const;

private:
#ifndef VELKAR_PLATFORM_DOS
    // The simulated PC: the host's address of offset 0 of the segment, and
    // the block. Open checks the block and notes the view; Close forgets it.
    // Accesses are checked in the checked-memory mode only; the host's copy
    // of memory runs on far enough that no offset of the segment leaves it.
    static std::uint8_t* Open(std::uint16_t segment, std::uint16_t first, std::uint16_t length);
    static bool Checking();
    static void Close();
    // Takes the view's values, not the view, so that a view made and used
    // in one function stays in registers.
    [[noreturn]] static void Stray(const std::uint8_t* segment, std::uint16_t first, std::uint16_t length,
                                   std::uint16_t offset);
    void Check(std::uint16_t offset, unsigned bytes) const {
        if (checking_ && static_cast<std::uint16_t>(offset - first_) + bytes > length_)
            Stray(segment_, first_, length_, offset);
    }
    std::uint8_t* segment_;
    std::uint16_t first_;
    std::uint16_t length_;
    bool checking_;
#endif
};

#ifndef VELKAR_PLATFORM_DOS
inline View::View(std::uint16_t segment, std::uint16_t first, std::uint16_t length)
    : segment_(Open(segment, first, length)), first_(first), length_(length), checking_(Checking()) {}
inline View::~View() { Close(); }
inline std::uint8_t View::Byte(std::uint16_t offset) const {
    Check(offset, 1);
    return segment_[offset];
}
inline void View::SetByte(std::uint16_t offset, std::uint8_t value) const {
    Check(offset, 1);
    segment_[offset] = value;
}
inline std::uint16_t View::Word(std::uint16_t offset) const {
    Check(offset, 2);
    return static_cast<std::uint16_t>(segment_[offset] | (segment_[offset + 1] << 8));
}
inline void View::SetWord(std::uint16_t offset, std::uint16_t value) const {
    Check(offset, 2);
    segment_[offset] = static_cast<std::uint8_t>(value);
    segment_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
#endif

// ---------------------------------------------------------------- CPU
void DisableInterrupts();
void EnableInterrupts();
std::uint8_t InPort(std::uint16_t port);
void OutPort(std::uint16_t port, std::uint8_t value);
// 65536 iterations of one decrement-and-branch instruction.
void SpinDelay();

// ---------------------------------------------------------------- DOS, INT 21h
struct DosVersion {
    std::uint8_t major;
    std::uint8_t minor;
};
enum AccessMode : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

DosVersion GetDosVersion();                                                  // 30h
bool ResizeMemory(std::uint16_t segment, std::uint16_t paragraphs);          // 4Ah
bool AllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment);      // 48h
bool FreeMemory(std::uint16_t segment);                                      // 49h
std::uint16_t GetPspSegment();                                               // 62h
FarPtr GetInDosAddress();                                                    // 34h
std::uint8_t CapitaliseChar(std::uint8_t c);                                 // 6520h
// `path` is zero-terminated in machine memory.
bool OpenFile(FarPtr path, std::uint8_t mode, std::uint16_t& handle);        // 3Dh
bool CloseFile(std::uint16_t handle);                                        // 3Eh
bool ReadFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done);   // 3Fh
bool WriteFile(std::uint16_t handle, FarPtr buffer, std::uint16_t count, std::uint16_t& done);  // 40h
bool SeekFile(std::uint16_t handle, std::uint32_t position);                 // 42h, from the start
void PrintString(const char* text);                                          // 09h, ends at '$'
void PrintChar(std::uint8_t c);                                              // 02h
[[noreturn]] void Terminate(std::uint8_t exitCode);                          // 4Ch
[[noreturn]] void KeepResident(std::uint16_t paragraphs, std::uint8_t exitCode);  // 31h

// ---------------------------------------------------------------- BIOS
std::uint16_t GetEquipmentList();                                            // INT 11h
struct VideoState {
    std::uint8_t mode;
    std::uint8_t columns;
    std::uint8_t page;
};
VideoState GetVideoState();                                                  // INT 10h/0Fh
std::uint16_t GetCursor(std::uint8_t page);  // INT 10h/03h: row in the high byte
void SetCursor(std::uint8_t page, std::uint16_t rowColumn);                  // INT 10h/02h
std::uint8_t ReadCharAtCursor(std::uint8_t page);                            // INT 10h/08h
void SelectPage(std::uint8_t page);                                          // INT 10h/05h
struct Key {
    std::uint8_t scan;
    std::uint8_t character;
};
Key ReadKey();                                                               // INT 16h/00h
bool KeyWaiting();                                                           // INT 16h/01h
std::uint8_t PrinterStatus(std::uint8_t printer);                            // INT 17h/02h
void PrinterSend(std::uint8_t printer, std::uint8_t byte);                   // INT 17h/00h

// ---------------------------------------------------------------- EMS, INT 67h
bool EmsPageFrame(std::uint16_t& segment);                                   // 41h
bool EmsAllocatePages(std::uint16_t pages, std::uint16_t& handle);           // 43h
bool EmsMapPage(std::uint16_t handle, std::uint16_t logical, std::uint8_t physical);  // 44h
bool EmsRelease(std::uint16_t handle);                                       // 45h
bool EmsSavePageMap(std::uint16_t handle);                                   // 47h
bool EmsRestorePageMap(std::uint16_t handle);                                // 48h

// ---------------------------------------------------------------- through the vector table
struct ScreenDriverAnswer {
    std::uint8_t status;
    std::uint8_t capability;
    std::uint16_t tableOffset;  // in the driver's segment
};
ScreenDriverAnswer QueryScreenDriver();  // INT 81h, AX=4E00h
// INT 2Fh with AX=functionWord; the answer is AX then BX.
struct MultiplexAnswer {
    std::uint16_t ax;
    std::uint16_t bx;
};
MultiplexAnswer CallMultiplex(std::uint16_t functionWord);
// The direct mode's call of Activate: flags and a far return address are
// pushed on the program's stack and Activate runs until its interrupt return.
void CallActivateAsInterrupt();

}  // namespace platform

// The core's side of the contract, entered by the back end's entry stubs.
// A stub preserves the interrupted code's registers, chains as the handler's
// comment says, and calls these for the decisions.
namespace copy {
// Loads the copy's variables as the program holds them on disk.
void LoadCopy(void* block);
}  // namespace copy

namespace startup {
// The program's entry point: runs start-up and ends with Terminate or
// KeepResident.
void ProgramMain();
}  // namespace startup

namespace resident {

// Activate: the stub switches to the ActivationStack (top at
// ActivationStackTop(), in the code segment), calls ActivateBody, switches
// back with interrupts disabled, calls ActivationEnded and returns from the
// interrupt.
std::uint16_t ActivationStackTop();
void ActivateBody();
void ActivationEnded();

// Each returns true when the stub must schedule Activate: push flags, code
// segment and Activate's offset, then jump to the previous handler.
bool TimerTick();          // then jumps to the previous INT 8 handler
bool KeyboardInterrupt();  // then jumps to the previous INT 9 handler
bool IdleCall();           // then jumps to the previous INT 28h handler
// Around the call of the previous INT 13h (as an interrupt), INT 25h or
// INT 26h (far call) handler.
void DiskCallBegins();
void DiskCallEnds();
// INT 2Fh: true when the query was answered (ax and bx set, interrupt
// return); false means jump to the previous handler.
bool MultiplexCall(std::uint16_t& ax, std::uint16_t& bx);
// The previous handler a stub chains to, from the copy's slots.
platform::FarPtr PreviousHandler(platform::Entry handler);

}  // namespace resident
