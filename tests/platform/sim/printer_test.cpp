// The BIOS printer service on printer 0: status, bytes sent when ready and
// lost otherwise, the sink, and status reads as polls.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "support/pc.h"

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
        test::Pc pc;
        pc.machine.SetPrinterStatus(c.status);
        EXPECT_EQ(platform::PrinterStatus(0), c.status);
        platform::PrinterSend(0, 'x');
        EXPECT_EQ(pc.machine.PrinterOutput(), c.takes ? "x" : "");
    }
}

TEST(Printer, OtherPrintersAreNotThere) {
    test::Pc pc;
    EXPECT_EQ(platform::PrinterStatus(1) & sim::PrinterTimeOut, sim::PrinterTimeOut);
    platform::PrinterSend(1, 'x');
    EXPECT_EQ(pc.machine.PrinterOutput(), "");
}

TEST(Printer, BytesGoToTheSinkWhenThereIsOne) {
    test::Pc pc;
    std::string sunk;
    pc.machine.SetPrinterSink([&](std::uint8_t b) { sunk += static_cast<char>(b); });
    platform::PrinterSend(0, 'o');
    platform::PrinterSend(0, 'k');
    EXPECT_EQ(sunk, "ok");
    EXPECT_EQ(pc.machine.PrinterOutput(), "");
}

TEST(Printer, ReadingTheStatusLetsTheScriptRun) {
    test::Pc pc;
    pc.machine.SetPrinterStatus(sim::PrinterOffLine);
    pc.keys.AfterPolls(1).Do([](sim::Machine& m) { m.SetPrinterStatus(sim::PrinterReady); });
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterOffLine);
    EXPECT_EQ(platform::PrinterStatus(0), sim::PrinterReady);
}

}  // namespace
