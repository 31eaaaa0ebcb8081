// Printer 0 of the simulated PC on this machine: a file, a command, or the
// print spooler's default destination. Nothing is opened or started before
// the program first uses the printer, and nothing ever waits: a destination
// that cannot take bytes now is a busy printer, a FIFO that nothing reads
// is off line, and one that failed, or no printer at all, reports an I/O
// error from then on. What is printed until EndJob is one job: a command
// gets the end of its input then, and the next print starts another.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/printer/command.h"
#include "host/printer/spooler.h"
#include "platform/sim/machine.h"

namespace host {

struct PrinterSetting {
    // A file to append to, or "|command" for /bin/sh; none: the spooler's
    // default destination, if the system has one.
    std::optional<std::string> destination;
    std::string origin;  // where the destination was given, for messages
    // The set whose text the printed code page 866 becomes (the locale's,
    // or UTF-8); none: the PC's own bytes.
    const Charset* text = nullptr;
};

class Printer : public sim::PrinterPort {
public:
    // How long Finish waits for the rest to go out and a command to end.
    static constexpr std::chrono::milliseconds FinishGrace{2000};
    // Bytes held while the destination is busy; more are lost, as a printer
    // that is not ready loses them.
    static constexpr std::size_t PendingLimit = 4096;

    explicit Printer(PrinterSetting setting, Spooler spooler = {});
    ~Printer() override;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    std::uint8_t Status() override;
    std::uint8_t Send(std::uint8_t byte) override;

    // The job so far ends (under /R, as each activation's viewer closes):
    // what is held goes out within `grace`, a command's input is closed so
    // that it hands the job on, and the next use begins a new job. Waiting
    // for the command and telling what became of the job are Finish's.
    void EndJob(std::chrono::milliseconds grace = FinishGrace);

    // Once the program has ended: the last job ends, and the commands of all
    // of them are waited for within `grace`; a command still running then is
    // left to finish. Returns what standard error is to tell (empty: nothing).
    std::string Finish(std::chrono::milliseconds grace = FinishGrace);

private:
    enum class Phase { Idle, LookingUp, Printing, NoPrinter, Failed };

    // A job that has ended, as Finish tells it.
    struct EndedJob {
        Phase phase = Phase::Idle;
        bool used = false;
        std::uintmax_t written = 0;
        std::size_t undelivered = 0;
        std::string shown, why, waitingFor;
        std::unique_ptr<Command> command;
    };

    void Begin();
    void OpenFile(const std::string& path);
    void StartCommand(const std::vector<std::string>& argv, const std::string& shown);
    void PollLookup();
    void Pump();
    void Fail(std::string why);
    void NoPrinter(std::string why);
    std::uint8_t CurrentStatus() const;
    void Deliver(Command::Clock::time_point deadline);
    EndedJob CloseJob(Command::Clock::time_point deadline);
    static std::string Report(EndedJob& job, Command::Clock::time_point deadline);
    std::string Given() const;

    PrinterSetting setting_;
    Spooler spooler_;
    Phase phase_ = Phase::Idle;
    bool used_ = false;
    int out_ = -1;               // the file, or the command's standard input
    std::string pending_;        // bytes the destination has not taken yet
    bool blocked_ = false;       // the destination refused the last write for now
    std::uintmax_t written_ = 0;  // bytes it took
    std::unique_ptr<Command> command_;  // the print command, or the lookup
    std::string shown_;                 // the destination as messages name it
    Command::Clock::time_point lookupDeadline_{};
    std::string why_;         // what went wrong, for the report
    std::string waitingFor_;  // a FIFO nothing reads yet: tried again at each use
    std::vector<EndedJob> ended_;
};

// A printer byte as text of `set` (line ends and form feeds as they are).
std::string PrinterByteText(std::uint8_t byte, const Charset& set);

}  // namespace host
