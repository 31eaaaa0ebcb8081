/*
 * Plays printer 0 of the simulated PC: bytes sent to it go to a file, a shell command or the print
 * spooler, and the state of that output is told as INT 17h status bits. The first Status or Send
 * of a job calls Begin, which opens the destination or starts a lookup of the spooler's default.
 * Bytes gather in `pending_`, Pump writes them without blocking, and `phase_` decides what is
 * accepted and reported. EndJob closes a job and keeps its record; Finish closes the last one and
 * turns the records into messages for the user.
 */
#include "host/printer/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {
namespace {

using Clock = Command::Clock;

// The INT 17h status of each state: busy is the not-busy bit clear.
constexpr std::uint8_t Ready = sim::PrinterReady;
constexpr std::uint8_t Busy = sim::PrinterSelected;
constexpr std::uint8_t OffLine = sim::PrinterOffLine;
constexpr std::uint8_t Faulty = sim::PrinterSelected | sim::PrinterIoError;

// Each line goes out as soon as it is printed; bytes without a line end go
// out in pieces of this size.
constexpr std::size_t FlushSize = 512;
constexpr int DeliverPollMs = 50;
constexpr const char* Shell = "/bin/sh";
constexpr const char* HowToChoose =
    "choose a printer with --printer FILE, --printer '|COMMAND' or the variable VELKAR_PRINTER";

// The one place where a byte of printer 0 becomes what the destination gets.
std::string OutputBytes(std::uint8_t byte, const Charset* text) {
    // A null `text` stands for raw output: the byte goes out as it is.
    return text ? PrinterByteText(byte, *text) : std::string(1, static_cast<char>(byte));
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// A command ended by a signal has no exit status, so WIFEXITED is asked first.
bool Succeeded(int waitStatus) { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }

}  // namespace

std::string PrinterByteText(std::uint8_t byte, const Charset& set) {
    const char c = static_cast<char>(byte);
    return set.FromCp866Text(std::string_view(&c, 1));
}

Printer::Printer(PrinterSetting setting, Spooler spooler)
    : setting_(std::move(setting)), spooler_(std::move(spooler)) {}

// Only the lookup, a command of our own, is killed. A printing command sees its input end when
// `out_` is closed and is left to finish.
Printer::~Printer() {
    if (phase_ == Phase::LookingUp) command_->Kill();
    if (out_ >= 0) ::close(out_);
}

std::string Printer::Given() const { return setting_.origin.empty() ? "" : " (given by " + setting_.origin + ")"; }

// Leaves Idle in every case but one: a FIFO without a reader keeps the phase, so the next Status
// or Send comes here again and retries.
void Printer::Begin() {
    if (!setting_.destination) {
        command_ = std::make_unique<Command>();
        int none = -1;
        std::string error;
        // No input is asked for, so `none` stays -1 and there is nothing to close.
        if (!command_->Start(spooler_.lookup, spooler_.lookupEnvironment, false, none, error)) {
            command_.reset();
            NoPrinter("no print spooler was found");
            return;
        }
        phase_ = Phase::LookingUp;
        lookupDeadline_ = Clock::now() + spooler_.lookupLimit;
        return;
    }
    const std::string& destination = *setting_.destination;
    if (destination.empty() || destination[0] != '|') {
        OpenFile(destination);
        return;
    }
    const std::string command = destination.substr(1);
    // The shell would run a command of blanks successfully and the printout would vanish, so it is
    // refused here.
    if (command.find_first_not_of(" \t") == std::string::npos) {
        Fail("no command follows the | of the printer" + Given());
        return;
    }
    StartCommand({Shell, "-c", command}, "the printer command \"" + command + "\"" + Given());
}

void Printer::OpenFile(const std::string& path) {
    shown_ = "the printer file " + path + Given();
    // Without O_NONBLOCK a FIFO would hold the program until something reads it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    // Saved at once, because the stat below may overwrite errno.
    const int error = errno;
    struct stat st{};
    // ENXIO is what a non-blocking open for writing gives on a FIFO that nobody reads. Other
    // things can give it too, so the file's type is checked before waiting for a reader.
    if (fd < 0 && error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        waitingFor_ = shown_ + " is a FIFO that no program reads";  // off line until one does
        return;
    }
    if (fd < 0) {
        Fail("cannot open " + shown_ + ": " + std::strerror(error));
        return;
    }
    // A retry that succeeds must drop the note of the earlier wait, or it would stay with the job.
    waitingFor_.clear();
    out_ = fd;
    phase_ = Phase::Printing;
}

// Start puts the write end of the command's input into `out_`, which this class then owns and
// closes.
void Printer::StartCommand(const std::vector<std::string>& argv, const std::string& shown) {
    shown_ = shown;
    command_ = std::make_unique<Command>();
    std::string error;
    if (!command_->Start(argv, {}, true, out_, error)) {
        command_.reset();
        Fail(shown_ + " could not be started: " + error);
        return;
    }
    phase_ = Phase::Printing;
}

// One step of the lookup, without waiting. It ends in Printing, Failed or NoPrinter, or leaves the
// phase alone while the answer is due.
void Printer::PollLookup() {
    Command& lookup = *command_;
    // Asked before Collect on purpose: once the lookup is known to have ended, all it wrote is in
    // the pipe and gets read. The other way round, words written between the two calls would be
    // missed.
    const bool ended = lookup.Ended();
    lookup.Collect();
    if (!ended) {
        if (Clock::now() < lookupDeadline_) return;
        lookup.Kill();
        command_.reset();
        NoPrinter("the print spooler did not answer in time");
        return;
    }
    const std::optional<std::string> destination = DefaultDestination(lookup.Output());
    command_.reset();
    if (!destination) {
        NoPrinter("the print spooler has no default destination");
        return;
    }
    StartCommand(spooler_.print, "the print spooler's command \"" + Joined(spooler_.print) + "\" (to " +
                                     *destination + ")");
    // StartCommand may have failed, and then `out_` is closed and the pending bytes are gone.
    if (phase_ == Phase::Printing) Pump();  // what was sent during the lookup
}

// Writes until `pending_` is empty or the destination takes no more. A partial write is normal:
// with 512 bytes pending and 200 taken, the first 200 are removed and the rest is tried again.
void Printer::Pump() {
    while (!pending_.empty()) {
        const ssize_t n = ::write(out_, pending_.data(), pending_.size());
        if (n > 0) {
            pending_.erase(0, static_cast<std::size_t>(n));
            written_ += static_cast<std::uintmax_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // The bytes stay pending and the status turns to busy; the next Status call tries
            // again.
            blocked_ = true;
            return;
        }
        // EPIPE from a command means that it closed its input or ended, which tells the user more
        // than the system's own words.
        if (command_ && errno == EPIPE)
            Fail(shown_ + " stopped reading before the printing was done");
        else
            Fail("writing to " + shown_ + " failed: " + std::strerror(errno));
        return;
    }
    blocked_ = false;
}

// Final for this job: pending bytes are dropped, and CloseJob alone brings the phase back to Idle.
// `written_` is kept, since the report tells a job that stopped from one that printed nothing.
void Printer::Fail(std::string why) {
    phase_ = Phase::Failed;
    why_ = std::move(why);
    pending_.clear();
    blocked_ = false;
    if (out_ >= 0) ::close(out_);  // a command sees the end of its input
    out_ = -1;
}

void Printer::NoPrinter(std::string why) {
    phase_ = Phase::NoPrinter;
    why_ = std::move(why);
    pending_.clear();
}

// Reports the state without changing it; Status and Send move things on first.
std::uint8_t Printer::CurrentStatus() const {
    switch (phase_) {
    case Phase::Idle: return OffLine;  // only while a FIFO waits for its reader
    case Phase::LookingUp: return Busy;
    case Phase::Printing: return blocked_ ? Busy : Ready;
    // Nothing to wait for: the fault of a printer that cannot be used.
    case Phase::NoPrinter: return Faulty;
    case Phase::Failed: return Faulty;
    }
    return Faulty;
}

// Besides reporting, this is where waiting work goes on: a program that polls a busy printer
// drives the lookup and the blocked writes.
std::uint8_t Printer::Status() {
    used_ = true;
    if (phase_ == Phase::Idle) Begin();
    if (phase_ == Phase::LookingUp) PollLookup();
    if (phase_ == Phase::Printing) {
        if (blocked_) Pump();
        // The phase is tested again because Pump may have failed in between. A command that ends
        // before its job is closed can take no more bytes, even if it ended well.
        if (phase_ == Phase::Printing && command_ && command_->Ended())
            Fail(shown_ + " ended before the printing was done");
    }
    return CurrentStatus();
}

// Takes a byte whole or not at all: when its converted form does not fit under PendingLimit, none
// of it is queued and the time-out bit tells the program that the byte was not taken.
std::uint8_t Printer::Send(std::uint8_t byte) {
    used_ = true;
    if (phase_ == Phase::Idle) Begin();
    const std::string bytes = OutputBytes(byte, setting_.text);
    // Bytes are accepted during the lookup too and wait in `pending_` until the spooler's command
    // has started.
    const bool taking = phase_ == Phase::Printing || phase_ == Phase::LookingUp;
    if (!taking || pending_.size() + bytes.size() > PendingLimit)
        return static_cast<std::uint8_t>(CurrentStatus() | sim::PrinterTimeOut);
    pending_ += bytes;
    // A line end or 512 waiting bytes trigger a write; a shorter piece without a line end waits
    // for more or for the end of the job.
    if (phase_ == Phase::Printing && (byte == '\n' || pending_.size() >= FlushSize)) Pump();
    return CurrentStatus();
}

// Pushes out what is pending, waiting for the destination up to the deadline. What remains then
// stays in `pending_` for CloseJob to count.
void Printer::Deliver(Clock::time_point deadline) {
    while (phase_ == Phase::Printing && !pending_.empty()) {
        Pump();
        // If Pump did not block, it either emptied `pending_` or failed, and the loop's condition
        // ends the loop.
        if (phase_ != Phase::Printing || !blocked_) continue;
        if (command_) command_->Collect();  // a command blocked on its own output reads nothing
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        // Waits in steps of at most 50 ms, so that a command's output is collected in between;
        // with 20 ms left, the step is 20 ms.
        pollfd fd{out_, POLLOUT, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, DeliverPollMs)));
    }
}

