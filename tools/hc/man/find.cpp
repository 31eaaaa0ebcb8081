// Where the pages are: man's search path, the folders of the sections asked
// and of the language, and which file stands for each page.
#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "hc/man/man.h"
#include "hc/man/process.h"

namespace hc::man {

namespace {

// Sub-sections of Perl's modules, thousands of pages beside the C library's
// (3pm, 3perl): only when asked for by name, never as part of 3.
constexpr std::string_view PerlSuffixes[] = {"pm", "perl"};

// Suffixes of compressed pages, which man reads as they are.
constexpr std::string_view Compressions[] = {".gz", ".bz2", ".xz", ".lzma", ".Z", ".zst"};

// "printf.3.gz" as "printf" and "3"; nullopt for a file that is no page.
std::optional<std::pair<std::string, std::string>> NameAndSection(std::string file) {
    for (std::string_view suffix : Compressions)
        if (file.size() > suffix.size() && file.ends_with(suffix)) {
            file.resize(file.size() - suffix.size());
            break;
        }
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == file.size()) return std::nullopt;
    return std::pair(file.substr(0, dot), file.substr(dot + 1));
}

// The folders of a language, most particular first: pt_BR.UTF-8, pt_BR, pt.
std::vector<std::string> LanguageFolders(const std::string& language) {
    std::vector<std::string> folders;
    if (language.empty()) return folders;
    folders.push_back(language);
    for (char stop : {'.', '_', '@'}) {
        const std::size_t at = folders.back().find(stop);
        if (at != std::string::npos && at > 0) folders.push_back(folders.back().substr(0, at));
    }
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

struct Key {
    std::string name, section;
    auto operator<=>(const Key&) const = default;
};

}  // namespace

bool InSection(const std::string& extension, const std::string& asked) {
    if (!extension.starts_with(asked)) return false;
    if (extension == asked) return true;
    const std::string_view rest = std::string_view(extension).substr(1);
    return std::none_of(std::begin(PerlSuffixes), std::end(PerlSuffixes),
                        [&](std::string_view perl) { return rest.starts_with(perl); });
}

std::optional<std::vector<std::string>> ParseSections(const std::string& list) {
    std::vector<std::string> sections;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        std::string item = list.substr(from, comma - from);
        if (item.empty() || !std::isalnum(static_cast<unsigned char>(item[0]))) return std::nullopt;
        for (char c : item)
            if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
        if (std::find(sections.begin(), sections.end(), item) == sections.end()) sections.push_back(item);
        if (comma == list.size()) break;
        from = comma + 1;
    }
    return sections;
}

std::vector<fs::path> SearchPath() {
    const Output out = RunProgram({"man", "-w"}, {});
    if (!out.started) throw std::runtime_error("cannot run man: " + out.error);
    if (out.status != 0) throw std::runtime_error("man -w failed: " + out.error);
    std::vector<fs::path> folders;
    std::string list = out.text;
    while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.pop_back();
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t colon = std::min(list.find(':', from), list.size());
        if (colon > from) folders.emplace_back(list.substr(from, colon - from));
        from = colon + 1;
    }
    return folders;
}

std::vector<PageFile> FindPages(const std::vector<fs::path>& searchPath, const std::vector<std::string>& sections,
                                const std::string& language) {
    // Translated folders of every element before the untranslated ones, so
    // that a translation anywhere on the path replaces the original.
    std::vector<fs::path> roots;
    for (const std::string& folder : LanguageFolders(language))
        for (const fs::path& element : searchPath) roots.push_back(element / folder);
    roots.insert(roots.end(), searchPath.begin(), searchPath.end());

    std::vector<PageFile> files;
    std::map<Key, std::size_t> chosen;
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (std::size_t asked = 0; asked < sections.size(); ++asked) {
            const std::string& section = sections[asked];
            const fs::path folder = root / ("man" + section.substr(0, 1));
            std::vector<fs::path> found;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) found.push_back(it->path());
            std::sort(found.begin(), found.end());
            for (const fs::path& path : found) {
                auto parsed = NameAndSection(path.filename().string());
                if (!parsed || !InSection(parsed->second, section)) continue;
                if (!fs::is_regular_file(path, ec)) continue;  // folders, broken links
                Key key{parsed->first, parsed->second};
                if (chosen.contains(key)) continue;
                chosen.emplace(key, files.size());
                files.push_back({path.string(), key.name, key.section, asked, path.string()});
            }
        }
    }

    // A link leads to the page chosen for its target's name: a translated
    // page when the language has one, though the link is the original's.
    for (PageFile& f : files) {
        std::error_code ec;
        if (!fs::is_symlink(f.path, ec)) continue;
        const fs::path target = fs::canonical(f.path, ec);
        if (ec) continue;
        f.page = target.string();
        auto parsed = NameAndSection(target.filename().string());
        if (!parsed) continue;
        f.own = parsed->first == f.name && parsed->second == f.section;
        if (auto it = chosen.find({parsed->first, parsed->second}); it != chosen.end()) {
            const PageFile& page = files[it->second];
            if (!fs::is_symlink(page.path, ec)) f.page = page.path;
        }
    }
    return files;
}

}  // namespace hc::man
