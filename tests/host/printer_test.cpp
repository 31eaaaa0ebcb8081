// Printer 0 on this machine: a file, a command or the spooler's default
// destination, opened at the first use; busy, off line or failed instead of
// ever waiting; and what standard error is told at the end.
#include "host/printer/printer.h"

#include <gtest/gtest.h>

#include "pty_terminal.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::Printer;
using host::PrinterSetting;

constexpr std::uint8_t Ready = sim::PrinterReady, Busy = sim::PrinterSelected, OffLine = sim::PrinterOffLine;

bool IoError(std::uint8_t status) { return (status & sim::PrinterIoError) && (status & sim::PrinterSelected); }

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks until `done` holds; false after five seconds.
bool Eventually(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The process a report says was left running, ended here so that no test
// leaves one behind.
void EndLeftProcess(const std::string& report) {
    const auto at = report.find("(process ");
    ASSERT_NE(at, std::string::npos) << report;
    ::kill(static_cast<pid_t>(std::stol(report.substr(at + 9))), SIGKILL);
}

class PrinterTest : public testing::Test {
protected:
    // Each byte after a status read, as the viewer sends them.
    static void Print(Printer& printer, std::string_view bytes) {
        for (unsigned char b : bytes) {
            ASSERT_EQ(printer.Status(), Ready);
            printer.Send(b);
        }
    }
    fs::path Script(const std::string& name, const std::string& body) { return home.Script(name, body); }
    rig::HelpFolder home{"velkar-printer-"};
    const fs::path& folder = home.folder;
};

// "При ═?" and the line ends: the PC's own bytes, or text of a set.
TEST_F(PrinterTest, AFileIsOpenedAtTheFirstUseAndAppendedTo) {
    struct Case {
        const char* set;  // null: the PC's own bytes
        std::string_view printed, added;
    };
    static constexpr Case cases[] = {
        {nullptr, "\x8f\xe0\xa8 \xcd?\r\n", "\x8f\xe0\xa8 \xcd?\r\n"},
        {"UTF-8", "\x8f\xe0\xa8 \xcd?\r\n\f", "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x95\x90?\r\n\f"},
        {"KOI8-R", "\x8f\xe0\xa8 \xcd?\r\n\f", "\xf0\xd2\xc9 \xa0?\r\n\f"},
        {"ANSI_X3.4-1968", "\x8f\xe0\xa8 \xcd?\r\n\f", "Pri -?\r\n\f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "raw");
        const fs::path file = folder / (std::string(c.set ? c.set : "raw") + ".txt");
        const std::optional<host::Charset> set = c.set ? std::optional<host::Charset>(c.set) : std::nullopt;
        Printer printer({file.string(), "--printer", set ? &*set : nullptr});
        EXPECT_FALSE(fs::exists(file));  // nothing is opened before printing
        std::ofstream(file) << "earlier\r\n";
        Print(printer, c.printed);
        EXPECT_EQ(printer.Finish(), "");
        EXPECT_EQ(Slurp(file), "earlier\r\n" + std::string(c.added));
    }
}

TEST_F(PrinterTest, AFileThatCannotBeOpenedIsAnIoErrorToldAtTheEnd) {
    const std::string path = (folder / "no" / "such" / "folder").string();
    Printer printer({path, "$VELKAR_PRINTER", nullptr});
    EXPECT_TRUE(IoError(printer.Status()));
    EXPECT_TRUE(printer.Send('x') & sim::PrinterTimeOut);
    EXPECT_TRUE(IoError(printer.Status()));
    const std::string report = printer.Finish();
    EXPECT_NE(report.find("velkar: nothing was printed: cannot open the printer file " + path +
                          " (given by $VELKAR_PRINTER): No such file or directory\n"),
              std::string::npos)
        << report;
}

// A FIFO that nothing reads is a printer switched off: asking never waits,
// and printing starts once a reader has come.
TEST_F(PrinterTest, AFifoWithoutReaderIsOffLineUntilOneComes) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        Printer printer({fifo.string(), "--printer", nullptr});
        EXPECT_EQ(printer.Status(), OffLine);
        EXPECT_EQ(printer.Status(), OffLine);
        EXPECT_NE(printer.Finish().find("nothing was printed: the printer file " + fifo.string() +
                                        " (given by --printer) is a FIFO that no program reads"),
                  std::string::npos);
    }
    Printer printer({fifo.string(), "--printer", nullptr});
    EXPECT_EQ(printer.Status(), OffLine);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Print(printer, "ok\r\n");
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "ok\r\n");
    EXPECT_EQ(printer.Finish(), "");
    ::close(reader);
}

