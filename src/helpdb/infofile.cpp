// The InfoFile: its header, the current DataFileRecord and the data file it
// names, with the fallback to the program's own directory.
#include "core/workarea.h"
#include "helpdb/helpdb.h"

namespace helpdb {

namespace {

using core::Self;

constexpr std::uint8_t Backslash = 0x5C;

void CloseInfoFile() { platform::CloseFile(Self().helpdb.infoFileHandle); }

bool OpenReadOnly(platform::FarPtr path) {
    std::uint16_t handle = 0;
    if (!platform::OpenFile(path, platform::ReadOnly, handle)) return false;
    Self().helpdb.dataFileHandle = handle;
    return true;
}

// The record's base name behind ProgramDirectory, so that it names a file
// beside the program.
void PlaceFallbackName() {
    auto& db = Self().helpdb;
    const core::WorkView area;
    std::uint16_t start = 0;
    for (std::uint16_t i = 0; i < RecordPathSize && area.Byte(core::work::Record + i) != 0; ++i)
        if (area.Byte(core::work::Record + i) == Backslash) start = static_cast<std::uint16_t>(i + 1);
    std::uint16_t to = db.appendPosition;
    constexpr std::uint16_t Room = sizeof(db.programDirectory) - 1;
    for (std::uint16_t i = start; to < Room; ++i, ++to) {
        char c = static_cast<char>(area.Byte(core::work::Record + i));
        if (c == 0) break;
        db.programDirectory[to] = c;
    }
    db.programDirectory[to] = 0;
}

}  // namespace

bool OpenInfoFile() {
    auto& db = Self().helpdb;
    std::uint16_t handle = 0;
    if (!platform::OpenFile(core::BlockPtr(db.infoFilePath), platform::ReadWrite, handle)) return false;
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

bool OpenDataFile() {
    auto& db = Self().helpdb;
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
    if (OpenReadOnly(core::WorkPtr(core::work::Record))) return true;
    PlaceFallbackName();
    return OpenReadOnly(core::BlockPtr(db.programDirectory));
}

void CloseDataFile() { platform::CloseFile(Self().helpdb.dataFileHandle); }

void WriteInfoHeader() {
    auto& db = Self().helpdb;
    std::uint16_t written = 0;
    platform::SeekFile(db.infoFileHandle, 0);
    platform::WriteFile(db.infoFileHandle, core::BlockPtr(&db.infoHeader), InfoHeaderSize, written);
}

}  // namespace helpdb
