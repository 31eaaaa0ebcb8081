// A user's InfoFile brought up to date with a newly installed one, by a
// three-way merge of the lists: what the installed file changed since the
// user's copy was last brought up to date is applied, and what the user
// changed is kept.
#include <algorithm>

#include "writer/writer.h"

namespace writer {

namespace {

const DataFileEntry* Find(const std::vector<DataFileEntry>& files, std::string_view path) {
    auto it = std::find_if(files.begin(), files.end(), [&](const DataFileEntry& e) { return SameDosPath(e.path, path); });
    return it == files.end() ? nullptr : &*it;
}

// The path of the current data file (empty when the index is past the list).
std::string CurrentPath(const InfoFileContents& c) { return c.current < c.files.size() ? c.files[c.current].path : ""; }

}  // namespace

InfoFileContents MergeInfoFiles(const std::optional<InfoFileContents>& base, const InfoFileContents& mine,
                                const InfoFileContents& installed) {
    auto inBase = [&](std::string_view path) { return base ? Find(base->files, path) : nullptr; };
    InfoFileContents merged;
    for (const DataFileEntry& entry : mine.files) {
        const DataFileEntry* now = Find(installed.files, entry.path);
        const DataFileEntry* before = inBase(entry.path);
        if (!now) {
            if (!before) merged.files.push_back(entry);  // the user's own; else dropped by the installed file
            continue;
        }
        // A title the installed file changed wins over one the user gave.
        const bool retitled = !before || before->title != now->title;
        merged.files.push_back({entry.path, retitled ? now->title : entry.title});
    }
    for (const DataFileEntry& entry : installed.files)
        if (!Find(mine.files, entry.path) && !inBase(entry.path)) merged.files.push_back(entry);
    if (merged.files.empty()) return installed;

    for (const std::string& path : {CurrentPath(mine), CurrentPath(installed)}) {
        if (path.empty()) continue;
        auto it = std::find_if(merged.files.begin(), merged.files.end(),
                               [&](const DataFileEntry& e) { return SameDosPath(e.path, path); });
        if (it != merged.files.end()) {
            merged.current = static_cast<std::uint8_t>(it - merged.files.begin());
            return merged;
        }
    }
    merged.current = 0;
    return merged;
}

}  // namespace writer
