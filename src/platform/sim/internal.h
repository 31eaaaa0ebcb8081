// State shared by the parts of the simulated PC, and the layout of its memory.
// Not for use outside src/platform/sim.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/controls.h"
#include "platform/sim/machine.h"

namespace sim {

// Where things lie in the model's memory.
namespace layout {
constexpr std::uint32_t MemoryBytes = 0x100000;
constexpr std::uint16_t BiosData = 0x0040;
constexpr std::uint16_t DosData = 0x0060;       // InDOS and friends
constexpr std::uint16_t InDosOffset = 0x0010;
constexpr std::uint16_t DosCode = 0x0070;       // DOS's routines
constexpr std::uint16_t Transfer = 0x0080;      // host strings staged for DOS calls
constexpr std::uint16_t TransferBytes = 0x0800;
constexpr std::uint16_t ShellStack = 0x0100;    // the command interpreter's stack
constexpr std::uint16_t ShellStackTop = 0x1000;
constexpr std::uint16_t EmsDriver = 0x0200;     // device header "EMMXXXX0" at 0Ah
constexpr std::uint16_t EmsEntry = 0x0040;
constexpr std::uint16_t ArenaStart = 0x0210;    // first memory control block
constexpr std::uint16_t ArenaEnd = 0xA000;      // 640 KB
constexpr std::uint16_t MonoVideo = 0xB000;
constexpr std::uint16_t ColourVideo = 0xB800;
constexpr std::uint16_t BiosCode = 0xF000;      // the BIOS's routines
constexpr std::uint16_t FreshRoutines = 0xF400; // AddRoutine's addresses
constexpr std::uint16_t ReturnPoints = 0xF800;  // where a caller waits for its call to return
}  // namespace layout

// BIOS data area offsets (segment 40h).
namespace bda {
constexpr std::uint16_t Equipment = 0x10;
constexpr std::uint16_t ShiftState = 0x17;
constexpr std::uint16_t KeyHead = 0x1A;
constexpr std::uint16_t KeyTail = 0x1C;
constexpr std::uint16_t KeyBufferStart = 0x1E;
constexpr std::uint16_t KeyBufferEnd = 0x3E;
constexpr std::uint16_t VideoMode = 0x49;
constexpr std::uint16_t Columns = 0x4A;
constexpr std::uint16_t PageSize = 0x4C;
constexpr std::uint16_t PageStart = 0x4E;
constexpr std::uint16_t CursorPositions = 0x50;  // 8 pages, column then row
constexpr std::uint16_t CursorShape = 0x60;
constexpr std::uint16_t ActivePage = 0x62;
constexpr std::uint16_t Ticks = 0x6C;
constexpr std::uint16_t Midnight = 0x70;
constexpr std::uint16_t Rows = 0x84;              // rows minus one
constexpr std::uint16_t KeyBufferStartPtr = 0x80;
constexpr std::uint16_t KeyBufferEndPtr = 0x82;
}  // namespace bda

// Program segment prefix offsets.
namespace psp {
constexpr std::uint16_t Int20 = 0x00;
constexpr std::uint16_t TopOfMemory = 0x02;
constexpr std::uint16_t TerminateVector = 0x0A;    // INT 22h, 23h, 24h as at load
constexpr std::uint16_t BreakVector = 0x0E;
constexpr std::uint16_t CriticalVector = 0x12;
constexpr std::uint16_t Parent = 0x16;
constexpr std::uint16_t Environment = 0x2C;
constexpr std::uint16_t DosCall = 0x50;
constexpr std::uint16_t TailLength = 0x80;
constexpr std::uint16_t Tail = 0x81;
constexpr std::uint16_t BlockOffset = 0x0100;      // the copy's variables
constexpr std::uint16_t Paragraphs = 0x10;
constexpr std::uint16_t StackParagraphs = 0x20;    // 512 bytes
}  // namespace psp

// Register halves.
inline std::uint8_t Lo(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
inline std::uint8_t Hi(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
inline void SetLo(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0xFF00) | v); }
inline void SetHi(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8)); }
inline std::uint32_t LinearOf(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (layout::MemoryBytes - 1);
}

