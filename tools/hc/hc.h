// The help compiler velkar-hc: help source (UTF-8 text, see
// doc/help-source.md) to a data file, a data file back to source, and the
// InfoFile's list of data files. Everything here is also what the command
// line runs, so tests call it directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "writer/writer.h"

namespace hc {

struct Diagnostic {
    enum class Kind { Error, Warning };
    Kind kind = Kind::Error;
    std::string file;
    unsigned line = 0;    // 1-based; 0 when the message is about the whole file
    unsigned column = 0;  // 1-based, in characters of the source line
    std::string message;

    // "file:line:column: error: message"
    std::string Format() const;
};

struct Compiled {
    writer::Bytes data;  // the data file; empty when there are errors
    std::vector<Diagnostic> diagnostics;

    bool Failed() const;
};

// Compiles help source; `file` names it in diagnostics.
Compiled Compile(std::string_view utf8, const std::string& file);
// The same for a source read line by line, which need not fit in memory.
Compiled Compile(std::istream& utf8, const std::string& file);

// The sections of a data file that the viewer can reach, by name ("" for
// the default section) in the order of its name tree. Only the names are
// kept (at most 64 characters each, as the viewer looks them up); a text is
// read from the file when asked for, so that sections sharing one text take
// no more memory than one. Throws std::runtime_error for a file that is not
// a well-formed data file; the file must outlive it.
class StoredSections {
public:
    explicit StoredSections(std::span<const std::uint8_t> dataFile);
    explicit StoredSections(writer::Bytes&&) = delete;  // a file gone before the sections are read
    std::size_t Size() const { return sections_.size(); }
    const std::string& Name(std::size_t i) const { return sections_[i].name; }
    // Valid until the next call.
    const std::string& Text(std::size_t i) const;

private:
    struct Section {
        std::string name;
        std::uint32_t descriptor;  // where its position and length word are
    };
    void Add(std::string name, std::uint32_t descriptor);

    std::span<const std::uint8_t> file_;
    std::vector<Section> sections_;
    std::vector<std::string> paths_;  // while reading: the names above the nodes to walk
    mutable std::string text_;        // the last text read, with where it is
    mutable bool cached_ = false;
    mutable std::uint32_t cachedPosition_ = 0;
    mutable std::uint16_t cachedWord_ = 0;
};

// The same with every text read, for files known to be small.
struct StoredSection {
    std::string name;
    std::string text;
};
std::vector<StoredSection> ReadSections(std::span<const std::uint8_t> dataFile);

// Source that compiles to the same sections as the data file, written piece
// by piece as it is made. Throws std::runtime_error, before anything is
// written, for a file that is not a well-formed data file.
using WriteText = std::function<void(std::string_view piece)>;
void Decompile(std::span<const std::uint8_t> dataFile, const WriteText& write);
std::string Decompile(std::span<const std::uint8_t> dataFile);

// Cells of the widest row the viewer draws for a text, counted as its page
// renderer counts them (marks take none, a hexadecimal escape takes one).
unsigned WidestRow(std::string_view text);

// A data file as web pages, each handed to `put` whole with its file name
// as it is made: a page for each section the viewer can reach (named by
// HtmlPageFile), index.html, which lists them, and the style sheet they
// share. Each page shows the section's whole text as the viewer shows it, in
// its window and colours, with `title` (code page 866; empty for none) in
// the frame; each link leads to the page of the section that the viewer's
// lookup of its text reaches. Throws std::runtime_error like StoredSections,
// before the first page.
using PutPage = std::function<void(const std::string& file, std::span<const std::uint8_t> bytes)>;
void HtmlPages(std::span<const std::uint8_t> dataFile, const std::string& title, const PutPage& put);
std::vector<std::pair<std::string, writer::Bytes>> HtmlPages(std::span<const std::uint8_t> dataFile,
                                                             const std::string& title);
// The page of a section ("" for the default section): a name of letters,
// digits and escapes of other bytes, safe on any file system.
std::string HtmlPageFile(std::string_view name);
// The file an export leaves in its folder, listing what it wrote there: the
// next export into the folder replaces those files and no others.
inline constexpr const char* HtmlListFile = ".velkar-html";
// The title for the pages of a data file: the one given (UTF-8), else the
// one an InfoFile lists for a data file of this name (in any folder), else
// none. Throws std::invalid_argument for a given title that code page 866
// cannot write or that is longer than 77 characters.
std::string HtmlTitle(const std::optional<std::string>& given, const std::optional<writer::Bytes>& infoFile,
                      const std::string& dataFileName);

// UTF-8 text in code page 866; `what` names it in the std::invalid_argument
// thrown for text that is not UTF-8 or has a character outside the code page.
std::string ToCp866(const std::string& utf8, const char* what);

// Changes to an InfoFile's list of data files. Paths and titles are UTF-8.
struct InfoEdit {
    std::vector<std::pair<std::string, std::string>> add;  // path, title
    std::vector<std::string> remove;
    std::optional<std::string> current;                     // a path in the list
};
// The new InfoFile from the old one (none when it does not exist yet). The
// current data file stays current while it is in the list. Throws
// std::invalid_argument with a message for the user.
writer::Bytes UpdateInfoFile(const std::optional<writer::Bytes>& existing, const InfoEdit& edit);
// Why a file is no data file the viewer can read, judged by its start: the
// default section's descriptor and the first node of the name tree must lie
// within the file (a help source, a text or an empty file does not). Empty
// when it can be one. Reads the file only if it is a regular one.
std::string DataFileProblem(const std::filesystem::path& file);
// Where the viewer, whose drive C: is the InfoFile's folder, looks for a
// record's data file (a path in UTF-8, as --add takes it): under its path,
// then under its name in that folder. A path on another drive has no first
// place here; the viewer's --drive maps it.
std::vector<std::filesystem::path> DataFilePlaces(const std::string& path, const std::filesystem::path& infoFolder);
// Throws std::invalid_argument unless each data file that the edit adds is
// one, found where the viewer looks, or is one of `writtenNow` (the files
// this run writes).
void CheckAddedDataFiles(const InfoEdit& edit, const std::filesystem::path& infoFile,
                         const std::vector<std::filesystem::path>& writtenNow);

// An InfoFile's records as UTF-8 text, a line each: "* " for the current one
// (two blanks for the others), its index from 0, its path and its title.
// Throws std::invalid_argument for a file that is not an InfoFile.
std::string ListInfoFile(const writer::Bytes& infoFile);

// The command line: returns the exit status (0 done, 1 failed, 2 bad usage).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hc