// Moves all that the report needs into a record and puts the printer back to Idle, so that the
// next byte begins a new job with a fresh open or command.
Printer::EndedJob Printer::CloseJob(Clock::time_point deadline) {
    // The bytes sent so far have no destination, so the job ends as one without a printer and
    // NoPrinter drops them.
    if (phase_ == Phase::LookingUp) {
        command_->Kill();
        command_.reset();
        NoPrinter("the print spooler had not told its default destination yet");
    }
    Deliver(deadline);
    EndedJob job;
    job.phase = phase_;
    job.used = used_;
    job.written = written_;
    // Counted before `pending_` is cleared below. The other phases explain their loss through
    // `why` or `waitingFor`.
    job.undelivered = phase_ == Phase::Printing ? pending_.size() : 0;
    job.shown = std::move(shown_);
    job.why = std::move(why_);
    job.waitingFor = std::move(waitingFor_);
    job.command = std::move(command_);
    // Has to come before anyone waits for the command: one that reads to the end of its input
    // would otherwise not finish.
    if (out_ >= 0) ::close(out_);  // a command sees the end of its job
    out_ = -1;
    phase_ = Phase::Idle;
    used_ = blocked_ = false;
    written_ = 0;
    pending_.clear();
    shown_.clear();
    why_.clear();
    waitingFor_.clear();
    return job;
}

