// The InfoFile's list of data files: read the old one, apply the changes,
// keep the current data file current.
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/cp866.h"

namespace hc {

namespace {

std::string Field(const writer::Bytes& b, std::size_t at, std::size_t size) {
    std::string s(b.begin() + at, b.begin() + at + size);
    return s.substr(0, s.find('\0'));
}

std::string Upper(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += static_cast<char>(helpdb::UpperCaseChar(c));
    return out;
}

// DOS names are the same in either case.
bool SamePath(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string ToCp866(const std::string& utf8, const char* what) {
    std::optional<std::string> s = cp866::FromUtf8(utf8);
    if (!s) throw std::invalid_argument(std::string(what) + " \"" + utf8 + "\" has a character outside code page 866");
    return *s;
}

}  // namespace

writer::Bytes UpdateInfoFile(const std::optional<writer::Bytes>& existing, const InfoEdit& edit) {
    std::vector<writer::DataFileEntry> files;
    std::string current;
    if (existing) {
        const writer::Bytes& b = *existing;
        if (b.size() < helpdb::InfoHeaderSize || b[0] != helpdb::InfoMagic[0] || b[1] != helpdb::InfoMagic[1] ||
            b[2] != helpdb::InfoMagic[2])
            throw std::invalid_argument("the file is not an InfoFile; remove it to write a new one");
        unsigned count = b[4];
        if (b.size() < helpdb::RecordsOffset + std::size_t(helpdb::RecordSize) * count)
            throw std::invalid_argument("the InfoFile ends before its " + std::to_string(count) + " records");
        for (unsigned i = 0; i < count; ++i) {
            std::size_t at = helpdb::RecordsOffset + std::size_t(helpdb::RecordSize) * i;
            files.push_back({Field(b, at, helpdb::RecordPathSize),
                             Field(b, at + helpdb::RecordTitleOffset, helpdb::RecordTitleSize)});
        }
        if (b[3] < count) current = files[b[3]].path;
    }

    for (const std::string& utf8 : edit.remove) {
        std::string path = ToCp866(utf8, "the path");
        auto before = files.size();
        std::erase_if(files, [&](const writer::DataFileEntry& e) { return SamePath(e.path, path); });
        if (files.size() == before) throw std::invalid_argument("the InfoFile names no data file " + utf8);
    }
    for (const auto& [pathUtf8, titleUtf8] : edit.add) {
        writer::DataFileEntry entry{ToCp866(pathUtf8, "the path"), ToCp866(titleUtf8, "the title")};
        if (entry.path.empty()) throw std::invalid_argument("an empty data file path");
        if (entry.path.size() >= helpdb::RecordPathSize)
            throw std::invalid_argument("the path " + pathUtf8 + " is longer than 49 characters");
        if (entry.title.size() >= helpdb::RecordTitleSize)
            throw std::invalid_argument("the title of " + pathUtf8 + " is longer than 77 characters");
        bool replaced = false;
        for (auto& e : files)
            if (SamePath(e.path, entry.path)) {
                e = entry;
                replaced = true;
            }
        if (!replaced) files.push_back(entry);
    }
    if (files.empty()) throw std::invalid_argument("an InfoFile names at least one data file");
    if (files.size() > helpdb::MaxDataFiles) throw std::invalid_argument("an InfoFile names at most 255 data files");

    if (edit.current) current = ToCp866(*edit.current, "the path");
    std::uint8_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!current.empty() && SamePath(files[i].path, current)) {
            index = static_cast<std::uint8_t>(i);
            found = true;
        }
    if (edit.current && !found) throw std::invalid_argument("the InfoFile names no data file " + *edit.current);
    return writer::BuildInfoFile(index, files);
}

}  // namespace hc
