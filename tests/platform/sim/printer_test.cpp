// The BIOS printer service on printer 0: status, bytes sent when ready and
// lost otherwise, a connected port, and status reads as polls.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "rig/pc.h"

namespace {

TEST(Printer, OnlyAReadyPrinterTakesBytes) {
    struct Case {
        std::uint8_t status;
        bool takes;
    };
    static constexpr Case cases[] = {
        {sim::PrinterReady, true},
        {sim::PrinterOffLine, false},
        {sim::PrinterSelected, false},  // busy
        {sim::PrinterReady | sim::PrinterOutOfPaper, false},
        {sim::PrinterReady | sim::PrinterTimeOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        rig::Pc pc;
        pc.machine.SetPrinterStatus(c.status);
        EXPECT_EQ(platform::PrinterStatus(0), c.status);
        platform::PrinterSend(0, 'x');
        EXPECT_EQ(pc.machine.PrinterOutput(), c.takes ? "x" : "");
    }
}

TEST(Printer, OtherPrintersAreNotThere) {
    rig::Pc pc;
    EXPECT_EQ(platform::PrinterStatus(1) & sim::PrinterTimeOut, sim::PrinterTimeOut);
    platform::PrinterSend(1, 'x');
    EXPECT_EQ(pc.machine.PrinterOutput(), "");
}

// A connected port answers for the printer: its status, and whether it
// takes each byte.
TEST(Printer, AConnectedPortIsThePrinter) {
    struct Port : sim::PrinterPort {
        std::uint8_t status = sim::PrinterSelected;  // busy
        std::string taken;
        std::uint8_t Status() override { return status; }
        std::uint8_t Send(std::uint8_t byte) override {
            taken += static_cast<char>(byte);
            return static_cast<std::uint8_t>(status | sim::PrinterTimeOut);
        }
    } port;
    rig::Pc pc;
    pc.machine.SetPrinterStatus(sim::PrinterReady);
    pc.machine.ConnectPrinter(&port);
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterSelected);
    platform::PrinterSend(0, 'o');
    platform::PrinterSend(0, 'k');
    EXPECT_EQ(port.taken, "ok");  // even when busy: the port decides
    EXPECT_EQ(pc.machine.PrinterOutput(), "");
    pc.machine.ConnectPrinter(nullptr);
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterReady);
}

TEST(Printer, ReadingTheStatusLetsTheScriptRun) {
    rig::Pc pc;
    pc.machine.SetPrinterStatus(sim::PrinterOffLine);
    pc.keys.AfterPolls(1).Do([](sim::Machine& m) { m.SetPrinterStatus(sim::PrinterReady); });
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterOffLine);
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterReady);
}

}  // namespace
