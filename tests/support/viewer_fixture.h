// Viewer test helpers: a text put at TextStart, the displayed page, the
// selected link, a copy with its help files open and its window drawn, and a
// fixture of a copy with its window drawn and a text shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "rig/pc.h"

namespace test {

// Makes `text` the current text at TextStart, its first line at PageTop;
// nothing is drawn.
void PutText(std::string_view text);

// The displayed page as 4000 bytes: each cell's character, then its attribute.
std::string Screen(sim::Machine& m);
inline std::uint8_t CharOf(const std::string& screen, unsigned row, unsigned column) {
    return static_cast<std::uint8_t>(screen[row * 160 + column * 2]);
}
inline std::uint8_t AttrOf(const std::string& screen, unsigned row, unsigned column) {
    return static_cast<std::uint8_t>(screen[row * 160 + column * 2 + 1]);
}

// The characters shown in the selected attribute, in reading order.
std::string SelectedText(sim::Machine& m, std::uint8_t selected = 0x70);

// rig::OpenHelp (a started copy with its help files open, as an activation
// opens them), then the window drawn. False when a file cannot be opened.
bool OpenHelp(rig::Pc& pc);

// A started copy with the window drawn and no help file open, no record
// title. Show draws a text from its top.
class LoadedWindow : public ::testing::Test {
protected:
    rig::Pc pc;
    void SetUp() override;
    void Show(std::string_view text);
    std::string Screen() { return test::Screen(pc.machine); }
};

}  // namespace test