// DOS's sector buffers, for one handle: small reads (a name node of 15
// bytes, a title of 77) come from memory, not from the host each time. Any
// write drops the buffers of every handle.
struct SectorBuffers {
    static constexpr unsigned SectorBytes = 512, Count = 20;  // BUFFERS=20
    struct Sector {
        std::uint32_t number = 0;
        std::uint16_t bytes = 0;  // valid bytes: fewer at the end of the file
        bool used = false;
        std::array<std::uint8_t, SectorBytes> data{};
    };
    std::array<Sector, Count> sectors{};
    unsigned next = 0;  // the one to reuse next
};

struct OpenFile {
    bool used = false;
    int fd = -1;
    std::string dosPath;   // "C:\\DIR\\NAME.EXT", upper case
    char drive = 'C';
    std::uint8_t mode = 0;
    std::uint32_t position = 0;
    std::uint16_t owner = 0;  // PSP of the process that opened it
    std::shared_ptr<SectorBuffers> buffers;
};

struct FileFault {
    FileOp op;
    unsigned times;
    std::string pathPart;  // upper case; empty: any path
};

struct EmsSlot {
    int handle = -1;
    int logical = -1;
};
struct EmsHandle {
    bool used = false;
    std::vector<std::vector<std::uint8_t>> pages;
    bool mapSaved = false;
    std::array<EmsSlot, 4> savedMap{};
};

// Memory handed out zeroed by the system (calloc maps fresh pages for a
// block this large), so that the model's megabyte costs nothing until the
// program touches it.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    // Value-initialised elements are the zeroes calloc gave.
    template <typename U>
    void construct(U*) {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    bool operator==(const ZeroedAllocator&) const { return true; }
};

struct Machine::Impl {
    // 1 MiB, and one segment's length more that nothing addresses: a view's
    // unchecked access at any offset of its segment stays in the host's bytes.
    std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> memory =
        std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>(layout::MemoryBytes + 0x10000);

    // Routines by far address; `owner` is the PSP of the copy they belong to.
    struct RoutineEntry {
        std::shared_ptr<Routine> run;
        std::uint16_t owner = 0;
    };
    std::map<std::uint32_t, RoutineEntry> routines;
    std::uint16_t nextFreshOffset = 0;
    std::uint16_t callDepth = 0;

    // Copies and processes.
    std::vector<std::uint16_t> copies;  // PSPs, in load order
    std::uint16_t currentCopy = 0;      // whose block CopyBlock() is
    std::uint16_t currentPsp = 0;       // DOS's current process

    // DOS.
    std::uint8_t dosMajor = 6, dosMinor = 22;
    std::map<char, std::filesystem::path> drives;
    std::map<char, std::vector<std::string>> currentDirectory;
    char currentDrive = 'C';
    std::array<OpenFile, 20> files{};
    std::filesystem::path lastOpened;  // the host file of the last open that succeeded
    unsigned handleLimit = 15;  // handles 5..19
    std::vector<FileFault> faults;
    std::vector<FileCall> fileCalls;  // while keepFileCalls
    bool keepFileCalls = false;
    std::set<std::string> readOnly;
    std::set<char> writeProtected;
    std::set<char> notReady;
    unsigned criticalPrompts = 0;
    std::vector<Machine::FailedOpen> opensFailed;
    std::vector<std::uint16_t> hogs;  // blocks held by LimitFreeMemory

    // Keyboard, timer, speaker.
    EventSource* events = nullptr;
    std::uint8_t port60 = 0;
    std::uint8_t keyCharacter = 0;  // what the keyboard's translation gives for port60
    std::uint8_t port61 = 0x30;
    bool speakerOn = false;
    unsigned beeps = 0;

    // Printer.
    std::uint8_t printerStatus = PrinterReady;
    PrinterPort* printerPort = nullptr;

    // EMS.
    bool emsInstalled = false;
    std::uint16_t emsTotalPages = 0;
    std::uint16_t emsFrame = 0xE000;
    std::vector<EmsHandle> emsHandles;  // index 0: the foreground's own pages
    std::array<EmsSlot, 4> emsMap{};
    std::multiset<std::uint8_t> emsFailures;

