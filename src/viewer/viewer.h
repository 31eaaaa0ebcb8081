// The viewer: window, renderer, links, history, key loop and the functions
// behind F1, F5, F8 and F9. Everything draws straight into the WorkArea.
#pragma once

#include <cstdint>

#include "viewer/state.h"

namespace viewer {

enum class Result : std::uint8_t { Continue, Leave };
using KeyHandler = Result (*)();
// A KeyTable: searched from the top; scan code 0 ends it. Packed: the
// resident part holds three of them.
struct [[gnu::packed]] KeyEntry {
    std::uint8_t scan;
    KeyHandler handler;
};

// BIOS scan codes of the keys the viewer knows.
namespace scan {
constexpr std::uint8_t Esc = 0x01, Backspace = 0x0E, Enter = 0x1C, F1 = 0x3B, F5 = 0x3F, F8 = 0x42,
                       F9 = 0x43, F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B,
                       Right = 0x4D, End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}

// Window geometry.
constexpr unsigned FirstTextRow = 2, LastTextRow = 23, FirstTextColumn = 2, LastTextColumn = 78;
constexpr unsigned TextColumns = 77, TextRows = 22;

// Screen, palette and window.
void SetUpWindow();
// Row 0 of the window: the StatusLine's 80 characters in the status
// attribute, through TranslateChar only when `translated`.
void DrawStatusLine(bool translated);
void RestorePalette();
std::uint8_t TranslateChar(std::uint8_t c);
// The same, with the viewer's variables at hand.
inline std::uint8_t TranslateChar(const State& v, std::uint8_t c) {
    return v.translationActive ? v.translationTable[c] : c;
}

// Rendering and scrolling.
void RenderPage();
void LineDown();
void LineUp();
void ShowFromTop();
// The section the NameBuffer names, looked up, loaded and shown from its top.
bool LookUpAndShow();
void ShowLastPage();

// Links.
// A start after row 23, column 79 (forward) or before row 2, column 0
// (backward) visits nothing; backward selects the first cell of the run it
// meets.
void FindLinkForward(int start);
void FindLinkBackward(int start);
void SelectFirstLinkOnPage();
void SelectLastLinkOnPage();
void PaintSelection();
void UnpaintSelection();
Result Up();
Result Down();
Result Left();
Result Right();
Result PageUp();
Result PageDown();
Result Home();
Result End();
Result FollowLink();

// History.
// The SectionDescriptor at WorkArea 1F40h into the current entry.
void RecordSection();
void PushView();
bool PopView(std::uint16_t& top);

// Key loop.
extern const KeyEntry MainKeyTable[];
extern const KeyEntry ChooserKeyTable[];
const KeyEntry* ActiveKeyTable();
KeyHandler DispatchKey();
void RunViewer();
Result GoBack();
Result LeaveViewer();

// F1, F8, F9, F5.
void DecodeBuiltinHelp();
// The decoder over any coded text: stops after 1440 bytes or when the coded
// bytes run out.
void DecodeHelpText(const std::uint8_t* coded, std::uint16_t size);
Result ShowBuiltinHelp();
Result ShowNameDialog();
Result ShowDataFileChooser();
Result PrintSection();
std::uint8_t MarkRow(std::uint8_t row);
void UnmarkRow(std::uint8_t row);

}  // namespace viewer
