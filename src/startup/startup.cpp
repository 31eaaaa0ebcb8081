// Start-up: the banner, the checks, the paths every activation needs, the
// InfoFile's validation and the dispatch on the command line's first option.
#include "copy/copy.h"
#include "core/constants.h"
#include "core/cp866.h"
#include "core/util.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "startup/startup.h"

namespace startup {

namespace {

using core::Cp866;
using copy::Self;
using platform::PrintString;

// PrintString stops at the first `$`, so a message needs one at its end, and one inside the text
// would cut it short.
constexpr auto Banner = Cp866(
    u8"VELKAR 3.0  Резидентный гипертекстовый справочник\r\n"
    u8"Наберите: VELKAR /h|/? для справки\r\n"
    u8"\r\n$");
constexpr auto DosTooOld = Cp866(u8"  Устаревшая версия DOS ( < 3.2 ).\r\n$");
constexpr auto PathTooLong = Cp866(u8"  Слишком длинное полное имя информационного файла.\r\n$");
// The message comes in two halves because the path between them is zero-ended; CheckInfoFile
// prints that path character by character.
constexpr auto InfoNotFoundBefore = Cp866(u8"  Информационный файл $");
constexpr auto InfoNotFoundAfter = Cp866(u8" не найден.\r\n$");
constexpr auto InfoNotValid = Cp866(u8"  Неправильный информационный файл.\r\n$");
constexpr auto WrongOption = Cp866(u8"  Указан неправильный ключ. Наберите VELKAR /h для справки.\r\n$");
constexpr auto Usage = Cp866(
    u8"  Запуск: VELKAR [option]\r\n"
    u8"\r\n"
    u8"  Options:\r\n"
    u8"    /H,/?                  : Данная подсказка\r\n"
    u8"    /D                     : Удалить VELKAR из памяти\r\n"
    u8"    /R[<shift>,[<sccode>]] : Сделать VELKAR резидентным \r\n"
    u8"    /Sname                 : Показать раздел name\r\n$");
constexpr auto NewLine = Cp866(u8"\r\n$");

// DOS 3.2 reports minor version 20.
constexpr std::uint8_t OldestMajor = 3, OldestMinor = 20;
// An expanded-memory manager's device name, in the segment of its INT 67h.
constexpr std::uint16_t EmsNameOffset = 0x0A;
constexpr char EmsName[] = "EMMXXXX0";
// Leaves out the literal's closing zero, so eight characters are compared.
constexpr std::uint16_t EmsNameLength = sizeof(EmsName) - 1;
// BIOS equipment word bits 4-5 both set: 80 x 25 monochrome.
constexpr std::uint16_t EquipmentVideoBits = 0x30;
constexpr std::uint8_t MonoTextAttr = 0x03, MonoAccentAttr = 0x01;
constexpr std::uint8_t Slash = 0x2F;
constexpr std::uint8_t Backslash = 0x5C;
constexpr char InfoExtension[] = "INI";
// DOS keeps an environment within 32 KB.
constexpr std::uint16_t MaxEnvironment = 0x8000;

// Only the vector's segment is used: a device driver's header starts at offset 0 of its segment,
// with the name at 0Ah. Comparing memory avoids issuing INT 67h, which may have no handler behind
// it.
bool EmsManagerPresent() {
    std::uint16_t segment = ReadVector(core::vector::Ems).segment;
    for (std::uint16_t i = 0; i < EmsNameLength; ++i)
        if (platform::PeekByte(segment, static_cast<std::uint16_t>(EmsNameOffset + i)) !=
            static_cast<std::uint8_t>(EmsName[i]))
            return false;
    return true;
}

// The program's full path, behind the environment strings and their count.
platform::FarPtr ProgramPath(std::uint16_t pspSegment) {
    std::uint16_t env = platform::PeekWord(pspSegment, psp::EnvironmentSegment);
    std::uint16_t at = 0;
    // The outer loop stops at an empty string, which closes the environment; the inner one steps
    // over one string and its zero.
    while (at < MaxEnvironment && platform::PeekByte(env, at) != 0)
        while (at < MaxEnvironment && platform::PeekByte(env, at++) != 0) {
        }
    // Skips the closing zero and the count word. With the single string A=1, its zero is at 3 and
    // the closing zero at 4; the count fills 5 and 6, and the path starts at 7.
    return {static_cast<std::uint16_t>(at + 3), env};
}

void SetProgramDirectory(helpdb::State& db, platform::FarPtr path) {
    // One byte is held back so that the closing zero fits even when append equals Room.
    constexpr std::uint16_t Room = sizeof(db.programDirectory) - 1;
    std::uint16_t append = 0;
    for (std::uint16_t i = 0; i < Room; ++i) {
        std::uint8_t c = platform::PeekByte(path.segment, static_cast<std::uint16_t>(path.offset + i));
        if (c == 0) break;
        db.programDirectory[i] = static_cast<char>(c);
        if (c == Backslash) append = static_cast<std::uint16_t>(i + 1);
    }
    db.programDirectory[append] = 0;
    db.appendPosition = append;
}

void SetInfoFilePath(helpdb::State& db, platform::FarPtr path) {
    // The full buffer size stands for "no zero met": the path and its zero must both fit, or the
    // program ends below.
    std::uint16_t length = sizeof(db.infoFilePath);
    for (std::uint16_t i = 0; i < sizeof(db.infoFilePath); ++i) {
        char c = static_cast<char>(platform::PeekByte(path.segment, static_cast<std::uint16_t>(path.offset + i)));
        db.infoFilePath[i] = c;
        if (c == 0) {
            length = i;
            break;
        }
    }
    if (length == sizeof(db.infoFilePath)) PrintAndExit(PathTooLong.text);
    constexpr std::uint16_t ExtensionLength = sizeof(InfoExtension) - 1;
    // Overwrites the last three characters in place, so the extension must have three letters; the
    // zero behind them stays. C:\HELP\VELKAR.EXE has length 18, and characters 15 to 17 become
    // INI. The length test keeps the unsigned index from wrapping on a very short path.
    if (length >= ExtensionLength)
        for (std::uint16_t i = 0; i < ExtensionLength; ++i)
            db.infoFilePath[length - ExtensionLength + i] = InfoExtension[i];
}

void CheckInfoFile(const helpdb::State& db) {
    std::uint16_t handle = 0;
    if (!platform::OpenFile(core::BlockPtr(db.infoFilePath), platform::ReadWrite, handle)) {
        PrintString(InfoNotFoundBefore.text);
        for (const char* c = db.infoFilePath; *c != 0; ++c) platform::PrintChar(static_cast<std::uint8_t>(*c));
        PrintAndExit(InfoNotFoundAfter.text);
    }
    std::uint16_t got = 0;
    bool read = platform::ReadFile(handle, core::BlockPtr(&db.infoHeader), helpdb::InfoHeaderSize, got);
    // A short read counts as invalid, and the order of the tests keeps IsUsable from judging a
    // header that is only partly filled.
    bool valid = read && got == helpdb::InfoHeaderSize && helpdb::IsUsable(db.infoHeader);
    // Closed before the verdict, since PrintAndExit does not return.
    platform::CloseFile(handle);
    if (!valid) PrintAndExit(InfoNotValid.text);
}

// Out of line: its two callers share it, which is the smaller image.
[[noreturn, gnu::noinline]] void DirectMode(copy::Copy& self) {
    PrepareDirectMode(self);
    platform::CallActivateAsInterrupt();
    PrintAndExit(NewLine.text);
}

// The position is unused; the parameter is there to fit OptionHandler.
[[noreturn]] void PrintUsage(std::uint16_t) { PrintAndExit(Usage.text); }

// The rest of the tail, exactly as typed, is the name; a longer one than the
// NameBuffer holds is cut to its 64 characters.
[[noreturn]] void ShowNamedSection(std::uint16_t position) {
    auto& self = Self();
    std::uint16_t end = TailEnd();
    unsigned length = 0;
    // For the tail " /Sabc" position starts at 84h and end is 87h, so three characters are copied.
    // A bare /S gives an empty name, still marked as given.
    for (; length < core::NameLength && position < end; ++position)
        self.nameBuffer[length++] = static_cast<char>(TailChar(position));
    self.nameBuffer[length] = 0;
    // Must be set before DirectMode, which runs the activation and does not return.
    self.startup.nameGiven = 1;
    DirectMode(self);
}

using OptionHandler = void (*)(std::uint16_t position);
struct OptionRow {
    std::uint8_t character;
    OptionHandler handler;
};
// Searched from the top with the capitalised option letter; 0 ends it.
constexpr OptionRow OptionTable[] = {
    {'?', PrintUsage},     {'H', PrintUsage}, {'D', RemoveResident}, {'S', ShowNamedSection},
    {'R', InstallResident}, {0, nullptr},
};

// Only the first slash counts; what stands before it is ignored.
[[noreturn]] void DispatchOption(copy::Copy& self) {
    std::uint16_t end = TailEnd();
    std::uint16_t position = psp::Tail;
    while (position < end && platform::PeekByte(platform::GetPspSegment(), position) != Slash) ++position;
    // A tail without a slash, empty or not, starts the direct mode.
    if (position == end) DirectMode(self);
    ++position;
    // When the slash is the tail's last character, TailChar gives 0 here instead of a byte from
    // beyond the tail.
    std::uint8_t letter = platform::CapitaliseChar(TailChar(position));
    ++position;
    for (const OptionRow* row = OptionTable; row->character != 0; ++row)
        if (row->character == letter) {
            row->handler(position);
            // OptionHandler's type does not carry noreturn, so this keeps DispatchOption's own
            // promise not to return.
            Exit();
        }
    PrintAndExit(WrongOption.text);
}

}  // namespace

std::uint16_t TailEnd() {
    // The limit of 7Fh keeps the end at or below 100h, the end of the PSP, whatever the length
    // byte holds.
    std::uint8_t length = core::Min(platform::PeekByte(platform::GetPspSegment(), psp::TailLength), psp::MaxTailLength);
    return static_cast<std::uint16_t>(psp::Tail + length);
}

std::uint8_t TailChar(std::uint16_t position) {
    // Callers may therefore step past the tail without a check of their own.
    if (position < psp::Tail || position >= TailEnd()) return 0;
    return platform::PeekByte(platform::GetPspSegment(), position);
}

void Exit() { platform::Terminate(0); }

void PrintAndExit(const char* message) {
    PrintString(message);
    Exit();
}

platform::FarPtr ReadFarPtr(std::uint16_t segment, std::uint16_t offset) {
    return {platform::PeekWord(segment, offset), platform::PeekWord(segment, static_cast<std::uint16_t>(offset + 2))};
}

// The real-mode vector table lies in segment 0, so the vector is read straight from memory,
// without a DOS call.
platform::FarPtr ReadVector(std::uint8_t number) { return ReadFarPtr(0, core::vector::Address(number)); }

void PrepareCopy(copy::Copy& self) {
    // The copy as loaded cannot hold its own segment: its DOS handlers are
    // put in their slots here, before an activation can swap them in.
    const std::uint16_t code = platform::CodeSegment();
    self.resident.dosHandlerSlots[0] = {platform::EntryOffset(platform::Entry::IgnoreBreak), code};
    self.resident.dosHandlerSlots[1] = {platform::EntryOffset(platform::Entry::FailCriticalError), code};

    const std::uint16_t pspSegment = platform::GetPspSegment();
    // The default for a resident copy; PrepareDirectMode replaces it, so it has to run after
    // PrepareCopy.
    self.startup.historySegment = pspSegment;
    const platform::FarPtr path = ProgramPath(pspSegment);
    SetProgramDirectory(self.helpdb, path);
    SetInfoFilePath(self.helpdb, path);
}

void PrepareDirectMode(copy::Copy& self) {
    // This program is still running on its PSP, and history entries written there would overlie
    // fields DOS uses, such as the handle table.
    self.startup.historySegment = platform::StackSegment();
    self.resident.savedKeyboardVector = ReadVector(core::vector::Keyboard);
}


void ProgramMain() {
    auto& self = Self();
    PrintString(Banner.text);

    platform::DosVersion version = platform::GetDosVersion();
    // The minor number is compared as DOS reports it: 3.10 gives 10 and is refused, 3.30 gives 30
    // and passes, and from major 4 on the minor does not matter.
    if (version.major < OldestMajor || (version.major == OldestMajor && version.minor < OldestMinor))
        PrintAndExit(DosTooOld.text);

    std::uint16_t pspSegment = platform::GetPspSegment();
    platform::ResizeMemory(pspSegment, platform::ProgramParagraphs());

    if (EmsManagerPresent()) self.viewFlags = static_cast<std::uint8_t>(self.viewFlags | core::view::EmsPresent);

    // Compared with the whole mask because either bit alone means a colour mode: 20h masked gives
    // 20h, not 30h, and the palette stays as it was.
    if ((platform::GetEquipmentList() & EquipmentVideoBits) == EquipmentVideoBits) {
        self.viewer.palette[viewer::TextAttr] = MonoTextAttr;
        self.viewer.palette[viewer::AccentAttr] = MonoAccentAttr;
    }

    PrepareCopy(self);
    // Needs the path PrepareCopy has just built. It runs ahead of the dispatch, so even /H and /D
    // require a usable InfoFile.
    CheckInfoFile(self.helpdb);
    DispatchOption(self);
}

}  // namespace startup
