// F5 in the built velkar as a user meets it, with printers that do not
// cooperate: a pipe nobody reads, a FIFO without reader, a command that
// fails, no printer at all, and the print spooler found on PATH. The viewer
// never freezes, Esc ends a wait, and standard error says what happened.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

#include "pty_terminal.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;
using namespace std::chrono_literals;

constexpr const char* F5 = "\x1b[15~";
constexpr const char* F10 = "\x1b[21~";
constexpr const char* Esc = "\x1b";
const std::string Printing = Utf8(u8"Идет печать. Прерывание по ESC.");

// FOPEN is short; LONG has 150 lines, about 11 KB printed.
class PrintHome : public rig::HelpFolder {
public:
    PrintHome() : HelpFolder("velkar-print-e2e-") {
        std::string longText = "\x05" "LONG\r";
        for (int i = 0; i < 150; ++i) longText += " " + std::string(70, 'x') + " " + std::to_string(i) + "\r";
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {{"FOPEN", "\x05" "FOPEN\r Opens a file.\r", {}}, {"LONG", longText, {}}};
        WriteHelpHome(source, "Test");
    }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        more.insert(more.begin(), {"--home", folder.string()});
        return more;
    }
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool PrintingShown(const PtyRun& run) { return run.Row(0).find(Printing) != std::string::npos; }

std::size_t TimesDrawn(const PtyRun& run, const std::string& text) {
    std::size_t n = 0;
    for (auto at = run.written.find(text); at != std::string::npos; at = run.written.find(text, at + 1)) ++n;
    return n;
}

// F5: true when the printing message, once drawn, stays up for a second, so
// that the printer is waited for.
bool PrintAndSeeItWait(PtyRun& run) {
    const std::size_t before = TimesDrawn(run, Printing);
    run.Type(F5);
    if (!run.WaitUntil([&] { return TimesDrawn(run, Printing) > before; })) return false;
    const auto end = std::chrono::steady_clock::now() + 1s;
    run.WaitUntil([&] { return !PrintingShown(run) || std::chrono::steady_clock::now() > end; });
    return PrintingShown(run);
}

// Esc ends the wait for the printer: the status line comes back.
void EscEndsTheWait(PtyRun& run) {
    ASSERT_TRUE(PrintingShown(run));
    run.Type(Esc);
    ASSERT_TRUE(run.WaitUntil([&] { return !PrintingShown(run); })) << run.Row(0);
}

// F10 until velkar has gone: keys that arrive while it prints are thrown away.
void Leave(PtyRun& run) {
    for (int i = 0; i < 20 && !run.Exited(); ++i) {
        run.Type(F10);
        const auto end = std::chrono::steady_clock::now() + 500ms;
        run.WaitUntil([&] { return run.Exited() || std::chrono::steady_clock::now() > end; });
    }
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 0);
}

// Under /R each activation's printing is a job of its own: the command gets
// it when that activation's viewer closes, while the shell goes on.
TEST(Printing, UnderTheResidentCopyEachActivationIsAJobOfItsOwn) {
    PrintHome home;
    const fs::path jobs = home.folder / "jobs";
    fs::create_directories(jobs);
    const std::string printer = "|f=$(mktemp -p '" + jobs.string() +
                                "' job.XXXXXX) && cat > \"$f\" && mv \"$f\" \"$f.done\"";
    PtyRun run(home.Args({"--printer", printer, "--command", "printf '\\033[2J\\033[H FOPEN\\033[1;3H'; exec cat", "/R"}),
               25, 80, {{"SHELL", "/bin/sh"}});
    ASSERT_TRUE(run.WaitUntil([&] { return run.Row(0).rfind(" FOPEN", 0) == 0; })) << run.Row(0);
    auto done = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(jobs))
            if (e.path().extension() == ".done" && Slurp(e.path()).find("Opens a file.") != std::string::npos) ++n;
        return n;
    };
    for (std::size_t activation = 1; activation <= 2; ++activation) {
        SCOPED_TRACE(activation);
        run.Type("\x1b/");  // the hot key over FOPEN
        ASSERT_TRUE(run.WaitForText("Opens a file.")) << run.Row(2);
        const std::size_t before = TimesDrawn(run, Printing);
        run.Type(F5);
        ASSERT_TRUE(run.WaitUntil([&] { return TimesDrawn(run, Printing) > before && !PrintingShown(run); }));
        EXPECT_EQ(done(), activation - 1);  // the viewer is still up: the job is not over
        run.Type(F10);
        ASSERT_TRUE(run.WaitUntil([&] { return !run.altScreen; }));
        EXPECT_TRUE(run.WaitUntil([&] { return done() == activation; })) << "jobs handed on: " << done();
    }
    EXPECT_FALSE(run.Exited());  // all while the shell runs
    run.Type("\x04");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(done(), 2u);
}

