// The InfoFile's list of data files: read the old one, apply the changes,
// keep the current data file current; and the list as text.
#include <algorithm>
#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/cp866.h"

namespace hc {

std::string ToCp866(const std::string& utf8, const char* what) {
    std::size_t bad = 0;
    std::optional<std::string> s = cp866::FromUtf8(utf8, &bad);
    if (s) return *s;
    if (std::size_t at = bad; !cp866::DecodeUtf8(utf8, at))
        throw std::invalid_argument(std::string(what) + " is not valid UTF-8 at byte " + std::to_string(bad + 1));
    throw std::invalid_argument(std::string(what) + " \"" + utf8 + "\" has a character outside code page 866");
}

std::string ListInfoFile(const writer::Bytes& infoFile) {
    const writer::InfoFileContents info = writer::ReadInfoFile(infoFile);
    std::size_t pathWidth = 0;
    for (const auto& f : info.files) pathWidth = std::max(pathWidth, f.path.size());
    const std::size_t indexWidth = std::to_string(info.files.empty() ? 0 : info.files.size() - 1).size();
    std::string out;
    for (std::size_t i = 0; i < info.files.size(); ++i) {
        const writer::DataFileEntry& f = info.files[i];
        const std::string index = std::to_string(i);
        out += i == info.current ? "* " : "  ";
        out += std::string(indexWidth - index.size(), ' ') + index + "  ";
        out += cp866::ToUtf8(f.path);
        if (!f.title.empty()) out += std::string(pathWidth - f.path.size() + 2, ' ') + cp866::ToUtf8(f.title);
        out += "\n";
    }
    if (info.current >= info.files.size())
        out += "No data file is current: the header names record " + std::to_string(info.current) + ".\n";
    return out;
}

writer::Bytes UpdateInfoFile(const std::optional<writer::Bytes>& existing, const InfoEdit& edit) {
    std::vector<writer::DataFileEntry> files;
    std::string current;
    if (existing) {
        writer::InfoFileContents old;
        try {
            old = writer::ReadInfoFile(*existing);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(e.what()) + "; remove it to write a new one");
        }
        files = std::move(old.files);
        if (old.current < files.size()) current = files[old.current].path;
    }

    for (const std::string& utf8 : edit.remove) {
        std::string path = ToCp866(utf8, "the path");
        auto before = files.size();
        std::erase_if(files, [&](const writer::DataFileEntry& e) { return writer::SameDosPath(e.path, path); });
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
            if (writer::SameDosPath(e.path, entry.path)) {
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
        if (!current.empty() && writer::SameDosPath(files[i].path, current)) {
            index = static_cast<std::uint8_t>(i);
            found = true;
        }
    if (edit.current && !found) throw std::invalid_argument("the InfoFile names no data file " + *edit.current);
    return writer::BuildInfoFile(index, files);
}

}  // namespace hc
