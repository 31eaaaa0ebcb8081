// DOS file services over host folders: drives, paths, handles, read-only
// files, injected faults and critical errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/sim/internal.h"

namespace sim {

namespace {
// Carries out DOS file calls on host files. The handlers take their arguments from the simulated
// CPU's registers and return true, or false with an error code in AX. An open turns the DOS path
// into an upper-case name, finds the host file for it and fills a slot of the shared file table,
// whose index is the handle. Reads, writes and seeks work from the position kept in that slot, not
// from the host's file offset. The test controls set the faults, drive states and limits that the
// handlers consult on the way.
constexpr std::uint16_t ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorTooManyOpen = 4,
                        ErrorAccessDenied = 5, ErrorInvalidHandle = 6, ErrorInvalidAccess = 12,
                        ErrorSeek = 25, ErrorWriteFault = 29, ErrorReadFault = 30,
                        ErrorFailOnCritical = 83;
constexpr std::uint16_t FirstFileHandle = 5;  // 0..4: the standard devices
constexpr unsigned MaxPath = 128;
// Critical error codes (DI) and AH bits: write, data area, fail/retry/ignore allowed.
constexpr std::uint8_t CriticalWriteProtect = 0x00, CriticalNotReady = 0x02;
// Combined in AH these give 0x3E for a read and 0x3F for a write.
constexpr std::uint8_t CriticalWriting = 0x01, CriticalDataArea = 0x06, CriticalAllowAll = 0x38;
constexpr unsigned RetryLimit = 5;  // "retry" is honoured this often, then it counts as fail

// Changes ASCII letters alone; bytes of other alphabets stay as they are, so names in them match
// by exact spelling.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return u;
}

struct DosName {
    char drive = 'C';
    std::vector<std::string> parts;
    std::string Text() const {
        std::string t{drive, ':', '\\'};
        for (std::size_t i = 0; i < parts.size(); ++i) t += (i ? "\\" : "") + parts[i];
        return t;
    }
};

// `..` never leads above the drive's root.
DosName Parse(const Machine::Impl& impl, std::string_view text) {
    // With C: current and its directory C:\GAME, "..\data/x.dat" starts from the part GAME, drops
    // it at "..", and ends as C:\DATA\X.DAT. Both slashes separate parts, and empty parts and "."
    // are skipped.
    DosName name;
    name.drive = impl.currentDrive;
    std::string s = Upper(text);
    std::string_view rest = s;
    if (rest.size() >= 2 && rest[1] == ':') {
        name.drive = rest[0];
        rest.remove_prefix(2);
    }
    // A path without a leading slash starts from the current directory of its own drive, so "A:X"
    // uses that of A:, not that of the current drive.
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        auto dir = impl.currentDirectory.find(name.drive);
        if (dir != impl.currentDirectory.end()) name.parts = dir->second;
    }
    while (!rest.empty()) {
        std::size_t cut = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!name.parts.empty()) name.parts.pop_back();
            continue;
        }
        name.parts.emplace_back(part);
    }
    return name;
}

// The entry of a host folder that a DOS name part matches without regard to
// case (empty: none); of several, the first in byte order.
std::string MatchEntry(const std::filesystem::path& folder, const std::string& part) {
    std::error_code ec;
    // The part is in upper case, which comes first among its spellings: when
    // the folder has it as it stands, no other entry needs looking at.
    if (std::filesystem::symlink_status(folder / part, ec).type() != std::filesystem::file_type::not_found && !ec)
        return part;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string file = entry.path().filename().string();
        // With "readme.txt" and "Readme.txt" both present the second wins, as 'R' sorts before
        // 'r'. This keeps the choice independent of the order in which the host lists the folder.
        if (Upper(file) == part && (best.empty() || file < best)) best = file;
    }
    return best;
}

