// Program loading as DOS does it: environment, PSP, the copy's block and
// stack, its entry points; running it, and ending it (4Ch, 31h).
#include <algorithm>

#include "copy/copy.h"
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr unsigned MaxTail = 126;  // the tail, then CR, in 80h..FFh
// SP starts one past the stack's last byte, because a push lowers it before storing.
constexpr std::uint16_t StackTop = psp::StackParagraphs * 16;
constexpr std::uint16_t MinimumKept = 6;  // DOS keeps at least this many paragraphs
constexpr char EnvironmentStrings[] = "PATH=C:\\\0PROMPT=$P$G\0";

std::string ProgramName(std::string_view path) {
    // A drive colon ends the directory part as a backslash does: C:\TOOLS\VIEW.COM and C:VIEW.COM
    // both give VIEW.
    std::size_t slash = path.find_last_of("\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string upper(name.substr(0, name.find('.')));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return upper;
}

std::uint16_t ProgramParagraphsNeeded() {
    return static_cast<std::uint16_t>(psp::Paragraphs + BlockParagraphs() + psp::StackParagraphs);
}

// Loads a copy; with `allMemory` the program gets the largest free block, as
// DOS gives it, else just what it needs.
std::uint16_t Load(Machine& m, std::string_view tail, std::string_view path, bool allMemory) {
    auto& impl = m.impl();
    if (tail.size() > MaxTail) throw Fault("a command tail holds at most 126 characters");
    // The explicit length keeps the zeros between the strings, where a plain conversion would stop
    // after PATH. The 1 taken off is the literal's own closing zero.
    std::string environment(EnvironmentStrings, sizeof EnvironmentStrings - 1);
    environment += '\0';                    // the empty string that ends them
    environment += std::string("\x01\x00", 2);  // one more string follows: the program's path
    environment += std::string(path) + '\0';

    std::uint16_t envSegment = 0, block = 0, largest = 0;
    // Rounds up to whole paragraphs: 33 bytes need 3.
    auto envParagraphs = static_cast<std::uint16_t>((environment.size() + 15) / 16);
    // Allocated before the program's block, which with `allMemory` takes the largest free block
    // and could leave no room for the environment.
    if (!ArenaAllocate(m, envParagraphs, 0, envSegment, largest))
        throw Fault("not enough memory to load the program");
    std::uint16_t need = ProgramParagraphsNeeded();
    // If the largest block is smaller than `need`, `need` is still asked for, so the allocation
    // fails with a message instead of loading into too little memory.
    std::uint16_t size = allMemory ? std::max(m.LargestFreeBlock(), need) : need;
    if (!ArenaAllocate(m, size, 0, block, largest)) {
        ArenaFree(m, envSegment);
        throw Fault("not enough memory to load the program: " + Hex(need) + "h paragraphs needed, " +
                    Hex(largest) + "h free");
    }
    std::uint16_t pspSegment = block;
    std::string name = ProgramName(path);
    // Both blocks were allocated with owner 0, as the PSP segment was not yet known. Owned by the
    // PSP, they are freed together when the process ends.
    ArenaSetOwner(m, envSegment, pspSegment, name);
    ArenaSetOwner(m, block, pspSegment, name);
    for (std::size_t i = 0; i < environment.size(); ++i)
        m.SetByte(envSegment, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(environment[i]));

    for (std::uint16_t i = 0; i < 0x100; ++i) m.SetByte(pspSegment, i, 0);
    // Stored low byte first, so memory holds CD 20, the instruction INT 20h.
    m.SetWord(pspSegment, psp::Int20, 0x20CD);
    m.SetWord(pspSegment, psp::TopOfMemory, static_cast<std::uint16_t>(pspSegment + size));
    const std::pair<std::uint16_t, std::uint8_t> kept[] = {
        {psp::TerminateVector, 0x22}, {psp::BreakVector, 0x23}, {psp::CriticalVector, 0x24}};
    // Saves each vector as offset, then segment; EndProcess reads them back in the same order.
    for (auto [at, n] : kept) {
        m.SetWord(pspSegment, at, m.Vector(n).offset);
        m.SetWord(pspSegment, static_cast<std::uint16_t>(at + 2), m.Vector(n).segment);
    }
    // Must come before `currentPsp` is changed below, as it records who gets control back at the
    // end.
    m.SetWord(pspSegment, psp::Parent, impl.currentPsp);
    m.SetWord(pspSegment, psp::Environment, envSegment);
    m.SetByte(pspSegment, psp::DosCall, 0xCD);  // INT 21h; RETF
    m.SetByte(pspSegment, psp::DosCall + 1, 0x21);
    m.SetByte(pspSegment, psp::DosCall + 2, 0xCB);
    m.SetByte(pspSegment, psp::TailLength, static_cast<std::uint8_t>(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i)
        m.SetByte(pspSegment, static_cast<std::uint16_t>(psp::Tail + i), static_cast<std::uint8_t>(tail[i]));
    m.SetByte(pspSegment, static_cast<std::uint16_t>(psp::Tail + tail.size()), 0x0D);

    copy::LoadCopy(m.Linear(LinearOf(pspSegment, psp::BlockOffset)));
    // From here on the memory check lets the program write anywhere in this copy's arena block.
    impl.copies.push_back(pspSegment);
    RegisterEntries(m, pspSegment);
    // Two separate notions: `currentCopy` is the copy the platform calls act for, `currentPsp` the
    // process that EndProcess ends.
    impl.currentCopy = pspSegment;
    impl.currentPsp = pspSegment;
    Cpu& cpu = m.cpu();
    cpu.ds = cpu.es = pspSegment;
    cpu.ss = static_cast<std::uint16_t>(pspSegment + psp::Paragraphs + BlockParagraphs());
    cpu.sp = StackTop;
    return pspSegment;
}

void Unload(Machine& m, std::uint16_t pspSegment) {
    auto& impl = m.impl();
    impl.copies.erase(std::remove(impl.copies.begin(), impl.copies.end(), pspSegment), impl.copies.end());
    impl.RemoveRoutinesOf(pspSegment);
    // With 0 here, a later platform call for the current copy throws instead of reaching a freed
    // block.
    if (impl.currentCopy == pspSegment) impl.currentCopy = 0;
}

// What a Run changes and puts back, whichever way it ends.
class RunContext {
public:
    explicit RunContext(Machine& m)
        : m_(m), cpu_(m.cpu()), copy_(m.impl().currentCopy), psp_(m.impl().currentPsp) {}
    ~RunContext() {
        m_.cpu() = cpu_;
        m_.impl().currentCopy = copy_;
        m_.impl().currentPsp = psp_;
    }
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

private:
    Machine& m_;
    Cpu cpu_;
    std::uint16_t copy_, psp_;
};
}  // namespace

void EndProcess(Machine& m, RunResult::Kind kind, std::uint8_t exitCode, std::uint16_t keepParagraphs) {
    auto& impl = m.impl();
    std::uint16_t pspSegment = impl.currentPsp;
    if (pspSegment == 0) throw Fault("no program is running that could end");
    const std::pair<std::uint16_t, std::uint8_t> kept[] = {
        {psp::TerminateVector, 0x22}, {psp::BreakVector, 0x23}, {psp::CriticalVector, 0x24}};
    // Undoes changes the program made to these three vectors, whether it ends or stays resident.
    for (auto [at, n] : kept)
        m.SetVector(n, {m.Word(pspSegment, at), m.Word(pspSegment, static_cast<std::uint16_t>(at + 2))});
    if (kind == RunResult::Kind::StayedResident) {
        // A request for 2 paragraphs keeps 6, and the result reports the 6.
        keepParagraphs = std::max(keepParagraphs, MinimumKept);
        std::uint16_t largest = 0;
        if (!ArenaResize(m, pspSegment, keepParagraphs, largest))
            throw Fault("cannot keep " + Hex(keepParagraphs) + "h paragraphs resident");
    } else {
        keepParagraphs = 0;
        // Only a program that really ends loses its files, memory and routines; a resident one
        // keeps them all, so its entries can still be called.
        CloseFilesOf(m, pspSegment);
        ArenaFreeOwnedBy(m, pspSegment);
        Unload(m, pspSegment);
    }
    // Read after the block may have been freed, so freeing must leave the contents of the PSP
    // alone.
    impl.currentPsp = m.Word(pspSegment, psp::Parent);
    // Unwinds through the interrupt and the program's own calls up to Machine::Run, as no DOS
    // caller exists to return to.
    throw ProgramEnded{kind, exitCode, pspSegment, keepParagraphs};
}

RunResult Machine::Run(std::string_view commandTail, std::string_view programPath) {
    // Built before Load, which changes the registers and the current copy, so that the earlier
    // values are what it puts back, also when a Fault passes through.
    RunContext context(*this);
    // The console text grows over all runs; remembering its length lets the result hold this run's
    // output alone.
    std::size_t consoleStart = console_.size();
    RunResult result;
    result.psp = Load(*this, commandTail, programPath, true);
    try {
        startup::ProgramMain();
        // A Fault is not caught below and goes on to the caller of Run.
        throw Fault("the program returned without ending through DOS");
    } catch (const ProgramEnded& ended) {
        result.kind = ended.kind;
        result.exitCode = ended.exitCode;
        result.paragraphsKept = ended.paragraphsKept;
    }
    result.output = console_.substr(consoleStart);
    return result;
}

std::uint16_t Machine::LoadProgram(std::string_view commandTail, std::string_view programPath) {
    // Nothing is run and no RunContext is used, so the new copy remains the current one after the
    // return.
    return Load(*this, commandTail, programPath, false);
}

std::vector<std::uint16_t> Machine::LoadedCopies() const { return impl_->copies; }

CopyStatus Machine::StatusOfCopy(std::uint16_t codeSegment) {
    const resident::State& r = static_cast<const copy::Copy*>(CopyBlockAt(codeSegment))->resident;
    // Active stands for every state other than Idle and Pending.
    ActivationState activation = ActivationState::Active;
    if (r.activationState == resident::Idle) activation = ActivationState::Idle;
    if (r.activationState == resident::Pending) activation = ActivationState::Pending;
    return {activation, r.hotKeyScanCode, r.hotKeyModifiers};
}

}  // namespace sim
