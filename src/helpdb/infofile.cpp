// The InfoFile: its header, the current DataFileRecord and the data file it
// names, with the fallback to the program's own directory.
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "helpdb/state.h"

namespace helpdb {

void CloseInfoFile() { platform::CloseFile(Own().infoFileHandle); }

namespace {

constexpr std::uint8_t Backslash = 0x5C;
constexpr std::uint16_t TitlesOffset = RecordsOffset + RecordTitleOffset;  // 7D37h

// The record's base name behind ProgramDirectory, so that it names a file
// beside the program.
void PlaceFallbackName() {
    auto& db = Own();
    const core::WorkView area;
    // Ends just past the last backslash, or stays 0 when the path has none: in C:\H\A.DAT that
    // backslash is at index 4, so start is 5.
    std::uint16_t start = 0;
    for (std::uint16_t i = 0; i < RecordPathSize && area.Byte(core::work::Record + i) != 0; ++i)
        if (area.Byte(core::work::Record + i) == Backslash) start = static_cast<std::uint16_t>(i + 1);
    // appendPosition itself is not changed, so each fallback name overwrites the one before it.
    std::uint16_t to = db.appendPosition;
    // One byte is kept back for the closing zero; a longer name is cut short.
    constexpr std::uint16_t Room = sizeof(db.programDirectory) - 1;
    for (std::uint16_t i = start; to < Room; ++i, ++to) {
        char c = static_cast<char>(area.Byte(core::work::Record + i));
        if (c == 0) break;
        db.programDirectory[to] = c;
    }
    db.programDirectory[to] = 0;
}

bool OpenInfoFileFor(std::uint8_t access) {
    auto& db = Own();
    std::uint16_t handle = 0;
    if (!platform::OpenFile(core::BlockPtr(db.infoFilePath), access, handle)) return false;
    // Stored before the header is read, because CloseInfoFile takes the handle from the copy when
    // that read fails.
    db.infoFileHandle = handle;
    std::uint16_t got = 0;
    // A header cut short would leave bytes of an earlier one in the copy.
    if (!platform::ReadFile(handle, core::BlockPtr(&db.infoHeader), InfoHeaderSize, got) ||
        got != InfoHeaderSize) {
        CloseInfoFile();
        return false;
    }
    return true;
}

}  // namespace

bool OpenInfoFile() { return OpenInfoFileFor(platform::ReadWrite); }
bool OpenInfoFileToRead() { return OpenInfoFileFor(platform::ReadOnly); }

bool OpenDataFileNamed(platform::FarPtr path) {
    std::uint16_t handle = 0;
    if (!platform::OpenFile(path, platform::ReadOnly, handle)) return false;
    Own().dataFileHandle = handle;
    return true;
}

// Needs the InfoFile open and its header in the copy, since the header's current index picks the
// record.
bool OpenDataFile() {
    auto& db = Own();
    // Index 2 gives 7D05h + 2 x 80h = 7E05h.
    std::uint32_t record = RecordsOffset + static_cast<std::uint32_t>(RecordSize) * db.infoHeader.current;
    std::uint16_t got = 0;
    if (!platform::SeekFile(db.infoFileHandle, record) ||
        !platform::ReadFile(db.infoFileHandle, core::WorkPtr(core::work::Record), RecordSize, got) ||
        got != RecordSize) {
        CloseInfoFile();
        return false;
    }
    if (!platform::CloseFile(db.infoFileHandle)) return false;
    // A path without its zero byte would run on into the title.
    core::WorkView().SetByte(core::work::Record + RecordPathSize - 1, 0);
    // The recorded path is tried first. The record must still be in the WorkArea if that fails, as
    // PlaceFallbackName takes the base name from it.
    if (OpenDataFileNamed(core::WorkPtr(core::work::Record))) return true;
    PlaceFallbackName();
    return OpenDataFileNamed(core::BlockPtr(db.programDirectory));
}

void CloseDataFile() { platform::CloseFile(Own().dataFileHandle); }

std::uint16_t InfoFileHandle() { return Own().infoFileHandle; }
std::uint8_t DataFileCount() { return Own().infoHeader.count; }
std::uint8_t CurrentDataFile() { return Own().infoHeader.current; }
bool InfoHeaderUsable() { return IsUsable(Own().infoHeader); }
void SetCurrentDataFile(std::uint8_t index) { Own().infoHeader.current = index; }

// Moves the InfoFile's position: index 1 seeks to 7D37h + 80h = 7DB7h. A short read still returns
// true, so the caller has to look at got.
bool ReadDataFileTitle(unsigned index, platform::FarPtr to, std::uint16_t bytes, std::uint16_t& got) {
    const std::uint16_t handle = Own().infoFileHandle;
    return platform::SeekFile(handle, TitlesOffset + static_cast<std::uint32_t>(RecordSize) * index) &&
           platform::ReadFile(handle, to, bytes, got);
}

// The order matters: OpenInfoFile reads the header over the copy's, so the index is set after it,
// and OpenDataFile closes the InfoFile, so the header is written before it. The new choice stays
// in the header even when the data file then fails to open.
bool SwitchDataFile(std::uint8_t index) {
    if (!OpenInfoFile()) return false;
    SetCurrentDataFile(index);
    WriteInfoHeader();
    return OpenDataFile();
}

void WriteInfoHeader() {
    auto& db = Own();
    std::uint16_t written = 0;
    // Opening left the position at 5, where the header would otherwise land on the ScreenSaveArea.
    platform::SeekFile(db.infoFileHandle, 0);
    platform::WriteFile(db.infoFileHandle, core::BlockPtr(&db.infoHeader), InfoHeaderSize, written);
}

}  // namespace helpdb
