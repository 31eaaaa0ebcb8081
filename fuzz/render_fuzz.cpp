// The renderer and every link move over an arbitrary section text and an
// arbitrary palette, with the other keys of the main table that draw over the
// page (F1, F5, F8): no fault, no access outside what the program owns, no
// endless loop, PageTop inside the text, the selection inside rows 2..23, and
// nothing drawn outside the text rows but the status line of F5.
//
// Input: a byte of choices (bit 0: take a palette from the input, bit 1: the
// text is LZSS coded), the palette's 8 bytes, a count of moves and the moves,
// a count of keys and the keys (what F1, F5 and F8 read), then the text.
#include <cstring>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "rig/data_file.h"
#include "viewer/viewer.h"

namespace {

using viewer::Result;

Result Render() {
    viewer::RenderPage();
    return Result::Continue;
}
Result LineDown() {
    if (!core::ViewFlag(core::view::EndOnScreen)) viewer::LineDown();
    return Result::Continue;
}
Result LineUp() {
    if (!core::ViewFlag(core::view::TopOnScreen)) viewer::LineUp();
    return Result::Continue;
}

// Every key of the main table that moves over the text or draws over it, and
// the renderer's own moves as their callers use them.
constexpr viewer::KeyHandler Moves[] = {
    viewer::Up,     viewer::Down,     viewer::Left,       viewer::Right,  viewer::PageUp,
    viewer::PageDown, viewer::Home,   viewer::End,        viewer::FollowLink, viewer::GoBack,
    LineDown,       LineUp,           Render,             viewer::ShowBuiltinHelp, viewer::PrintSection,
    viewer::ShowNameDialog,
};

// Keys for what the handlers read: characters, and the keys the dialog and
// the printing know.
constexpr std::uint8_t SpecialKeys[] = {
    viewer::scan::Esc,  viewer::scan::Enter, viewer::scan::Backspace, viewer::scan::Left,
    viewer::scan::Right, viewer::scan::Home, viewer::scan::End,       viewer::scan::Del,
    viewer::scan::Ins,  viewer::scan::Up,    viewer::scan::Down,      viewer::scan::F1,
    viewer::scan::F10,  viewer::scan::PgUp,  viewer::scan::PgDn,      0x0F,  // Tab
};
constexpr std::uint8_t CharacterScan = 0x1E;
constexpr unsigned MoveCount = sizeof Moves / sizeof Moves[0];

// Rows 1 and 24, the frame, which no move draws over. (Row 0 is the status
// line, which F5 writes and puts back.)
struct Frame {
    std::uint8_t bytes[2][core::work::RowBytes];
    static Frame Now() {
        Frame f;
        const unsigned rows[2] = {1, 24};
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned b = 0; b < core::work::RowBytes; ++b)
                f.bytes[i][b] = core::WorkView().Byte(static_cast<std::uint16_t>(rows[i] * core::work::RowBytes + b));
        return f;
    }
    bool operator==(const Frame& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
};

void CheckView() {
    const auto& v = copy::Self().viewer;
    if (v.pageTop < core::work::TextStart || v.pageTop > v.textEnd + 1)
        fuzz::Finding("PageTop left the text");
    if (core::ViewFlag(core::view::LinkSelected) &&
        (v.linkSelection < viewer::cell::SearchLowest || v.linkSelection > viewer::cell::SearchHighest))
        fuzz::Finding("a link is selected outside rows 2..23");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t choices = in.Byte();
    std::uint8_t palette[8];
    for (auto& attribute : palette) attribute = in.Byte();
    constexpr unsigned MostMoves = 64;
    auto moves = in.Take(in.Byte() % (MostMoves + 1));
    constexpr unsigned MostKeys = 64;
    auto keys = in.Take(in.Byte() % (MostKeys + 1));
    auto text = in.Rest();
    const std::uint16_t length = static_cast<std::uint16_t>(text.size() < helpdb::LengthMask ? text.size() : helpdb::LengthMask);
    const std::uint16_t lengthWord = static_cast<std::uint16_t>(length | ((choices & 2) ? helpdb::CompressedBit : 0));

    fuzz::Pc pc;
    pc.OpenHelp(rig::RawDataFile(lengthWord, text.first(length)));
    viewer::SetUpWindow();
    if (choices & 1) std::memcpy(copy::Self().viewer.palette, palette, sizeof palette);
    if (!viewer::LookUpAndShow()) fuzz::Finding("the default section of a readable file did not load");
    const Frame frame = Frame::Now();
    CheckView();

    sim::KeyScript script;
    for (std::uint8_t k : keys) {
        if (k < 0x80)
            script.Key(CharacterScan, k);
        else
            script.Key(SpecialKeys[k % sizeof SpecialKeys]);
    }
    pc.machine.SetEventSource(&script);
    try {
        for (std::uint8_t move : moves) {
            // As the key loop does around each key.
            viewer::PaintSelection();
            viewer::UnpaintSelection();
            Moves[move % MoveCount]();
            CheckView();
            if (!(Frame::Now() == frame)) fuzz::Finding("a move drew outside the text rows");
        }
    } catch (const sim::ScriptExhausted&) {
        // A handler waits for more keys than the input has: no fault.
    }
    pc.machine.SetEventSource(nullptr);
    helpdb::CloseDataFile();
    return 0;
}
