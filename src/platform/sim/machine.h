// The simulated PC and DOS: a small model, not an emulator. No instruction
// is executed; routines registered at far addresses stand for the code there,
// and interrupts are dispatched through the vector table in its memory.
// Deterministic: no clock and no thread; time moves by explicit ticks.
//
// Control flow: a Routine runs and returns the far address at which control
// goes on (after its IRET, RETF or JMP). Dispatch runs routines until control
// reaches the return address that the caller pushed, so a routine may leave a
// return frame that enters another routine first (as ScheduleActivation does).
//
// The platform functions (platform/platform.h) act on the Machine made last
// that is still alive.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/key_event.h"

namespace sim {

using platform::FarPtr;

// A model failure: an unhandled call, a jump to no routine, a script run dry.
// Thrown so that a test fails instead of hanging.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ScriptExhausted : Fault {
    using Fault::Fault;
};

struct Cpu {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
    std::uint16_t ds = 0, es = 0, ss = 0, sp = 0;
    std::uint16_t flags = 0x0202;  // IF set
};
constexpr std::uint16_t CarryFlag = 0x0001, ZeroFlag = 0x0040, InterruptFlag = 0x0200;

// Printer status bits.
constexpr std::uint8_t PrinterTimeOut = 0x01, PrinterIoError = 0x08, PrinterSelected = 0x10,
                       PrinterOutOfPaper = 0x20, PrinterNotBusy = 0x80;
constexpr std::uint8_t PrinterReady = PrinterNotBusy | PrinterSelected;
constexpr std::uint8_t PrinterOffLine = PrinterIoError;

class Machine;

// A printer outside the model on printer 0 (the Linux program's). Its
// status is the one INT 17h reports; it decides itself whether a byte sent
// is taken.
class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    virtual std::uint8_t Status() = 0;
    // The status after the byte was taken, or with the time-out bit when not.
    virtual std::uint8_t Send(std::uint8_t byte) = 0;
};

// Whoever drives the machine: a test's key script, or the Linux terminal.
class EventSource {
public:
    virtual ~EventSource() = default;
    // The program waits for a key and the buffer is empty: deliver events
    // (PressKey, Tick, ...) until a key is in the buffer, or throw.
    virtual void WaitForEvent(Machine& m) = 0;
    // The program polls (INT 16h/01h with an empty buffer, INT 17h status):
    // a moment passes; events may be delivered.
    virtual void Poll(Machine& m) { (void)m; }
};

// A test's events, in order. WaitForEvent runs steps until a key is waiting;
// Poll runs the next step once its delay in polls has passed. A script that
// runs dry while the program waits throws ScriptExhausted; so does one that is
// polled endlessly (a loop that never ends).
class KeyScript : public EventSource {
public:
    KeyScript& Key(std::uint8_t scan, std::uint8_t character = 0, std::uint8_t shift = 0);
    KeyScript& Tick(unsigned count = 1);
    // A step of any kind; `afterPolls` polls must pass before Poll runs it.
    KeyScript& Do(std::function<void(Machine&)> step, unsigned afterPolls = 0);
    // Makes the next step wait for this many polls.
    KeyScript& AfterPolls(unsigned polls);
    bool Empty() const { return steps_.empty(); }

    void WaitForEvent(Machine& m) override;
    void Poll(Machine& m) override;

    unsigned pollLimit = 1000000;

private:
    struct Step {
        std::function<void(Machine&)> run;
        unsigned afterPolls;
        bool deliversKey;
    };
    std::deque<Step> steps_;
    unsigned pendingDelay_ = 0;
    unsigned polled_ = 0;
    unsigned idlePolls_ = 0;
};

struct ScreenDriverSetup {
    std::uint8_t status = 0x20;      // bit 5: table usable
    std::uint8_t capability = 0x08;  // bit 3: table usable
    std::uint8_t table[256] = {};
    std::uint8_t colours[11] = {};   // D[0]..D[10], 5Ah after the entry point
    bool mark = true;                // "CP" before the entry point
    std::uint16_t entryOffset = 0x0100;
};

enum class FileOp { Open, Read, Seek, Write, Close };