// The host path of a DOS name, each part matched without regard to case.
std::uint16_t Resolve(const Machine::Impl& impl, const DosName& name, std::filesystem::path& host) {
    // Returns 0 or a DOS error code. A missing last part is "file not found", while a missing or
    // non-folder part before it is "path not found". The kind of the last part is left to the
    // caller, and `host` may hold part of a path after an error.
    auto drive = impl.drives.find(name.drive);
    if (drive == impl.drives.end()) return ErrorPathNotFound;
    host = drive->second;
    for (std::size_t i = 0; i < name.parts.size(); ++i) {
        std::error_code ec;
        const std::string best = MatchEntry(host, name.parts[i]);
        bool last = i + 1 == name.parts.size();
        if (best.empty()) return last ? ErrorFileNotFound : ErrorPathNotFound;
        host /= best;
        if (!last && !std::filesystem::is_directory(host, ec)) return ErrorPathNotFound;
    }
    return 0;
}

// Reads up to the zero byte, wrapping within the segment after offset 0xFFFF. A path of 128
// characters still passes; without a zero at index 128 it is cut there and reported as too long.
std::string ReadPath(const Machine& m, FarPtr at, bool& tooLong) {
    std::string text;
    tooLong = false;
    for (unsigned i = 0;; ++i) {
        std::uint8_t c = m.Byte(at.segment, static_cast<std::uint16_t>(at.offset + i));
        if (c == 0) return text;
        if (i == MaxPath) {
            tooLong = true;
            return text;
        }
        text += static_cast<char>(c);
    }
}

// Uses up one count of the first fault that fits, so faults for the same call act in the order
// they were added. An empty pathPart fits every path.
bool Injected(Machine::Impl& impl, FileOp op, const std::string& path) {
    for (auto it = impl.faults.begin(); it != impl.faults.end(); ++it) {
        if (it->op != op || path.find(it->pathPart) == std::string::npos) continue;
        // The erase invalidates the iterator, so the function must return here and not go on with
        // the loop.
        if (--it->times == 0) impl.faults.erase(it);
        return true;
    }
    return false;
}

// Proceed means the condition does not hold, or stopped holding after a retry. Ignore and Fail are
// the handler's answers, and the caller decides what they mean for its call.
enum class Answer { Proceed, Ignore, Fail };

// While `failing()` holds, asks the INT 24h handler in force what to do.
template <typename Condition>
Answer CriticalError(Machine& m, char drive, std::uint8_t code, bool writing, Condition failing) {
    // The condition is tested again before each question, so a retry succeeds once the drive state
    // has changed. The handler is asked at most five times; if the condition still holds after
    // that, the result is Fail.
    for (unsigned attempt = 0; failing(); ++attempt) {
        if (attempt == RetryLimit) return Answer::Fail;
        // The handler may change registers, so the whole CPU state is put back afterwards. Its
        // answer in AL has to be taken before that.
        Cpu saved = m.cpu();
        Cpu& cpu = m.cpu();
        SetHi(cpu.ax, static_cast<std::uint8_t>(CriticalAllowAll | CriticalDataArea | (writing ? CriticalWriting : 0)));
        // Drive C: goes to the handler as AL = 2.
        SetLo(cpu.ax, static_cast<std::uint8_t>(drive - 'A'));
        cpu.di = code;
        cpu.bp = layout::DosData;  // device header: none to speak of
        cpu.si = 0;
        m.CallInterrupt(m.Vector(0x24));
        std::uint8_t answer = Lo(cpu.ax);
        m.cpu() = saved;
        switch (answer) {
        case 0: return Answer::Ignore;
        // Goes on with the for loop, not the switch, which tests the condition again.
        case 1: continue;
        case 2: EndProcess(m, RunResult::Kind::Aborted, 0);
        case 3: return Answer::Fail;
        default: throw Fault("the critical-error handler answered " + std::to_string(answer));
        }
    }
    return Answer::Proceed;
}

// Returns false so that a handler can set AX and leave in one statement; the dispatcher turns
// false into a set carry flag.
bool Error(Cpu& cpu, std::uint16_t code) {
    cpu.ax = code;
    return false;
}

