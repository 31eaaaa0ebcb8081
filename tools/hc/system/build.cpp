// The system's manuals as one data file: the man import over every
// section, with the rendered pages kept between runs, and the Texinfo
// manuals added after the pages, which link to the nodes they share a name
// with.
#include <algorithm>
#include <cstdlib>
#include <future>
#include <set>
#include <stdexcept>

#include "writer/cp866.h"
#include "writer/writer.h"

#include "hc/system/system.h"
#include "hc/texinfo/texinfo.h"

namespace hc::system {

namespace {

// Build starts reading the Texinfo manuals on a second thread and hands man::Import callbacks that
// reach the render cache and the library of manuals. That library exists only once manualsRead has
// run; the render callback sees to it, so the callbacks that link to nodes need rendering to come
// first. The cache is written back only after an import that did not fail. The functions around it
// turn folder names into sections and locales into languages, and name and fill the list of source
// folders.
constexpr std::string_view ManualLabel = "Manual: ";
constexpr std::string_view ManualsLabel = "Texinfo manuals: ";

// "man1" ... "man8", "mann": the section's first character after "man".
std::optional<std::string> SectionOfFolder(const std::string& name) {
    // A fourth character is needed: "man" alone gives nothing, "man3" and "man3p" both give "3",
    // and "man-old" gives nothing because '-' is neither letter nor digit.
    if (name.size() < 4 || !name.starts_with("man")) return std::nullopt;
    // isalnum is undefined for negative values other than EOF, which a signed char holds for bytes
    // from 0x80 up.
    const unsigned char c = static_cast<unsigned char>(name[3]);
    if (!std::isalnum(c)) return std::nullopt;
    return std::string(1, static_cast<char>(c));
}

// The folders a man page or manual of the data file came from: those whose
// time changes when a package adds or removes one.
std::vector<fs::path> SourceFolders(const std::vector<fs::path>& manPath, const std::string& language,
                                    const std::vector<fs::path>& infoPath) {
    std::vector<fs::path> folders;
    auto sections = [&](const fs::path& root) {
        // With an error code, a root that does not exist yields no entries instead of an
        // exception.
        std::error_code ec;
        std::vector<fs::path> here;
        for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
            if (std::error_code dirEc; e.is_directory(dirEc) && SectionOfFolder(e.path().filename().string()))
                here.push_back(e.path());
        // Directory order is unspecified. Sorting inside a root makes the list repeatable, while
        // the roots themselves stay in search order.
        std::sort(here.begin(), here.end());
        folders.insert(folders.end(), here.begin(), here.end());
    };
    for (const fs::path& root : manPath) {
        sections(root);
        // For "de_DE" both root/de_DE and root/de are looked through; "de" has no underscore, so
        // root/de alone is.
        if (language.empty()) continue;
        sections(root / language);
        if (const std::size_t underscore = language.find('_'); underscore != std::string::npos)
            sections(root / language.substr(0, underscore));
    }
    for (const fs::path& folder : infoPath)
        if (std::error_code ec; fs::is_directory(folder, ec)) folders.push_back(folder);
    return folders;
}

}  // namespace

std::vector<std::string> Sections(const std::vector<fs::path>& manPath) {
    // The set merges a section found under several roots and returns them in character order, "1"
    // before "3" before "n".
    std::set<std::string> found;
    for (const fs::path& root : manPath) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
            if (std::error_code dirEc; e.is_directory(dirEc))
                if (std::optional<std::string> s = SectionOfFolder(e.path().filename().string())) found.insert(*s);
    }
    return {found.begin(), found.end()};
}

std::string Language(const std::optional<std::string>& locale) {
    std::string name;
    if (locale) {
        name = *locale;
    } else {
        // The first variable that is set and not empty decides. A locale passed in, even an empty
        // one, keeps the environment out.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(variable); value && *value) {
                name = value;
                break;
            }
    }
    // "de_DE.UTF-8" and "de_DE@euro" both become "de_DE"; with neither mark the position is npos
    // and the whole name stays. Cutting comes before the test below so that "C.UTF-8" counts as
    // "C".
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