struct RunResult {
    // Aborted: a critical error answered "abort" ended the program.
    enum class Kind { Exited, StayedResident, Aborted } kind = Kind::Exited;
    std::uint8_t exitCode = 0;
    std::uint16_t psp = 0;
    std::uint16_t paragraphsKept = 0;  // for StayedResident
    std::string output;                // console bytes printed by this run
};

// What a loaded copy's variables say of its resident part, for a host that
// routes keys around its activations.
enum class ActivationState { Idle, Pending, Active };
struct CopyStatus {
    ActivationState activation;
    std::uint8_t hotKeyScanCode;
    std::uint8_t hotKeyModifiers;
};

// Thrown by the DOS services that end a program (4Ch, 31h, an aborted
// critical error) once DOS has done its part; Run catches it. A program
// loaded with LoadProgram has no Run around it, so a test sees it.
struct ProgramEnded {
    RunResult::Kind kind;
    std::uint8_t exitCode;
    std::uint16_t psp;
    std::uint16_t paragraphsKept;
};

class Machine {
public:
    using Routine = std::function<FarPtr(Machine&)>;

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    static Machine& Current();

    // ------------------------------------------------------------ memory
    std::uint8_t Byte(std::uint16_t segment, std::uint16_t offset) const;
    void SetByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
    std::uint16_t Word(std::uint16_t segment, std::uint16_t offset) const;
    void SetWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
    std::uint8_t* Linear(std::uint32_t address);  // host view of machine memory
    FarPtr Vector(std::uint8_t n) const;
    void SetVector(std::uint8_t n, FarPtr handler);

    // ------------------------------------------------------------ control flow
    Cpu& cpu() { return cpu_; }
    bool InterruptsEnabled() const { return (cpu_.flags & InterruptFlag) != 0; }
    void Push(std::uint16_t word);
    std::uint16_t Pop();
    // Registers a routine at a fresh address (foreign programs, tests).
    FarPtr AddRoutine(Routine routine);
    void AddRoutineAt(FarPtr where, Routine routine);
    bool HasRoutine(FarPtr where) const;
    // Routine endings: pop the frame and return the address it leads to.
    FarPtr Iret();
    FarPtr Retf();
    // INT n from the code now running (a test, the foreground program).
    void Interrupt(std::uint8_t n);
    // From inside a routine: call `target` as an interrupt (flags and far
    // return pushed) or with a far call, and run until it returns here.
    void CallInterrupt(FarPtr target);
    void CallFar(FarPtr target);
    // A foreign resident program on vector n: its routine runs `before`, then
    // jumps to the vector's previous handler. Returns its address.
    FarPtr HookVector(std::uint8_t n, std::function<void(Machine&)> before = {});

    // ------------------------------------------------------------ programs
    // Loads the program (a new copy, at a new PSP) as DOS would and runs it
    // with this command tail (code page 866 bytes) until it ends or stays
    // resident.
    // DOS gives the program the largest free block (it needs at least
    // ProgramParagraphs besides the environment; less is a Fault).
    RunResult Run(std::string_view commandTail, std::string_view programPath = "C:\\VELKAR.EXE");
    // Loads a copy and makes it the current copy and DOS's current process
    // without running it, for tests that call the core directly. Its block is
    // already shrunk to ProgramParagraphs, as its start-up would leave it.
    std::uint16_t LoadProgram(std::string_view commandTail,
                              std::string_view programPath = "C:\\VELKAR.EXE");
    // The block of variables of a loaded copy, by its code segment.
    void* CopyBlockAt(std::uint16_t codeSegment);
    CopyStatus StatusOfCopy(std::uint16_t codeSegment);
    // The resident copies and the one running now, by PSP segment.
    std::vector<std::uint16_t> LoadedCopies() const;