// Null for the standard devices, a number beyond the table and a slot not in use, so callers need
// one check for an invalid handle.
OpenFile* Handle(Machine& m, std::uint16_t handle) {
    auto& files = m.impl().files;
    if (handle < FirstFileHandle || handle >= files.size() || !files[handle].used) return nullptr;
    return &files[handle];
}

void Log(Machine& m, FileOp op, const std::string& path, std::uint32_t count) {
    if (m.impl().keepFileCalls) m.impl().fileCalls.push_back({op, path, count});
}

// Reads through the handle's sector buffers; a read of more than one sector
// goes to the host whole. Returns the bytes read, or -1.
ssize_t ReadAt(OpenFile& f, std::uint8_t* to, std::uint16_t count, std::uint32_t position) {
    constexpr unsigned Size = SectorBuffers::SectorBytes;
    // A large read goes past the buffers. It still sees the program's own writes, as these go
    // straight to the host too.
    if (!f.buffers || count > Size) return ::pread(f.fd, to, count, position);
    std::uint16_t done = 0;
    // A read may straddle two sectors: 10 bytes starting 5 before a boundary take two rounds of 5.
    // Sectors already buffered are served without asking the host.
    while (done < count) {
        const std::uint32_t at = position + done;
        const std::uint32_t number = at / Size;
        SectorBuffers::Sector* sector = nullptr;
        for (auto& s : f.buffers->sectors)
            if (s.used && s.number == number) sector = &s;
        if (!sector) {
            // Slots are reused in turn, the one filled longest ago first.
            sector = &f.buffers->sectors[f.buffers->next];
            f.buffers->next = (f.buffers->next + 1) % SectorBuffers::Count;
            ssize_t got = ::pread(f.fd, sector->data.data(), Size, static_cast<off_t>(number) * Size);
            if (got < 0) {
                // The failed read may have left the slot's data half changed, so it must not be
                // found under its old number.
                sector->used = false;
                return -1;
            }
            sector->number = number;
            sector->bytes = static_cast<std::uint16_t>(got);
            sector->used = true;
        }
        const unsigned from = at % Size;
        if (from >= sector->bytes) break;  // the end of the file
        const unsigned take = std::min<unsigned>(count - done, sector->bytes - from);
        std::copy_n(sector->data.begin() + from, take, to + done);
        done = static_cast<std::uint16_t>(done + take);
        // A short sector is the last one of the file, so there is nothing to fetch after it.
        if (sector->bytes < Size) break;
    }
    return done;
}