// A command that reads nothing fills its pipe: the printer is busy, Esc
// still works, and at the end velkar waits a short time, says the command
// is still running, and returns.
TEST(Printing, AFullPipeIsABusyPrinterAndTheExitDoesNotWaitForIt) {
    PrintHome home;
    PtyRun run(home.Args({"--printer", "|exec sleep 60", "/Slong"}));
    ASSERT_TRUE(run.WaitForText("x 0"));
    bool busy = false;
    for (int i = 0; i < 20 && !busy; ++i) busy = PrintAndSeeItWait(run);
    ASSERT_TRUE(busy) << "the pipe never filled";
    EscEndsTheWait(run);
    const auto before = std::chrono::steady_clock::now();
    Leave(run);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    const auto at = run.written.find("velkar: the printer command \"exec sleep 60\" (given by --printer) is still "
                                     "running (process ");
    ASSERT_NE(at, std::string::npos) << run.written.substr(run.written.size() > 400 ? run.written.size() - 400 : 0);
    ::kill(static_cast<pid_t>(std::stol(run.written.substr(run.written.find("(process ", at) + 9))), SIGKILL);
}

// A FIFO that nothing reads neither holds up the start nor the viewer: it is
// a printer switched off.
TEST(Printing, AFifoWithoutReaderIsAPrinterOffLine) {
    PrintHome home;
    const fs::path fifo = home.folder / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PtyRun run(home.Args({"--printer", fifo.string(), "/Sfopen"}));
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    ASSERT_TRUE(PrintAndSeeItWait(run));
    EscEndsTheWait(run);
    Leave(run);
    EXPECT_NE(run.written.find("velkar: nothing was printed: the printer file " + fifo.string() +
                               " (given by --printer) is a FIFO that no program reads"),
              std::string::npos);
}

// A command that fails makes an I/O error from then on; its failure and its
// own words reach the terminal once the viewer has ended.
TEST(Printing, ACommandThatFailsIsAnIoErrorAndIsReportedAtTheEnd) {
    PrintHome home;
    PtyRun run(home.Args({"--printer", "|velkar-no-such-command", "/Sfopen"}));
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    bool waits = PrintAndSeeItWait(run);
    if (!waits) waits = PrintAndSeeItWait(run);  // the first page may fit in the pipe before the end is seen
    ASSERT_TRUE(waits);
    EscEndsTheWait(run);
    Leave(run);
    // It ended, or stopped reading, whichever was seen first; and the first
    // page may have gone into the pipe before that, or not.
    const std::string command = "the printer command \"velkar-no-such-command\" (given by --printer) ";
    EXPECT_TRUE(run.written.find("velkar: printing stopped: " + command) != std::string::npos ||
                run.written.find("velkar: nothing was printed: " + command) != std::string::npos)
        << run.written;
    EXPECT_NE(run.written.find(" before the printing was done (exit status 127)"), std::string::npos);
    EXPECT_NE(run.written.find("velkar-no-such-command: not found"), std::string::npos);
}

TEST(Printing, WithoutAPrinterOrASpoolerNothingIsPrintedAndTheEndSaysHowToChoose) {
    PrintHome home;
    const fs::path nothing = home.folder / "empty-path";
    fs::create_directories(nothing);
    PtyRun run(home.Args({"/Sfopen"}), 25, 80, {{"PATH", nothing.string()}});
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    ASSERT_TRUE(PrintAndSeeItWait(run));
    EscEndsTheWait(run);
    Leave(run);
    EXPECT_NE(run.written.find("velkar: nothing was printed: no printer is set, and no print spooler was found; "
                               "choose a printer with --printer FILE, --printer '|COMMAND' or the variable "
                               "VELKAR_PRINTER"),
              std::string::npos);
}

// With no printer set, a spooler with a default destination takes the job
// through lp; what lp says is shown after the viewer.
TEST(Printing, WithoutAPrinterTheSpoolersDefaultDestinationTakesTheJob) {
    PrintHome home;
    const fs::path spooler = home.folder / "spooler", job = home.folder / "job.txt";
    fs::create_directories(spooler);
    fs::rename(home.Script("lpstat", "echo 'system default destination: office'"), spooler / "lpstat");
    fs::rename(home.Script("lp", "cat > '" + job.string() + "'; echo 'request id is office-7 (1 file(s))'"),
               spooler / "lp");
    PtyRun run(home.Args({"/Sfopen"}), 25, 80, {{"PATH", spooler.string() + ":/usr/bin:/bin"}});
    ASSERT_TRUE(run.WaitForText("Opens a file."));
    run.Type(F5);
    Leave(run);
    std::ifstream in(job, std::ios::binary);
    const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(printed.find(" Opens a file.\r\n"), std::string::npos) << printed;
    EXPECT_NE(run.written.find("request id is office-7 (1 file(s))"), std::string::npos);
}

// A printer setting that cannot work is the printer's fault when printing,
// and does not stop what does not print.
TEST(Printing, ABadPrinterSettingDoesNotStopTheUsageText) {
    PrintHome home;
    const fs::path fifo = home.folder / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& printer : {fifo.string(), std::string("/no/such/velkar/folder/printer.txt")}) {
        SCOPED_TRACE(printer);
        PtyRun run(home.Args({"/h"}), 25, 80, {{"VELKAR_PRINTER", printer}});
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_NE(run.written.find(Utf8(u8"Данная подсказка")), std::string::npos);
        EXPECT_EQ(run.written.find("velkar:"), std::string::npos);
    }
}

}  // namespace
