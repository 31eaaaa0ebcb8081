// The InfoFile: header, a blank ScreenSaveArea, one record per data file;
// written and read back.
#include <stdexcept>
#include <string>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

// Stores only the text's own bytes: the zero that ends the field and the padding after it come
// from the caller, who must pass a buffer already zeroed there and large enough.
void PutField(Bytes& out, std::size_t at, const std::string& text, std::size_t size, const char* what) {
    // A text that fills the field exactly is refused too, since its ending zero needs a byte: a
    // field of 10 takes at most 9 characters.
    if (text.size() >= size)
        throw std::invalid_argument(std::string(what) + " is longer than " + std::to_string(size - 1) + " characters");
    // GetField stops at the first zero, so a text with one inside would read back shortened.
    if (text.find('\0') != std::string::npos) throw std::invalid_argument(std::string(what) + " holds a 00h byte");
    for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

// Bytes after a field's zero byte carry no meaning.
std::string GetField(std::span<const std::uint8_t> in, std::size_t at, std::size_t size) {
    std::string s(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + size));
    // With no zero in the field, find gives npos and substr keeps all `size` bytes, so a full
    // field is still read.
    return s.substr(0, s.find('\0'));
}

}  // namespace

// The header is written as given, a current index past the count included:
// whether it is valid is the reader's to judge.
Bytes BuildInfoFile(std::uint8_t current, const std::vector<DataFileEntry>& files) {
    // The count goes into the single byte out[4], where 256 would wrap to 0.
    if (files.size() > helpdb::MaxDataFiles) throw std::invalid_argument("an InfoFile names at most 255 data files");
    Bytes out(helpdb::RecordsOffset + helpdb::RecordSize * files.size(), 0);
    for (int i = 0; i < 3; ++i) out[i] = helpdb::InfoMagic[i];
    out[3] = current;
    out[4] = static_cast<std::uint8_t>(files.size());
    for (std::size_t i = 0; i < helpdb::ScreenSaveSize; ++i) out[helpdb::ScreenSaveOffset + i] = 0x20;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::size_t record = helpdb::RecordsOffset + helpdb::RecordSize * i;
        PutField(out, record, files[i].path, helpdb::RecordPathSize, "a data file's path");
        PutField(out, record + helpdb::RecordTitleOffset, files[i].title, helpdb::RecordTitleSize, "a data file's title");
    }
    return out;
}

InfoFileContents ReadInfoFile(std::span<const std::uint8_t> in) {
    // The size is tested first, so that a short or empty input is refused before its bytes are
    // read.
    if (in.size() < helpdb::InfoHeaderSize || in[0] != helpdb::InfoMagic[0] || in[1] != helpdb::InfoMagic[1] ||
        in[2] != helpdb::InfoMagic[2])
        throw std::invalid_argument("the file is not an InfoFile");
    InfoFileContents contents;
    contents.current = in[3];
    const unsigned count = in[4];
    // GetField checks no bounds, so this must come before the loop. Bytes past the last record are
    // ignored.
    if (in.size() < helpdb::RecordsOffset + std::size_t(helpdb::RecordSize) * count)
        throw std::invalid_argument("the InfoFile ends before its " + std::to_string(count) + " records");
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t record = helpdb::RecordsOffset + std::size_t(helpdb::RecordSize) * i;
        contents.files.push_back({GetField(in, record, helpdb::RecordPathSize),
                                  GetField(in, record + helpdb::RecordTitleOffset, helpdb::RecordTitleSize)});
    }
    return contents;
}

// Paths are compared as text, byte by byte: a relative and a full path to one file count as
// different.
bool SameDosPath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (helpdb::UpperCaseChar(static_cast<std::uint8_t>(a[i])) != helpdb::UpperCaseChar(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

}  // namespace writer