// The file may have been swapped for a FIFO or a device since it was looked
// at: opened without blocking and checked again, it is refused then too
// (-1). Child processes of the host do not inherit it.
int OpenRegularFile(const std::filesystem::path& host, std::uint8_t mode) {
    // `mode` indexes this table directly, so the caller must have refused other access modes
    // first.
    static constexpr int hostModes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = ::open(host.c_str(), hostModes[mode] | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    const int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was needed for the open alone and is taken off again here, so that later reads
    // and writes act as usual.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A write makes every handle's buffers stale: another handle may name the
// same file.
void DropBuffers(Machine::Impl& impl) {
    // Slots without buffers, such as closed ones, are left without.
    for (auto& f : impl.files)
        if (f.buffers) f.buffers = std::make_shared<SectorBuffers>();
}

// DOS function 3Dh itself.
bool OpenAsAsked(Machine& m) {
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    bool tooLong = false;
    std::string text = ReadPath(m, {cpu.dx, cpu.ds}, tooLong);
    std::uint8_t mode = static_cast<std::uint8_t>(Lo(cpu.ax) & 0x07);
    DosName name = Parse(impl, text);
    std::string path = name.Text();
    // Logged ahead of the checks, so refused opens appear in the log as well. The order of the
    // checks below decides which error a call with several problems gets.
    Log(m, FileOp::Open, path, 0);
    if (tooLong) return Error(cpu, ErrorPathNotFound);
    if (mode > platform::ReadWrite) return Error(cpu, ErrorInvalidAccess);
    if (Injected(impl, FileOp::Open, path)) return Error(cpu, ErrorAccessDenied);
    auto notReady = [&] { return impl.notReady.count(name.drive) != 0; };
    // An open has no way to go on without the drive, so Ignore counts as a failure here, unlike in
    // DosRead and DosWrite.
    if (CriticalError(m, name.drive, CriticalNotReady, false, notReady) != Answer::Proceed)
        return Error(cpu, ErrorFailOnCritical);
    std::filesystem::path host;
    if (std::uint16_t error = Resolve(impl, name, host)) return Error(cpu, error);
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return Error(cpu, ErrorFileNotFound);
    // A directory, FIFO, device or socket is no file; DOS denies access.
    if (!S_ISREG(st.st_mode)) return Error(cpu, ErrorAccessDenied);
    // Either the test control or a host file without the owner's write permission makes a file
    // read-only; reading it stays possible.
    bool readOnly = impl.readOnly.count(path) != 0 || !(st.st_mode & S_IWUSR);
    if (readOnly && mode != platform::ReadOnly) return Error(cpu, ErrorAccessDenied);
    if (m.OpenHandles() >= impl.handleLimit) return Error(cpu, ErrorTooManyOpen);
    auto slot = std::find_if(impl.files.begin() + FirstFileHandle, impl.files.end(),
                             [](const OpenFile& f) { return !f.used; });
    if (slot == impl.files.end()) return Error(cpu, ErrorTooManyOpen);
    // The slot is filled after the host open has succeeded, so a failure leaves the table
    // unchanged. From then on the slot owns the descriptor, until DosClose or CloseFilesOf closes
    // it.
    int fd = OpenRegularFile(host, mode);
    if (fd < 0) return Error(cpu, ErrorAccessDenied);
    *slot = OpenFile{true, fd, path, name.drive, mode, 0, impl.currentPsp, std::make_shared<SectorBuffers>()};
    impl.lastOpened = host;
    cpu.ax = static_cast<std::uint16_t>(slot - impl.files.begin());
    return true;
}

// The host file a DOS name stands for: the parts that exist as they are
// spelled there, the others as DOS has them.
std::filesystem::path HostPathOf(const Machine::Impl& impl, const DosName& name) {
    // Unlike Resolve this goes on past missing parts: with a host folder "Save" and no such file
    // in it, C:\SAVE\NEW.DAT gives Save/NEW.DAT. An unmapped drive gives an empty path.
    auto drive = impl.drives.find(name.drive);
    if (drive == impl.drives.end()) return {};
    std::filesystem::path host = drive->second;
    for (const std::string& part : name.parts) {
        const std::string found = MatchEntry(host, part);
        host /= found.empty() ? part : found;
    }
    return host;
}

constexpr std::size_t OpensFailedKept = 4;

}  // namespace

bool DosOpen(Machine& m) {
    const Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    bool tooLong = false;
    // The name is taken before the attempt, because an INT 24h handler may run during it and
    // change the memory or the current directory.
    const DosName name = Parse(impl, ReadPath(m, {cpu.dx, cpu.ds}, tooLong));
    if (OpenAsAsked(m)) {
        // A success empties the list, so it holds the failures since the last open that worked, at
        // most four of them with the oldest dropped first.
        impl.opensFailed.clear();
        return true;
    }
    if (impl.opensFailed.size() == OpensFailedKept) impl.opensFailed.erase(impl.opensFailed.begin());
    impl.opensFailed.push_back({name.Text(), HostPathOf(impl, name), cpu.ax});
    return false;
}

const std::vector<Machine::FailedOpen>& Machine::OpensFailed() const { return impl_->opensFailed; }
const std::filesystem::path& Machine::LastOpened() const { return impl_->lastOpened; }

bool DosClose(Machine& m) {
    Cpu& cpu = m.cpu();
    if (cpu.bx < FirstFileHandle && cpu.bx < m.impl().files.size()) return true;  // a standard device
    OpenFile* f = Handle(m, cpu.bx);
    if (!f) return Error(cpu, ErrorInvalidHandle);
    // The log and the fault check need the path, which the reset of the slot below clears. An
    // injected fault leaves the file open and its handle valid.
    Log(m, FileOp::Close, f->dosPath, 0);
    if (Injected(m.impl(), FileOp::Close, f->dosPath)) return Error(cpu, ErrorInvalidHandle);
    ::close(f->fd);
    *f = OpenFile{};
    return true;
}

bool DosRead(Machine& m) {
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    if (cpu.bx < FirstFileHandle) throw Fault("console input through DOS is not modelled");
    OpenFile* f = Handle(m, cpu.bx);
    if (!f) return Error(cpu, ErrorInvalidHandle);
    std::uint16_t count = cpu.cx;
    FarPtr buffer{cpu.dx, cpu.ds};
    if (f->mode == platform::WriteOnly) {
        Log(m, FileOp::Read, f->dosPath, 0);
        return Error(cpu, ErrorAccessDenied);
    }
    if (Injected(impl, FileOp::Read, f->dosPath)) {
        Log(m, FileOp::Read, f->dosPath, 0);
        return Error(cpu, ErrorReadFault);
    }
    char drive = f->drive;
    switch (CriticalError(m, drive, CriticalNotReady, false, [&] { return impl.notReady.count(drive) != 0; })) {
    case Answer::Proceed: break;
    // An ignored error looks to the program like the end of the file: success, no bytes, and the
    // position unchanged.
    case Answer::Ignore:
        Log(m, FileOp::Read, f->dosPath, 0);
        cpu.ax = 0;
        return true;
    case Answer::Fail:
        Log(m, FileOp::Read, f->dosPath, 0);
        return Error(cpu, ErrorFailOnCritical);
    }
    // A buffer that runs past 1 MiB is read aside and placed byte by byte;
    // any other straight into machine memory.
    const std::uint32_t base = LinearOf(buffer.segment, buffer.offset);
    // A 0x20-byte read to linear address 0xFFFF0 would end at 0x100010, past 1 MiB, so it goes
    // through `aside`. Otherwise `aside` stays empty and the placing loop does nothing.
    const bool flat = base + count <= layout::MemoryBytes;
    std::vector<std::uint8_t> aside(flat ? 0 : count);
    ssize_t got = ReadAt(*f, flat ? m.Linear(base) : aside.data(), count, f->position);
    if (got < 0) {
        Log(m, FileOp::Read, f->dosPath, 0);
        return Error(cpu, ErrorReadFault);
    }
    for (std::size_t i = 0; i < aside.size() && i < static_cast<std::size_t>(got); ++i)
        *m.Linear(base + static_cast<std::uint32_t>(i)) = aside[i];
    f->position += static_cast<std::uint32_t>(got);
    Log(m, FileOp::Read, f->dosPath, static_cast<std::uint32_t>(got));
    // AX may be less than the count asked for, or 0 at the end of the file; both are successes.
    cpu.ax = static_cast<std::uint16_t>(got);
    return true;
}

bool DosWrite(Machine& m) {
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    std::uint16_t count = cpu.cx;
    FarPtr buffer{cpu.dx, cpu.ds};
    std::uint32_t base = LinearOf(buffer.segment, buffer.offset);
    // Console output comes before the handle lookup, because Handle refuses numbers below 5. The
    // other standard handles end there as invalid.
    if (cpu.bx == 1 || cpu.bx == 2) {  // standard output and error: the console
        for (std::uint16_t i = 0; i < count; ++i) DosConsoleOut(m, *m.Linear(base + i));
        cpu.ax = count;
        return true;
    }
    OpenFile* f = Handle(m, cpu.bx);
    if (!f) return Error(cpu, ErrorInvalidHandle);
    if (f->mode == platform::ReadOnly) {
        Log(m, FileOp::Write, f->dosPath, 0);
        return Error(cpu, ErrorAccessDenied);
    }
    if (Injected(impl, FileOp::Write, f->dosPath)) {
        Log(m, FileOp::Write, f->dosPath, 0);
        return Error(cpu, ErrorWriteFault);
    }
    char drive = f->drive;
    Answer answer = CriticalError(m, drive, CriticalNotReady, true, [&] { return impl.notReady.count(drive) != 0; });
    // Write protection is looked at after the drive has proved ready, so one write can lead to
    // questions about both conditions.
    if (answer == Answer::Proceed)
        answer = CriticalError(m, drive, CriticalWriteProtect, true,
                               [&] { return impl.writeProtected.count(drive) != 0; });
    if (answer == Answer::Fail) {
        Log(m, FileOp::Write, f->dosPath, 0);
        return Error(cpu, ErrorFailOnCritical);
    }
    if (answer == Answer::Ignore) {  // DOS goes on as if the bytes had been written
        Log(m, FileOp::Write, f->dosPath, 0);
        cpu.ax = count;
        return true;
    }
    if (count == 0) {  // a write of no bytes cuts the file at the pointer
        DropBuffers(impl);
        // ftruncate also lengthens: with the pointer beyond the end, the file grows up to it with
        // zero bytes.
        if (::ftruncate(f->fd, f->position) != 0) return Error(cpu, ErrorWriteFault);
        Log(m, FileOp::Write, f->dosPath, 0);
        cpu.ax = 0;
        return true;
    }
    std::vector<std::uint8_t> aside;
    // Filled only when the buffer runs past the end of memory; an empty vector tells the write
    // below to take the bytes straight from machine memory.
    if (base + count > layout::MemoryBytes)
        for (std::uint16_t i = 0; i < count; ++i) aside.push_back(*m.Linear(base + i));
    DropBuffers(impl);
    ssize_t put = ::pwrite(f->fd, aside.empty() ? m.Linear(base) : aside.data(), count, f->position);
    if (put < 0) {
        Log(m, FileOp::Write, f->dosPath, 0);
        return Error(cpu, ErrorWriteFault);
    }
    // The host may write fewer bytes than asked. Position, log and AX follow what was written.
    f->position += static_cast<std::uint32_t>(put);
    Log(m, FileOp::Write, f->dosPath, static_cast<std::uint32_t>(put));
    cpu.ax = static_cast<std::uint16_t>(put);
    return true;
}

bool DosSeek(Machine& m) {
    Cpu& cpu = m.cpu();
    OpenFile* f = Handle(m, cpu.bx);
    if (!f) return Error(cpu, ErrorInvalidHandle);
    // CX:DX is a signed 32-bit number: FFFF:FFFE means -2 from the current position or the end,
    // but 4294967294 from the start. The sum is done in 64 bits, so a result outside 0..0xFFFFFFFF
    // is seen and does not wrap.
    std::int64_t offset = static_cast<std::int32_t>((static_cast<std::uint32_t>(cpu.cx) << 16) | cpu.dx);
    std::int64_t base = 0;
    switch (Lo(cpu.ax)) {
    case 0: base = 0; offset = static_cast<std::uint32_t>(offset); break;  // from the start, unsigned
    case 1: base = f->position; break;
    case 2: {
        struct stat st{};
        if (::fstat(f->fd, &st) != 0) return Error(cpu, ErrorSeek);
        base = st.st_size;
        break;
    }
    default:
        Log(m, FileOp::Seek, f->dosPath, 0);
        return Error(cpu, 1);  // invalid function
    }
    std::int64_t position = base + offset;
    Log(m, FileOp::Seek, f->dosPath, static_cast<std::uint32_t>(position < 0 ? 0 : position));
    // The fault check comes first, so a matching fault is used up even when the position is out of
    // range too. The pointer stays where it was on failure; a position past the end of the file is
    // accepted.
    if (Injected(m.impl(), FileOp::Seek, f->dosPath) || position < 0 || position > 0xFFFFFFFFll)
        return Error(cpu, ErrorSeek);
    f->position = static_cast<std::uint32_t>(position);
    cpu.ax = static_cast<std::uint16_t>(f->position);
    cpu.dx = static_cast<std::uint16_t>(f->position >> 16);
    return true;
}

// The owner is the PSP that was current when the file was opened. These closes are not logged and
// meet no injected faults.
void CloseFilesOf(Machine& m, std::uint16_t owner) {
    for (auto& f : m.impl().files)
        if (f.used && f.owner == owner) {
            ::close(f.fd);
            f = OpenFile{};
        }
}

// ---------------------------------------------------------------- knobs

void Machine::MapDrive(char letter, const std::filesystem::path& folder) {
    char drive = Upper(std::string(1, letter))[0];
    impl_->drives[drive] = folder;
    // Mapping a drive again also puts its current directory back to the root.
    impl_->currentDirectory[drive] = {};
}

void Machine::SetCurrentDrive(char letter) {
    char drive = Upper(std::string(1, letter))[0];
    if (!impl_->drives.count(drive)) throw Fault(std::string("drive ") + drive + ": is not mapped");
    impl_->currentDrive = drive;
}

void Machine::SetCurrentDirectory(char letter, std::string_view directory) {
    char drive = Upper(std::string(1, letter))[0];
    // The added backslash makes the path absolute: "save" on C: becomes C:\save. Without it Parse
    // would append the text to the directory being replaced. The folder itself is not looked for
    // on the host.
    std::string text = std::string{drive, ':'} + (directory.empty() || directory[0] != '\\' ? "\\" : "") +
                       std::string(directory);
    impl_->currentDirectory[drive] = Parse(*impl_, text).parts;
}

void Controls::FailNext(FileOp op, unsigned times, std::string pathPart) {
    // A count of 0 would wrap around at the first decrement in Injected and keep failing calls.
    if (times == 0) return;
    machine_.impl().faults.push_back({op, times, Upper(pathPart)});
}

// The path goes through Parse to get the spelling OpenAsAsked compares. A relative path therefore
// depends on the drive and directory current now. Files already open keep their access mode.
void Controls::SetReadOnly(std::string_view dosPath, bool readOnly) {
    Machine::Impl& impl = machine_.impl();
    std::string path = Parse(impl, dosPath).Text();
    if (readOnly)
        impl.readOnly.insert(path);
    else
        impl.readOnly.erase(path);
}

// Checked by writes and not by opens, so a file on such a drive can still be opened for writing.
void Controls::SetWriteProtected(char drive, bool on) {
    char d = Upper(std::string(1, drive))[0];
    if (on) machine_.impl().writeProtected.insert(d); else machine_.impl().writeProtected.erase(d);
}

// Open, read and write ask about this state; close and seek do not.
void Controls::SetDriveNotReady(char drive, bool on) {
    char d = Upper(std::string(1, drive))[0];
    if (on) machine_.impl().notReady.insert(d); else machine_.impl().notReady.erase(d);
}

void Controls::SetFreeHandles(unsigned count) {
    Machine::Impl& impl = machine_.impl();
    // The limit is a total, not a countdown: with 2 files open and a count of 3 it becomes 5, and
    // closing one file later makes room for another. It is capped at the number of slots from
    // handle 5 on.
    unsigned slots = static_cast<unsigned>(impl.files.size() - FirstFileHandle);
    impl.handleLimit = std::min(slots, machine_.OpenHandles() + count);
}

void Controls::KeepFileCalls(bool keep) {
    machine_.impl().keepFileCalls = keep;
    if (!keep) machine_.impl().fileCalls = {};
}

std::vector<FileCall>& Controls::FileCalls() { return machine_.impl().fileCalls; }

unsigned Machine::OpenHandles() const {
    return static_cast<unsigned>(std::count_if(impl_->files.begin(), impl_->files.end(),
                                               [](const OpenFile& f) { return f.used; }));
}

}  // namespace sim