Built Build(const Options& options) {
    Built built;
    // Refers into the result. For that reason only the data of the import is moved in later:
    // assigning the whole Compiled would wipe out the messages gathered before it.
    std::vector<Diagnostic>& diagnostics = built.compiled.diagnostics;
    const std::vector<fs::path> manPath = options.manPath ? *options.manPath : man::SearchPath();
    const std::vector<fs::path> infoPath = options.infoPath ? *options.infoPath : texinfo::SearchPath();

    // No manual at all is no failure here: the man pages are still the system's.
    texinfo::Options manualOptions;
    manualOptions.searchPath = infoPath;
    // Read while the man pages are found and taken from the cache; needed
    // only when they are laid out.
    std::vector<Diagnostic> read;
    // The thread uses manualOptions and read by reference, so both are declared before the future,
    // whose destructor waits for the thread even on the early return below. Nothing else may touch
    // read until get() has returned.
    std::future<std::vector<texinfo::Manual>> reading =
        std::async(std::launch::async, [&] { return texinfo::ReadManuals(manualOptions, read); });
    std::optional<texinfo::Library> library;
    // Only the first call does the work; get() may be called on a future just once.
    auto manualsRead = [&] {
        if (library) return;
        std::vector<texinfo::Manual> manuals = reading.get();
        for (Diagnostic& d : read) {
            // Whatever was wrong in a manual is reported as a warning, so it does not stand as an
            // error of the whole build.
            d.kind = Diagnostic::Kind::Warning;
            diagnostics.push_back(std::move(d));
        }
        built.manuals = manuals.size();
        library.emplace(std::move(manuals));
        built.nodes = library->Nodes();
        // The names the pages will link to are the qualified ones, which no
        // page can take: claimed against nothing, they are already what they
        // will be.
        library->ClaimNames(writer::NameTree{});
    };

    RenderCache cache(options.cache, options.language);
    man::Options man;
    man.sections = Sections(manPath);
    man.language = options.language;
    man.searchPath = manPath;
    man.progress = options.progress;
    man.jobs = options.jobs;
    man.render = [&](const std::vector<fs::path>& pages, unsigned jobs, std::chrono::milliseconds limit,
                     const man::Progress& progress) {
        std::vector<man::Rendered> rendered = cache.Render(pages, jobs, limit, progress);
        manualsRead();
        return rendered;
    };
    // Page names come in code page 866 and the library is asked in UTF-8. Two names of a page can
    // lead to the same node; the search keeps its first place, so it gets one line.
    man.underHeading = [&library](const std::vector<std::string>& names) {
        std::vector<std::string> nodes;
        for (const std::string& name : names)
            for (const std::string& node : library->NodesNamed(cp866::ToUtf8(name)))
                if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
        std::vector<std::string> lines;
        for (const std::string& node : nodes) lines.push_back(std::string(ManualLabel) + man::LinkTo(node));
        return lines;
    };
    man.infoNode = [&library](const std::string& manual, const std::string& node) {
        return library->LinkToNode(manual, node);
    };
    // The page number in these three callbacks is the index in the list last given to
    // cache.Render.
    man.text = [&cache](std::size_t page) { return cache.Text(page); };
    man.laidOut = [&cache](std::size_t page) { return cache.LaidOut(page); };
    man.keepLayout = [&cache](std::size_t page, man::LaidOut&& laid, bool anew) {
        cache.KeepLayout(page, std::move(laid), anew);
    };
    std::vector<char32_t> missing;
    man.more = [&](writer::DataFileBuilder& builder) {
        std::vector<std::string> lines;
        manualsRead();
        if (library->Nodes() == 0) return lines;
        // Claimed a second time, now against the names the builder already holds, and before Write
        // adds the nodes to it.
        library->ClaimNames(builder.Names());
        library->Write(builder, missing);
        lines.emplace_back();
        lines.push_back(std::string(ManualsLabel) + man::LinkTo(*cp866::FromUtf8("(dir)Top")));
        return lines;
    };
    // Tested before the import, so that nothing is rendered and the cache file is left alone.
    if (man.sections.empty()) {
        diagnostics.push_back({Diagnostic::Kind::Error, "velkar-hc", 0, 0, "no man page folder in man's search path"});
        return built;
    }
    Compiled imported = man::Import(man);
    // Does nothing if a callback has already run it; otherwise it still brings in the manuals'
    // messages and counts.
    manualsRead();
    diagnostics.insert(diagnostics.end(), imported.diagnostics.begin(), imported.diagnostics.end());
    built.compiled.data = std::move(imported.data);
    built.kept = cache.kept;
    built.rendered = cache.rendered;
    built.laidOut = cache.laidOut;
    if (!missing.empty())
        diagnostics.push_back({Diagnostic::Kind::Warning, "velkar-hc", 0, 0,
                               std::to_string(missing.size()) +
                                   " characters of the manuals that code page 866 lacks are shown as '?'"});
    // After a failure the cache file stays as it was and the list of folders stays empty.
    if (built.compiled.Failed()) return built;
    try {
        // A cache that cannot be written costs the next run time but leaves this data file whole,
        // hence a warning.
        cache.Save();
    } catch (const std::system_error& e) {
        diagnostics.push_back({Diagnostic::Kind::Warning, options.cache.string(), 0, 0,
                               std::string("the rendered pages are not kept: ") + e.what()});
    }
    built.folders = SourceFolders(manPath, options.language, infoPath);
    return built;
}

// "/srv/help/system.dat" gives "/srv/help/.system.dat.folders", a hidden file in the same folder.
fs::path FoldersFile(const fs::path& dataFile) {
    return dataFile.parent_path() / ("." + dataFile.filename().string() + ".folders");
}

// The refresh text takes the first line and the folders follow one to a line, so position alone
// tells them apart.
std::string FoldersText(const std::string& refresh, const std::vector<fs::path>& folders) {
    std::string text = refresh + "\n";
    for (const fs::path& folder : folders) text += folder.string() + "\n";
    return text;
}

}  // namespace hc::system