    // ------------------------------------------------------------ DOS
    void SetDosVersion(std::uint8_t major, std::uint8_t minor);
    void MapDrive(char letter, const std::filesystem::path& folder);
    void SetCurrentDrive(char letter);
    void SetCurrentDirectory(char letter, std::string_view directory);  // "\\TOOLS"
    std::uint8_t& InDos();
    std::uint16_t LargestFreeBlock() const;
    bool BlockAllocated(std::uint16_t segment) const;
    std::string& Console() { return console_; }
    // DOS console output also goes to the active page through the BIOS
    // teletype, as on the real machine.
    bool consoleToScreen = true;
    unsigned OpenHandles() const;
    // Times the default INT 24h handler (the "Abort, Retry, Fail?" prompt)
    // was reached; it answers `defaultCriticalAnswer`.
    unsigned CriticalErrorPrompts() const;
    std::uint8_t defaultCriticalAnswer = 3;
    // The opens that failed since the last one that succeeded (the latest
    // few), each with the host file its DOS path names: what the program
    // tried last and could not open, for the host to explain in its terms.
    struct FailedOpen {
        std::string dosPath;             // "C:\\HELP\\TC.HLP"
        std::filesystem::path hostPath;  // empty when no drive is mapped for it
        std::uint16_t error = 0;         // the DOS error code
    };
    const std::vector<FailedOpen>& OpensFailed() const;
    // The host file that the last open that succeeded opened.
    const std::filesystem::path& LastOpened() const;

    // ------------------------------------------------------------ BIOS
    void SetMonochrome(bool mono);  // equipment word bits 4-5 and mode 7
    std::uint16_t& EquipmentWord();
    void SetVideoMode(std::uint8_t mode);
    std::uint8_t VideoMode() const;
    void SetActivePage(std::uint8_t page);
    std::uint8_t ActivePage() const;
    void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
    std::uint16_t Cursor(std::uint8_t page) const;  // row in the high byte
    std::uint16_t VideoSegment() const;              // of the current mode
    // Cells of a page of the current mode.
    void PutText(std::uint8_t page, unsigned row, unsigned column, std::string_view cp866,
                 std::uint8_t attribute = 0x07);
    std::uint8_t CellChar(std::uint8_t page, unsigned row, unsigned column) const;
    std::uint8_t CellAttr(std::uint8_t page, unsigned row, unsigned column) const;
    std::string RowText(std::uint8_t page, unsigned row) const;  // 80 bytes
    // The displayed page's 4000 bytes.
    const std::uint8_t* DisplayedPage();

    void SetEventSource(EventSource* source);
    // Keyboard interrupt: port 60h gets the scan code, the shift-state byte
    // is set, INT 9 runs through the vector table (the BIOS's handler puts the
    // key in the buffer).
    void PressKey(KeyEvent key);
    std::uint8_t& ShiftState();
    std::uint8_t Port60() const;
    bool KeyBufferEmpty() const;
    // Timer interrupt through the vector table.
    void Tick();
    std::uint32_t TickCount() const;

    void SetPrinterStatus(std::uint8_t status);
    std::string& PrinterOutput() { return printerOutput_; }
    // While a port is connected (not owned), status and bytes are its own.
    void ConnectPrinter(PrinterPort* port);

    // Port 61h and the beeps it made (speaker bits set, then cleared).
    std::uint8_t& Port61();
    unsigned Beeps() const;

    // ------------------------------------------------------------ EMS
    void InstallEms(std::uint16_t totalPages, std::uint16_t frameSegment = 0xE000);
    std::uint16_t EmsFreePages() const;
    unsigned EmsOpenHandles() const;
    // The logical page mapped at each of the four physical pages (-1: none).
    std::vector<int> EmsMapping() const;
    // The handle whose page is mapped there (-1: none, 0: the foreground's).
    int EmsMappedHandle(std::uint8_t physical) const;
    // The foreground's own mapping, of pages of handle 0 (the foreground
    // program's, not counted among the free pages).
    void SetEmsMapping(std::vector<int> mapping);

    // ------------------------------------------------------------ checked memory
    // While on, every access the program makes through the platform interface
    // (bytes, words, moves, fills, and the buffers of DOS reads and writes)
    // must stay in what it owns: a write in the vector table, the WorkArea
    // (32000 bytes at B000h or B800h), a loaded copy's memory block, a block
    // it allocated while checking, or the EMS page frame; no access beyond
    // the WorkArea in video memory or past 1 MiB. A stray access is a Fault.
    void CheckCoreMemory(bool on = true);
    bool CheckingCoreMemory() const;

    // ------------------------------------------------------------ screen driver
    void InstallScreenDriver(const ScreenDriverSetup& setup, std::uint16_t segment = 0xC800);

    // Internal state shared by the model's parts.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Cpu cpu_;
    std::string console_;
    std::string printerOutput_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
