// velkar-hc --system on the command line: where the data file, its cache
// and its InfoFile are when the options do not say, and what it reports.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "hc/system/system.h"

namespace hc::system {

namespace {

// Decides where the data file, its page cache and its InfoFile go, then runs the build and queues
// the results. With an output given, its path settles the cache's default place; without one, the
// user's folders do, and the InfoFile path is filled in for the caller. The location checks come
// before the build, so a bad command line costs no rendering. Nothing reaches the file batch
// unless the build succeeds.
constexpr const char* DataFileName = "SYSTEM.HLP";
constexpr const char* Title = "Man pages and manuals of this system";

// The user's help folder, as the viewer finds it: $XDG_DATA_HOME/velkar,
// else ~/.local/share/velkar.
fs::path UserDataFolder() {
    // A relative or empty value is passed over and HOME is tried. An empty path means neither
    // helped, which Run tests.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "velkar";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/velkar";
    return {};
}

fs::path UserCacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "velkar";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache/velkar";
    return {};
}

std::string Megabytes(std::size_t bytes) {
    // Tenths of 2^20 bytes, rounded to the nearest: 1100000 bytes give 11524288 >> 20 = 10, shown
    // as "1.0 MB".
    const std::size_t tenths = (bytes * 10 + (1 << 19)) >> 20;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

int Run(const Command& command, writer::FileBatch& files, InfoEdit& edit, std::optional<std::string>& info,
        std::ostream& err) {
    fs::path output, cache;
    if (command.output) {
        output = *command.output;
        // "out/sys.hlp" keeps its pages in "out/.sys.hlp.pages", so data files in one folder don't
        // share a cache.
        cache = command.cache ? fs::path(*command.cache) : output.parent_path() / ("." + output.filename().string() + ".pages");
    } else {
        const fs::path folder = UserDataFolder();
        if (folder.empty()) {
            err << "velkar-hc: neither XDG_DATA_HOME nor HOME names the user's help folder; -o names the data file\n";
            return 2;
        }
        output = folder / DataFileName;
        std::error_code ec;
        fs::create_directories(folder, ec);  // a first run: the viewer has not made it yet
        cache = command.cache ? fs::path(*command.cache) : UserCacheFolder() / "SYSTEM.pages";
        if (!info) info = (folder / "VELKAR.INI").string();
    }
    if (info) {
        std::error_code ec;
        // The InfoFile entry holds only the bare file name, so both files must share a folder.
        if (fs::absolute(fs::path(*info), ec).parent_path() != fs::absolute(output, ec).parent_path()) {
            err << "velkar-hc: --system writes its data file beside the InfoFile that lists it\n";
            return 2;
        }
        edit.add.emplace_back(output.filename().string(), Title);
    }

    Options options;
    options.cache = cache;
    options.language = command.language ? *command.language : Language();
    // isatty looks at descriptor 2, so its answer counts only when `err` is std::cerr itself.
    if (&err == &std::cerr && isatty(STDERR_FILENO)) options.progress = man::ShowProgress(err);
    Built built = Build(options);
    for (const Diagnostic& d : built.compiled.diagnostics) err << d.Format() << "\n";
    if (built.compiled.Failed()) return 1;

    // Only options that were given are repeated; the defaults are worked out afresh on the next
    // run.
    std::string refresh = "velkar-hc --system";
    if (command.output) refresh += " -o " + output.string();
    if (command.info) refresh += " --info " + *command.info;
    if (command.cache) refresh += " --cache " + cache.string();
    const std::string record = FoldersText(command.hint.value_or(refresh), built.folders);
    files.Add(FoldersFile(output), writer::Bytes(record.begin(), record.end()));
    err << "velkar-hc: " << output.string() << ": " << built.kept + built.rendered << " man pages (" << built.rendered
        << " rendered, " << built.kept << " kept from the last run), " << built.manuals << " Texinfo manuals with "
        << built.nodes << " nodes, " << Megabytes(built.compiled.data.size()) << "\n";
    // Moved last, since the summary above still reads the data's size.
    files.Add(output, std::move(built.compiled.data));
    return 0;
}

}  // namespace hc::system
