// The activation sequence: one run of the viewer over the interrupted
// program's screen, with everything it takes given back before it returns.
#include "copy/copy.h"
#include "core/beep.h"
#include "core/constants.h"
#include "core/state.h"
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "resident/resident.h"
#include "resident/state.h"
#include "viewer/viewer.h"

namespace resident {

namespace {

// INT 10h/0Fh video modes the viewer can draw in.
constexpr std::uint8_t ModeColour80Grey = 2;
constexpr std::uint8_t ModeColour80 = 3;
constexpr std::uint8_t ModeMono80 = 7;

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t LastColumn = core::work::Columns - 1;

// The viewer draws on page 0.
constexpr std::uint8_t ViewerPage = 0;

std::uint8_t CharAt(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    platform::SetCursor(page, core::MakeWord(row, column));
    return platform::ReadCharAtCursor(page);
}

bool KeyboardVectorUnchanged() {
    constexpr std::uint16_t Keyboard = core::vector::Address(core::vector::Keyboard);
    const platform::FarPtr saved = Own().savedKeyboardVector;
    return platform::PeekWord(0, Keyboard) == saved.offset && platform::PeekWord(0, Keyboard + 2) == saved.segment;
}

// The WorkArea segment for a text mode of 80 columns; 0 for any other mode.
std::uint16_t VideoSegmentOf(std::uint8_t mode) {
    switch (mode) {
    case ModeColour80Grey:
    case ModeColour80: return core::ColourVideoSegment;
    case ModeMono80: return core::MonoVideoSegment;
    default: return 0;
    }
}

void UpperCaseName() {
    char* name = core::NameBuffer();
    for (unsigned i = 0; i <= core::NameLength; ++i) {
        const std::uint8_t c = static_cast<std::uint8_t>(name[i]);
        name[i] = static_cast<char>(helpdb::UpperCaseChar(c));
        if (c == 0) break;
    }
}

// Files, save and viewer: the part of the activation that runs once the
// screen state has been recorded and the cursor hidden.
void ShowViewer() {
    if (!helpdb::OpenInfoFile()) return;
    if (!SaveWorkArea()) return;
    if (!helpdb::OpenDataFile()) {
        // Nothing has been drawn and the Palette is untouched.
        RestoreWorkArea();
        return;
    }
    viewer::SetUpWindow();
    if (viewer::LookUpAndShow()) viewer::RunViewer();
    viewer::RestorePalette();
    RestoreWorkArea();
    helpdb::CloseDataFile();
}

// Runs with the DOS handlers swapped in; the screen state it changes is put
// back before it returns.
void RunOverScreen() {
    State& s = Own();
    const platform::VideoState video = platform::GetVideoState();
    const std::uint16_t segment = VideoSegmentOf(video.mode);
    if (segment == 0) return;
    s.workSegment = segment;

    const std::uint16_t cursor = platform::GetCursor(video.page);
    if (copy::Self().startup.nameGiven != 1) CaptureName(video.page, cursor);

    s.savedPage = video.page;
    s.savedCursor = cursor;
    platform::SetCursor(ViewerPage, core::HiddenCursor);
    UpperCaseName();

    ShowViewer();

    platform::SelectPage(s.savedPage);
    platform::SetCursor(s.savedPage, s.savedCursor);
    s.savedPage = 0;
    s.savedCursor = core::HiddenCursor;
}

}  // namespace

void CaptureName(std::uint8_t page, std::uint16_t cursor) {
    const std::uint8_t row = core::HighByte(cursor);
    // A cursor beyond the last column scans from the last column.
    const std::uint8_t column = core::Min(core::LowByte(cursor), LastColumn);

    unsigned start = 0;
    for (unsigned c = column + 1; c-- > 0;) {
        if (CharAt(page, row, static_cast<std::uint8_t>(c)) == Blank) {
            start = c + 1;
            break;
        }
    }
    const unsigned length = core::Min(core::NameLength, core::work::Columns - start);

    char* name = core::NameBuffer();
    for (unsigned i = 0; i < length; ++i)
        name[i] = static_cast<char>(CharAt(page, row, static_cast<std::uint8_t>(start + i)));
    name[length] = 0;
}

void SwapDosHandlers() {
    platform::FarPtr* slots = Own().dosHandlerSlots;
    constexpr std::uint16_t vectors[2] = {core::vector::Address(core::vector::CtrlBreak),
                                          core::vector::Address(core::vector::CriticalError)};
    platform::DisableInterrupts();
    for (unsigned i = 0; i < 2; ++i) {
        const platform::FarPtr inForce = {platform::PeekWord(0, vectors[i]),
                                          platform::PeekWord(0, vectors[i] + 2)};
        platform::PokeWord(0, vectors[i], slots[i].offset);
        platform::PokeWord(0, vectors[i] + 2, slots[i].segment);
        slots[i] = inForce;
    }
    platform::EnableInterrupts();
}


std::uint16_t ActivationStackTop() {
    const auto& stack = copy::Self().activationStack;
    return static_cast<std::uint16_t>(platform::BlockOffset(stack) + sizeof stack);
}

void ActivateBody() {
    copy::Copy& self = copy::Self();
    self.viewer.measureOnly = 0;
    core::ClearViewFlag(core::view::LeftNormally);

    platform::DisableInterrupts();
    const bool mayRun = resident::KeyboardVectorUnchanged();
    platform::EnableInterrupts();

    if (mayRun) {
        resident::SetAsideTypedAhead();
        resident::SwapDosHandlers();
        resident::RunOverScreen();
        resident::SwapDosHandlers();
        resident::PutBackTypedAhead();
    }

    self.nameBuffer[0] = 0;
    if (!core::ViewFlag(core::view::LeftNormally)) core::Beep();
}

void ActivationEnded() {
    resident::State& s = resident::Own();
    s.hotKeyTail = 0;
    s.activationState = resident::Idle;
}

}  // namespace resident
