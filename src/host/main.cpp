// velkar: the program on the simulated PC, shown in this terminal.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/driver.h"
#include "host/exit_status.h"
#include "host/explain.h"
#include "host/home.h"
#include "host/monitor/monitor.h"
#include "host/monitor/presence.h"
#include "host/monitor/router.h"
#include "host/options.h"
#include "host/printer/printer.h"
#include "host/startcheck.h"
#include "host/query/query.h"
#include "host/system_help.h"
#include "host/terminal.h"
#include "platform/sim/machine.h"

namespace {

using host::exit_status::ModelFault;
using host::exit_status::Refused;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "velkar: %s\n", message.c_str());
    return host::exit_status::Usage;
}

// The terminal, the messages and the command tail follow the locale's
// character set; nothing else of the locale is used, and reading all of it
// would take a tenth of the way to the first frame.
void ChooseLocale() {
    std::setlocale(LC_CTYPE, "");
    host::UseLocaleCharset();
}

void PrintConsole(const std::string& cp866Text) {
    host::ConsoleText text;
    std::string out = text.Feed(cp866Text) + text.Finish();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// After a run that ended on a file it could not open: the host's line, and
// status 1 when nothing could be shown.
int ExplainUnopened(const sim::Machine& machine, const host::Home& home, int status) {
    const host::Unopened unopened = host::ExplainUnopened(machine.OpensFailed(), home);
    if (unopened.line.empty()) return status;
    std::fflush(stdout);
    std::fprintf(stderr, "velkar: %s\n", unopened.line.c_str());
    return Refused;
}

// /R: the copy is installed on the simulated PC as DOS would install it,
// and stays resident there under the monitored program.
int InstallAndMonitor(sim::Machine& machine, const std::string& tail, const host::Options& options,
                      const host::Home& home, host::Printer& printer) {
    sim::RunResult result;
    try {
        result = machine.Run(tail, host::ProgramPath);
    } catch (const std::exception& e) {
        PrintConsole(machine.Console());
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", e.what());
        return ModelFault;
    }
    // A refusal (a bad hot key, no InfoFile) is the program's to report
    // with or without a terminal; an installation is not announced without
    // one, as nothing could ever call the copy up.
    const bool resident = result.kind == sim::RunResult::Kind::StayedResident;
    if (resident && !host::terminal::Available()) {
        std::fprintf(stderr, "velkar: /R needs a terminal: standard input or output is not one%s\n",
                     host::terminal::PrintInstead);
        return Refused;
    }
    if (resident && !host::terminal::Drivable()) {
        std::fprintf(stderr, "velkar: %s\n", host::terminal::NotDrivableMessage().c_str());
        return Refused;
    }
    PrintConsole(result.output);
    if (!resident) return ExplainUnopened(machine, home, result.exitCode);
    if (auto copy = host::monitor::FindResidentCopy(machine);
        copy && !host::monitor::TerminalCanSend(copy->hotKeyScanCode, copy->hotKeyModifiers))
        std::fprintf(stderr,
                     "velkar: no terminal sends this hot key, so the copy cannot be called up here; "
                     "velkar /D removes it, and /R with another key installs it again\n");
    host::monitor::Settings settings;
    settings.command =
        host::monitor::ProgramToRun(options.command ? options.command->c_str() : nullptr, std::getenv("SHELL"));
    const char* noColour = std::getenv("NO_COLOR");
    settings.noColour = noColour && *noColour;
    settings.viewerClosed = [&printer] { printer.EndJob(); };  // each activation's printing a job of its own
    return host::monitor::RunMonitor(machine, settings);
}

// Printer 0 as the simulated PC sees it. A byte printed is progress, so
// that the driver's polling does not idle meanwhile.
class DrivenPrinter : public sim::PrinterPort {
public:
    DrivenPrinter(host::Printer& printer, host::TerminalDriver& driver) : printer_(printer), driver_(driver) {}
    std::uint8_t Status() override { return printer_.Status(); }
    std::uint8_t Send(std::uint8_t byte) override {
        driver_.Progress();
        return printer_.Send(byte);
    }

private:
    host::Printer& printer_;
    host::TerminalDriver& driver_;
};

// Runs `end` when the scope it is made in ends, however it ends.
template <typename End>
class AtScopeEnd {
public:
    explicit AtScopeEnd(End end) : end_(std::move(end)) {}
    ~AtScopeEnd() { end_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    End end_;
};

// Once the terminal is given back: what became of the printing.
void FinishPrinting(host::Printer& printer) {
    const std::string report = printer.Finish();
    std::fputs(report.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    ChooseLocale();
    std::vector<std::string> args(argv + 1, argv + argc);
    host::ParsedOptions parsed = host::ParseOptions(args, [](const char* name) { return std::getenv(name); });
    if (!parsed.error.empty()) return Refuse(parsed.error);
    const host::Options& options = parsed.options;
    if (options.help) {
        std::fputs(host::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("velkar " VELKAR_VERSION);
        return 0;
    }

    host::CommandTail tail = host::BuildCommandTail(options.tail);
    if (!tail.error.empty()) return Refuse(tail.error);

    // Inside a monitored program /R and /D go to the monitor's PC, where the copy is.
    const char option = host::FirstOptionLetter(tail.bytes);
    const char* monitorSocket = std::getenv(host::monitor::MonitorVariable);
    if ((option == 'R' || option == 'D') && monitorSocket && *monitorSocket)
        if (auto run = host::monitor::RunInMonitor(monitorSocket, tail.bytes)) {
            PrintConsole(run->output);
            return run->exitCode;
        }

    host::HomeChoice choice;
    if (options.home) choice.given = *options.home;
    choice.programFolder = host::ProgramFolder();
    choice.shareFolder = host::InstalledShareFolder(choice.programFolder);
    choice.userFolder = host::UserDataFolder();
    choice.writesNothing = options.print || options.names || (options.search && !options.open);
    host::Home home = host::ResolveHome(choice);
    if (!home.error.empty()) return Refuse(home.error);
    if (!home.notice.empty()) std::fprintf(stderr, "velkar: %s\n", home.notice.c_str());
    for (const auto& [letter, folder] : options.drives) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return Refuse(std::string("drive ") + letter + ": " + folder + " is not a folder");
    }
    // A viewer over what is no data file would show nothing and say nothing.
    if (!options.print && !options.names && !options.search && option != 'D' && option != 'H' && option != '?')
        if (const std::string problem = host::CurrentDataFileProblem(home, options.drives); !problem.empty()) {
            std::fprintf(stderr, "velkar: %s\n", problem.c_str());
            return 1;
        }
    if (options.print || options.names) return host::query::RunQuery(options, home);
    for (const std::string& line : host::StaleSystemHelp(home.folder)) std::fprintf(stderr, "velkar: %s\n", line.c_str());
    if (options.search) {
        const host::query::SearchOutcome found = host::query::RunSearch(options, home);
        if (!found.viewerTail) return found.status;
        tail.bytes = *found.viewerTail;  // --open: the viewer on the best section found
    }

    // Opened or started only when the program first prints.
    static const host::Charset utf8;
    const host::Charset* printed = options.printerText == host::PrinterText::Raw    ? nullptr
                                   : options.printerText == host::PrinterText::Utf8 ? &utf8
                                                                                     : &host::LocaleCharset();
    host::Printer printer({options.printer, options.printerOrigin, printed});

    sim::Machine machine;
    machine.MapDrive('C', home.folder);
    for (const auto& [letter, folder] : options.drives) machine.MapDrive(letter, folder);
    machine.SetCurrentDrive('C');
    if (options.mono) machine.SetMonochrome(true);

    host::terminal::Prepare();
    const char* noColour = std::getenv("NO_COLOR");
    host::TerminalDriver driver(noColour && *noColour);
    machine.SetEventSource(&driver);
    DrivenPrinter port(printer, driver);
    machine.ConnectPrinter(&port);
    int status = 0;
    std::string fault;
    {
        // However the run ends: the terminal given back, a fault told, then
        // what became of the printing.
        const AtScopeEnd finish([&] {
            if (option != 'R') driver.Finish(machine);
            machine.SetEventSource(nullptr);
            if (!fault.empty()) std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", fault.c_str());
            FinishPrinting(printer);
        });
        if (option == 'R') return InstallAndMonitor(machine, tail.bytes, options, home, printer);
        try {
            status = machine.Run(tail.bytes, host::ProgramPath).exitCode;
        } catch (const std::exception& e) {
            fault = e.what();
            return ModelFault;
        }
    }
    return ExplainUnopened(machine, home, status);
}
