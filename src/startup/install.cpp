// /R and /D: the hot key from the command line, the seven hooked vectors,
// staying resident, and taking a resident copy out again.
#include "copy/copy.h"
#include "core/constants.h"
#include "core/cp866.h"
#include "core/hooks.h"
#include "core/workarea.h"
#include "startup/startup.h"

namespace startup {

namespace {

using core::Cp866;
using copy::Self;
using platform::PrintString;

constexpr auto AlreadyResident = Cp866(u8"  VELKAR уже запущен.\r\n$");
constexpr auto BadCombination = Cp866(u8"  Некорректная скан-комбинация.\r\n$");
constexpr auto NowResident = Cp866(u8"  VELKAR стал резидентным. Для запуска нажмите $");
constexpr auto FullStop = Cp866(u8".\r\n$");
constexpr auto NotResident = Cp866(u8"  VELKAR не запущен.\r\n$");
constexpr auto CannotRemove = Cp866(u8"  VELKAR не может быть удален из резидента.\r\n$");
constexpr auto Removed = Cp866(u8"  VELKAR удален из резидента.\r\n$");

// Name n follows the n-th `$`, indexed by the HotKeyModifiers mask.
constexpr auto ModifierNameTable = Cp866(
    u8"$Shift(R)+$Shift(L)+$Shift+$Ctrl+$(Ctrl или Shift(R))+$(Ctrl или Shift(L))+$(Ctrl или Shift)+"
    u8"$Alt+$(Alt или Shift(R))+$(Alt или Shift(L))+$(Alt или Shift)+$(Alt или Ctrl)+"
    u8"$(Alt, Ctrl или Shift(R))+$(Alt,Ctrl или Shift(L))+$(Alt, Ctrl или Shift)+$");
// Indexed by the scan code of the 83-key keyboard.
constexpr auto KeyNameTable = Cp866(
    u8"$Esc$1$2$3$4$5$6$7$8$9$0$-$+$Backspace$Tab"
    u8"$Q$W$E$R$T$Y$U$I$O$P$[$]$Enter$Ctrl$A$S"
    u8"$D$F$G$H$J$K$L$;$\"$~$Shift(L)$\\$Z$X$C$V"
    u8"$B$N$M$<$>$?$Shift(R)$[*]$Alt$Spacebar$CapsLock$F1$F2$F3$F4$F5"
    u8"$F6$F7$F8$F9$F10$NumLock$ScrollLock$Home$Up$PgUp$[-]$Left$[5]$Right$[+]$End"
    u8"$Down$PgDn$Ins$Del$");

constexpr std::uint8_t LastScanCode = 0x53;  // Del on the 83-key keyboard
constexpr std::uint8_t Comma = 0x2C;
constexpr std::uint8_t Blank = 0x20;

using core::HookRow;
using core::HookTable;

void WriteVector(std::uint8_t number, platform::FarPtr handler) {
    const std::uint16_t address = core::vector::Address(number);
    platform::PokeWord(0, address, handler.offset);
    platform::PokeWord(0, static_cast<std::uint16_t>(address + 2), handler.segment);
}

// The presence query: true when a resident copy answers, with its code segment.
bool ResidentCopyFound(std::uint16_t& segment) {
    platform::MultiplexAnswer answer = platform::CallMultiplex(core::PresenceQuery);
    segment = answer.bx;
    return answer.ax == core::PresenceAnswer;
}

// Nothing written in the scan-code positions keeps the default key.
bool ScanCodeOmitted(std::uint16_t position) {
    std::uint8_t c = TailChar(position);
    return c == 0 || c == Blank;
}

// /R[m[,]hh]: a comma after the modifier digit is allowed, as the usage text
// shows it, and the modifier digit may stand alone (the tail ends or a blank
// follows). Anything else where the scan code stands is a bad combination.
void ReadHotKey(std::uint16_t position) {
    auto& r = Self().resident;
    r.hotKeyModifiers = resident::DefaultHotKeyModifiers;
    r.hotKeyScanCode = resident::DefaultHotKeyScanCode;
    std::uint8_t modifiers = 0;
    if (!ReadHexDigit(position, modifiers)) return;
    if (modifiers == 0) PrintAndExit(BadCombination.text);
    r.hotKeyModifiers = modifiers;
    if (TailChar(position) == Comma) ++position;
    if (ScanCodeOmitted(position)) return;
    std::uint8_t high = 0, low = 0;
    if (!ReadHexDigit(position, high) || !ReadHexDigit(position, low)) PrintAndExit(BadCombination.text);
    r.hotKeyScanCode = static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

bool ReadHexDigit(std::uint16_t& position, std::uint8_t& value) {
    std::uint8_t c = TailChar(position++);
    if (c >= '0' && c <= '9') value = static_cast<std::uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F') value = static_cast<std::uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') value = static_cast<std::uint8_t>(c - 'a' + 10);
    else return false;
    return true;
}

void PrintTableName(const char* table, std::uint8_t n) {
    const char* name = table;
    for (std::uint8_t passed = 0; passed < n; ++name) {
        if (*name == 0) return;
        if (*name == '$') ++passed;
    }
    if (*name != 0) PrintString(name);
}

void InstallResident(std::uint16_t position) {
    auto& self = Self();
    std::uint16_t segment = 0;
    if (ResidentCopyFound(segment)) PrintAndExit(AlreadyResident.text);

    ReadHotKey(position);
    auto& r = self.resident;
    if (r.hotKeyScanCode == 0 || r.hotKeyScanCode > LastScanCode) PrintAndExit(BadCombination.text);

    PrintString(NowResident.text);
    PrintTableName(ModifierNameTable.text, r.hotKeyModifiers);
    PrintTableName(KeyNameTable.text, r.hotKeyScanCode);
    PrintString(FullStop.text);

    r.inDosFlagAddress = platform::GetInDosAddress();

    std::uint16_t code = platform::CodeSegment();
    for (const HookRow* row = HookTable; row->vector != 0; ++row) {
        // An interrupt must never find a half-written vector.
        platform::DisableInterrupts();
        r.previousHandler[core::HookSlot(row->handler)] = ReadVector(row->vector);
        WriteVector(row->vector, {platform::EntryOffset(row->handler), code});
        platform::EnableInterrupts();
    }

    platform::FreeMemory(platform::PeekWord(self.startup.historySegment, psp::EnvironmentSegment));
    // Last: until now the handlers installed above pass everything on.
    r.activationState = resident::Idle;
    platform::KeepResident(platform::ResidentParagraphs(), 0);
}

void RemoveResident(std::uint16_t) {
    std::uint16_t s = 0;
    if (!ResidentCopyFound(s)) PrintAndExit(NotResident.text);

    // All or nothing: a vector hooked again by a later program stops us
    // before anything is changed.
    for (const HookRow* row = HookTable; row->vector != 0; ++row) {
        platform::FarPtr now = ReadVector(row->vector);
        if (now.segment != s || now.offset != platform::EntryOffset(row->handler)) PrintAndExit(CannotRemove.text);
    }

    // The resident copy is the same program: its slots lie at our offsets.
    auto& r = Self().resident;
    for (const HookRow* row = HookTable; row->vector != 0; ++row) {
        std::uint16_t slot = platform::BlockOffset(&r.previousHandler[core::HookSlot(row->handler)]);
        platform::FarPtr previous = ReadFarPtr(s, slot);
        platform::DisableInterrupts();
        WriteVector(row->vector, previous);
        platform::EnableInterrupts();
    }

    platform::FreeMemory(platform::PeekWord(s, platform::BlockOffset(&Self().startup.historySegment)));
    PrintAndExit(Removed.text);
}

}  // namespace startup
