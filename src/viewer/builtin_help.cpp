// The built-in help box behind F1: a key summary held only in its coded form
// and decoded into WorkArea scratch at every press.
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "viewer/builtin_help_coded.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr std::uint8_t Blank = 0x20;

// BuiltinHelp: 20 rows of 72 characters; box row i, column j is screen row
// 3 + i, column 3 + j, and its shadow falls one row down, two columns right.
constexpr unsigned BoxRows = 20, BoxColumns = 72;
constexpr std::uint16_t HelpTextSize = BoxRows * BoxColumns;  // 1440
constexpr unsigned BoxTop = 3, BoxLeft = 3;
constexpr unsigned ShadowDown = 1, ShadowRight = 2;

// The HelpWindow, just before the text: the first write is at position 958.
constexpr std::uint16_t HelpWindowSize = 1024;
constexpr std::uint16_t FirstWrite = 0x3BE;
// A reference: b1 | ((b2 & C0h) << 2) is the position, (b2 & 3Fh) + 3 the
// length: 6 length bits.
constexpr helpdb::LzssCoding HelpCoding = {
    HelpWindowSize - 1, FirstWrite, 6, core::work::HelpText, core::work::HelpText + HelpTextSize,
};
static_assert(core::work::HelpWindow + HelpWindowSize == core::work::HelpText, "the window lies just before the text");

static_assert(sizeof(BuiltinHelpCoded) * 3 < HelpTextSize, "the box is held in a third of its size");

}  // namespace

// Stops after the 1440th byte, even inside a reference, or when the coded
// bytes run out.
void DecodeHelpText(const std::uint8_t* coded, std::uint16_t size) {
    // All of it blank: the text reaches back into it as its own window, and
    // the coded text refers to no position from 958 on before writing it.
    platform::FillBytes(core::WorkPtr(core::work::HelpWindow), Blank, HelpWindowSize);
    helpdb::Expand(HelpCoding, coded, size);
}

void DecodeBuiltinHelp() {
    DecodeHelpText(BuiltinHelpCoded, static_cast<std::uint16_t>(core::ArraySize(BuiltinHelpCoded)));
}

Result ShowBuiltinHelp() {
    const State& v = Own();
    DecodeBuiltinHelp();
    const core::WorkView area;
    // Row by row from the top, so each row takes back its own cells from the
    // shadow of the row above.
    for (unsigned i = 0; i < BoxRows; ++i) {
        for (unsigned j = 0; j < BoxColumns; ++j) {
            const std::uint8_t c = area.Byte(static_cast<std::uint16_t>(core::work::HelpText + i * BoxColumns + j));
            area.SetCell(BoxTop + i, BoxLeft + j, c, v.palette[HelpBoxAttr]);
            area.SetByte(core::work::Attr(BoxTop + i + ShadowDown, BoxLeft + j + ShadowRight), v.palette[ShadowAttr]);
        }
    }
    // Any key closes the box and does nothing else.
    platform::ReadKey();
    RenderPage();
    return Result::Continue;
}

}  // namespace viewer
