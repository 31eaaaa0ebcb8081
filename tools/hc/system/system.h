// Every manual of the system as one data file (velkar-hc --system): all
// installed man pages, in the user's language where a translation is
// installed, and all Texinfo manuals, where a man page keeps the names it
// shares with a manual's node and links to that node. What the formatter
// rendered is kept per page, so that a second run renders only the pages
// that are new or changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hc/hc.h"
#include "hc/man/man.h"

namespace hc::system {

namespace fs = std::filesystem;

// --- Rendered pages kept between runs (cache.cpp) -----------------------

// A page's text as the formatter rendered it, by its path, size and time of
// change, what names it, and the sections laying it out made, with what they
// depended on;
// a file that is missing, of another version or damaged is an empty cache,
// never an error. The heads and layouts of another program, or of pages of
// another language, are dropped, the texts kept.
class RenderCache {
public:
    RenderCache(fs::path file, const std::string& language);

    // A renderer for man::Options: a page kept unchanged is taken as kept,
    // the others are rendered by man::RenderPages; each is given by its
    // head, its text by Text.
    std::vector<man::Rendered> Render(const std::vector<fs::path>& pages, unsigned jobs,
                                      std::chrono::milliseconds limit, const man::Progress& progress);
    // A page's text, of the last Render, on several threads at once.
    std::string Text(std::size_t page) const;

    // For man::Options, of the pages of the last Render: the layout kept
    // with a page's text, taken out (on several threads at once, each for
    // another page), and the one to keep.
    std::optional<man::LaidOut> LaidOut(std::size_t page);
    void KeepLayout(std::size_t page, man::LaidOut&& laid, bool anew);

    // The pages of the last Render, kept or rendered, written whole or not
    // at all: pages no longer installed are dropped. A file that already
    // holds them, every page and layout kept and none dropped, is left as
    // it is.
    void Save() const;

    std::size_t kept = 0, rendered = 0;  // of the last Render
    std::size_t laidOut = 0;             // of the pages of the last Render, laid out anew

    // One page kept.
    struct Entry {
        std::uintmax_t size = 0;
        std::int64_t changed = 0;  // nanoseconds
        std::uint64_t length = 0;  // of the text
        std::string packed;        // the text, compressed as the file keeps it
        std::optional<man::PageHead> head;
        std::optional<man::LaidOut> laid;
    };

private:
    fs::path file_;
    std::string stamp_;    // of the layouts: the program and the language
    bool changed_ = true;  // by the last Render, or a layout made anew
    std::unordered_map<std::string, Entry> entries_;  // by path
    std::vector<Entry*> byPage_;                      // of the last Render; null for a page not kept
};

// --- The whole system (build.cpp) ---------------------------------------

// The sections of the man page folders ("man1", "man3"... of each folder of
// the search path), in the order of their numbers.
std::vector<std::string> Sections(const std::vector<fs::path>& manPath);

// The language of the man pages for a locale name ("ru_RU.UTF-8": "ru_RU",
// which also takes "ru"); empty for C and POSIX. From LC_ALL, LC_MESSAGES
// or LANG when none is given.
std::string Language(const std::optional<std::string>& locale = std::nullopt);

struct Options {
    fs::path cache;                                 // the file of the rendered pages
    std::string language;                           // of the man pages; empty: untranslated
    std::optional<std::vector<fs::path>> manPath;   // none: man's own
    std::optional<std::vector<fs::path>> infoPath;  // none: the Info search path
    man::Progress progress;                         // may be empty
    unsigned jobs = 0;                              // 0: two formatters for each processor
};

struct Built {
    Compiled compiled;
    std::size_t kept = 0, rendered = 0;  // man pages taken from the cache, and rendered
    std::size_t laidOut = 0;             // man pages laid out anew, not as the last run made them
    std::size_t manuals = 0, nodes = 0;
    // The folders it was built from: it is older than the system's manuals
    // when one of them has changed since.
    std::vector<fs::path> folders;
};

Built Build(const Options& options);

// The record of the folders beside a data file built from them: the
// command that refreshes it on its first line, then a folder a line. The
// viewer compares their times with the data file's at start.
fs::path FoldersFile(const fs::path& dataFile);
std::string FoldersText(const std::string& refresh, const std::vector<fs::path>& folders);

// --- The command line's part (command.cpp) ------------------------------

struct Command {
    std::optional<std::string> output, info, cache, language, hint;  // as given
};

// Builds the data file, adding it and the record of its folders to `files`
// and, for the user's help (no -o) or an InfoFile given, the data file to
// `edit` of the InfoFile `info` (set when it was not given). Progress and
// a summary go to `err`. Returns the exit status: 0, 1 when it failed, 2
// for a bad command line.
int Run(const Command& command, writer::FileBatch& files, InfoEdit& edit, std::optional<std::string>& info,
        std::ostream& err);

}  // namespace hc::system