TEST_F(PrinterTest, ACommandStartsAtTheFirstUseAndIsWaitedForAtTheEnd) {
    const fs::path file = folder / "piped.txt";
    Printer printer({"|sleep 0.2; cat > '" + file.string() + "'", "--printer", nullptr});
    EXPECT_FALSE(fs::exists(file));
    Print(printer, "line\r\n");
    EXPECT_EQ(printer.Finish(), "");
    EXPECT_EQ(Slurp(file), "line\r\n");
}

// A command that does not read fills its pipe: the printer is busy, and no
// call waits for it; at the end the command is given a short time, then
// left running with a word on standard error.
TEST_F(PrinterTest, AFullPipeIsABusyPrinterAndAStuckCommandIsLeftRunning) {
    Printer printer({"|exec sleep 30", "--printer", nullptr});
    const std::string line = std::string(78, 'x') + "\r\n";
    std::size_t sent = 0;
    while (printer.Status() == Ready && sent < 1024 * 1024)
        for (unsigned char b : line) printer.Send(b), ++sent;
    EXPECT_EQ(printer.Status(), Busy);
    EXPECT_LT(sent, 1024u * 1024u);
    EXPECT_EQ(printer.Status(), Busy);  // asked again: still busy, still no wait

    const auto before = std::chrono::steady_clock::now();
    const std::string report = printer.Finish(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_NE(report.find("the printer command \"exec sleep 30\" (given by --printer) is still running (process "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("; it is left to finish\n"), std::string::npos);
    EndLeftProcess(report);
}

// A command that cannot run, or ends while printing goes on, makes an I/O
// error from then on; standard error gets its status and its own words.
TEST_F(PrinterTest, ACommandThatEndsEarlyIsAnIoErrorFromThenOn) {
    struct Case {
        const char* destination;
        const char* says;
    };
    static constexpr Case cases[] = {
        {"|velkar-no-such-command", "before the printing was done (exit status 127)\n"},
        {"|head -c 1 > /dev/null", "before the printing was done (exit status 0)\n"},
        {"|  ", "no command follows the | of the printer (given by --printer)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        Printer printer({c.destination, "--printer", nullptr});
        EXPECT_TRUE(Eventually([&] {
            printer.Send('\n');
            return IoError(printer.Status());
        }));
        EXPECT_TRUE(IoError(printer.Status()));
        const std::string report = printer.Finish();
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
    }
    Printer printer({"|velkar-no-such-command", "--printer", nullptr});
    Eventually([&] { return IoError(printer.Status()); });
    EXPECT_NE(printer.Finish().find("velkar-no-such-command: not found"), std::string::npos);
}

TEST_F(PrinterTest, WithoutASettingTheSpoolersDefaultDestinationPrints) {
    const fs::path job = folder / "job.txt", asked = folder / "asked";
    host::Spooler spooler;
    // Read in English only: the lookup must run in the C locale.
    spooler.lookup = {Script("lpstat", "touch '" + asked.string() +
                                           "'\n[ \"$LC_ALL\" = C ] && echo 'system default destination: office' "
                                           "|| echo 'destination par defaut : office'")
                          .string(),
                      "-d"};
    spooler.print = {Script("lp", "cat > '" + job.string() + "'; echo 'request id is office-7 (1 file(s))'").string()};
    {
        Printer unused({std::nullopt, "", nullptr}, spooler);
        EXPECT_EQ(unused.Finish(), "");
        EXPECT_FALSE(fs::exists(asked));  // nothing is asked before printing
    }
    Printer printer({std::nullopt, "", nullptr}, spooler);
    EXPECT_TRUE(Eventually([&] { return printer.Status() == Ready; }));
    Print(printer, "page\r\n");
    EXPECT_EQ(printer.Finish(), "request id is office-7 (1 file(s))\n");
    EXPECT_EQ(Slurp(job), "page\r\n");
}

// Nothing to wait for: the printer reports the fault of one that cannot be
// used (no spooler at all at once), not an off-line printer that may come.
TEST_F(PrinterTest, WithoutASettingOrASpoolerDestinationThePrinterIsAFaultAndSaysSo) {
    struct Case {
        const char* lookup;  // the lookup's script; nullptr: not there
        const char* says;
    };
    static constexpr Case cases[] = {
        {"echo 'no system default destination'", "the print spooler has no default destination"},
        {nullptr, "no print spooler was found"},
        {"exec sleep 30", "the print spooler did not answer in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        host::Spooler spooler;
        spooler.lookup = {c.lookup ? Script("lpstat", c.lookup).string() : (folder / "none").string()};
        spooler.lookupLimit = 300ms;
        Printer printer({std::nullopt, "", nullptr}, spooler);
        EXPECT_TRUE(Eventually([&] { return IoError(printer.Status()); }));
        const std::string report = printer.Finish();
        EXPECT_EQ(report, "velkar: nothing was printed: no printer is set, and " + std::string(c.says) +
                              "; choose a printer with --printer FILE, --printer '|COMMAND' or the variable "
                              "VELKAR_PRINTER\n");
    }
}

// With no spooler to ask, the very first status is the fault.
TEST_F(PrinterTest, WithoutAnySpoolerTheFirstStatusIsTheFault) {
    host::Spooler spooler;
    spooler.lookup = {(folder / "none").string()};
    Printer printer({std::nullopt, "", nullptr}, spooler);
    EXPECT_TRUE(IoError(printer.Status()));
    EXPECT_NE(printer.Status(), OffLine);
}

// Each job goes to a command of its own once it ends, not when the program
// does; a job with nothing printed starts no command, and the reports of
// all of them come at the end.
TEST_F(PrinterTest, EachJobIsHandedOnWhenItEnds) {
    const fs::path jobs = folder / "jobs";
    fs::create_directories(jobs);
    // Each job in a file of its own, renamed once its input has ended.
    Printer printer({"|f=$(mktemp -p '" + jobs.string() + "' job.XXXXXX) && cat > \"$f\" && mv \"$f\" \"$f.done\" && "
                     "echo \"job of $(wc -c < \"$f.done\") bytes\"",
                     "--printer", nullptr});
    auto done = [&] {
        std::vector<std::string> texts;
        for (const auto& e : fs::directory_iterator(jobs))
            if (e.path().extension() == ".done") texts.push_back(Slurp(e.path()));
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    Print(printer, "one\r\n");
    printer.EndJob();
    EXPECT_TRUE(Eventually([&] { return done() == std::vector<std::string>{"one\r\n"}; }));
    printer.EndJob();  // nothing printed since: no job
    Print(printer, "second\r\n");
    EXPECT_EQ(printer.Finish(), "job of 5 bytes\njob of 8 bytes\n");
    EXPECT_EQ(done(), (std::vector<std::string>{"one\r\n", "second\r\n"}));
}

TEST(SpoolerDestination, IsReadFromTheLookupsOutput) {
    struct Case {
        const char* output;
        std::optional<std::string> destination;
    };
    const Case cases[] = {
        {"system default destination: office\n", "office"},
        {"system default destination: office/duplex \r\n", "office/duplex"},
        {"lpstat: warning\nsystem default destination: hall\n", "hall"},
        {"no system default destination\n", std::nullopt},
        {"", std::nullopt},
        {"system default destination: \n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(host::DefaultDestination(c.output), c.destination) << c.output;
}

}  // namespace