// A job nobody used leaves no record. The command is not waited for here but in Finish, with the
// record holding it until then.
void Printer::EndJob(std::chrono::milliseconds grace) {
    if (!used_) return;
    ended_.push_back(CloseJob(Clock::now() + grace));
}

// Puts one closed job into words, empty when there is nothing to tell. It first gives the command
// until the deadline to end, as its status decides what is said.
std::string Printer::Report(EndedJob& job, Clock::time_point deadline) {
    const std::unique_ptr<Command>& command = job.command;
    const bool ended = command && command->WaitUntil(deadline);
    std::string report;
    auto say = [&report](const std::string& line) { report += "velkar: " + line + "\n"; };
    // Stays empty while the command runs or when there was none, so that it can be appended in
    // either case.
    const std::string status = ended ? " (" + DescribeWaitStatus(command->WaitStatus()) + ")" : "";
    switch (job.phase) {
    case Phase::Idle:
        if (job.used && !job.waitingFor.empty()) say("nothing was printed: " + job.waitingFor);
        break;
    case Phase::LookingUp: break;
    case Phase::NoPrinter:
        if (job.used) say("nothing was printed: no printer is set, and " + job.why + "; " + HowToChoose);
        break;
    case Phase::Failed:
        // `written` counts bytes the destination accepted; with none, the user is told that
        // nothing was printed.
        say((job.written ? "printing stopped: " : "nothing was printed: ") + job.why + status);
        break;
    case Phase::Printing:
        // Two messages are possible here: bytes left over at the deadline, and then a command that
        // still runs or has failed. A job that went well adds none.
        if (job.undelivered)
            say("the last " + std::to_string(job.undelivered) + " bytes printed did not reach " + job.shown);
        if (command && !ended)
            say(job.shown + " is still running (process " + std::to_string(command->Pid()) +
                "); it is left to finish");
        else if (command && !Succeeded(command->WaitStatus()))
            say(job.shown + " failed" + status);
        break;
    }
    if (command) report += command->Output();  // its own words: a job number, or why it failed
    return report;
}

// One deadline covers the last delivery and the waits for all jobs, so several slow commands do
// not add up their grace times.
std::string Printer::Finish(std::chrono::milliseconds grace) {
    const auto deadline = Clock::now() + grace;
    ended_.push_back(CloseJob(deadline));
    std::string report;
    std::string last;
    for (EndedJob& job : ended_) {
        // The same words for each job of a printer that never worked are said once.
        const std::string told = Report(job, deadline);
        // Compares with the job just before, not with all: reports A, A, B, A are told as A, B, A.
        if (told != last) report += told;
        last = told;
    }
    // Frees the commands, which closes our ends of their output; those still running go on.
    ended_.clear();
    return report;
}

}  // namespace host
