// The InfoFile: header, a blank ScreenSaveArea, one record per data file.
#include <stdexcept>
#include <string>

#include "helpdb/format.h"
#include "writer/writer.h"

namespace writer {

namespace {

void PutField(Bytes& out, std::size_t at, const std::string& text, std::size_t size, const char* what) {
    if (text.size() >= size)
        throw std::invalid_argument(std::string(what) + " is longer than " + std::to_string(size - 1) + " characters");
    if (text.find('\0') != std::string::npos) throw std::invalid_argument(std::string(what) + " holds a 00h byte");
    for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

// The header is written as given, a current index past the count included:
// whether it is valid is the reader's to judge.
Bytes BuildInfoFile(std::uint8_t current, const std::vector<DataFileEntry>& files) {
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

}  // namespace writer