    // Checked memory: the blocks the program allocated while checking.
    bool checkCore = false;
    std::map<std::uint16_t, std::uint16_t> coreBlocks;  // segment, paragraphs
    // The program's views alive now (platform::View), all of one segment.
    unsigned views = 0;
    std::uint16_t viewSegment = 0;

    // --- shared helpers (defined in the part that owns them)
    // machine.cpp: a routine at `where`, belonging to the copy at `owner`.
    void Register(FarPtr where, Routine routine, std::uint16_t owner);
    void RemoveRoutinesOf(std::uint16_t owner);
    // Runs routines from `start` until control reaches `back`.
    void RunUntil(Machine& m, FarPtr start, FarPtr back);
};

// The default routine of vector n, in the BIOS's or DOS's area.
inline FarPtr BiosRoutine(std::uint8_t n) { return {static_cast<std::uint16_t>(0xE000 + n * 0x10), layout::BiosCode}; }
inline FarPtr DosRoutine(std::uint8_t n) { return {static_cast<std::uint16_t>(0x0400 + n * 0x10), layout::DosCode}; }

// Installation of each part's routines and state, in the Machine's constructor.
void InstallBiosVideo(Machine& m);
void InstallKeyboardAndTimer(Machine& m);
void InstallDisk(Machine& m);
void InstallPrinter(Machine& m);
void InstallDos(Machine& m);
void InitialiseArena(Machine& m);

// A service's return: the carry and zero flags it set reach the caller
// through the flags word of the interrupt frame.
FarPtr ServiceReturn(Machine& m);
// Fault with the interrupt and function that nobody handles.
[[noreturn]] void Unhandled(const char* service, std::uint16_t ax);
std::string Hex(unsigned value, int digits = 4);

// bios_video.cpp: the teletype that DOS console output goes through.
void Teletype(Machine& m, std::uint8_t c);
std::uint16_t PageBytes(const Machine& m);

// keyboard.cpp: the I/O ports the model has.
std::uint8_t ReadPort(Machine& m, std::uint16_t port);
void WritePort(Machine& m, std::uint16_t port, std::uint8_t value);

// dos.cpp
void DosConsoleOut(Machine& m, std::uint8_t c);

// dos_memory.cpp: arena operations for loading (owner = PSP).
bool ArenaAllocate(Machine& m, std::uint16_t paragraphs, std::uint16_t owner, std::uint16_t& segment,
                   std::uint16_t& largest);
bool ArenaFree(Machine& m, std::uint16_t segment);
bool ArenaResize(Machine& m, std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest);
void ArenaSetOwner(Machine& m, std::uint16_t segment, std::uint16_t owner, std::string_view name);
std::uint16_t ArenaBlockSize(const Machine& m, std::uint16_t segment);
void ArenaFreeOwnedBy(Machine& m, std::uint16_t owner);

// INT 21h memory services; each returns false with the DOS error in AX.
bool DosAllocate(Machine& m);
bool DosFree(Machine& m);
bool DosResize(Machine& m);

// dos_files.cpp
void CloseFilesOf(Machine& m, std::uint16_t owner);
// INT 21h file services; each returns false with the DOS error in AX.
bool DosOpen(Machine& m);
bool DosClose(Machine& m);
bool DosRead(Machine& m);
bool DosWrite(Machine& m);
bool DosSeek(Machine& m);

// program.cpp: ends the current process as DOS does and throws ProgramEnded.
[[noreturn]] void EndProcess(Machine& m, RunResult::Kind kind, std::uint8_t exitCode,
                             std::uint16_t keepParagraphs = 0);

// memory_check.cpp: faults an access of the program outside what it owns
// (when checking is on).
void CheckAccess(Machine& m, FarPtr at, std::uint32_t count, bool write);
inline void CheckCoreAccess(Machine& m, FarPtr at, std::uint32_t count, bool write) {
    if (m.impl().checkCore) CheckAccess(m, at, count, write);
}
void CoreAllocated(Machine& m, std::uint16_t segment, std::uint16_t paragraphs);
void CoreFreed(Machine& m, std::uint16_t segment);

// entries.cpp: the copy's entry stubs, registered at load.
void RegisterEntries(Machine& m, std::uint16_t codeSegment);
std::uint16_t BlockParagraphs();

}  // namespace sim
