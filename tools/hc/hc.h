// The help compiler velkar-hc: help source (UTF-8 text, see
// doc/help-source.md) to a data file, a data file back to source, and the
// InfoFile's list of data files. Everything here is also what the command
// line runs, so tests call it directly.
#pragma once

#include <cstdint>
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

// Source that compiles to the same sections as the data file. Throws
// std::runtime_error for a file that is not a well-formed data file.
std::string Decompile(std::span<const std::uint8_t> dataFile);

// The section texts of a data file by name ("" for the default section), in
// the order of its name tree. Throws std::runtime_error like Decompile.
struct StoredSection {
    std::string name;
    std::string text;
};
std::vector<StoredSection> ReadSections(std::span<const std::uint8_t> dataFile);

// Cells of the widest row the viewer draws for a text, counted as its page
// renderer counts them (marks take none, a hexadecimal escape takes one).
unsigned WidestRow(std::string_view text);

// A data file as web pages, each file's name and bytes: a page for each
// section the viewer can reach (named by HtmlPageFile) and index.html, which
// lists them. Each page shows the section's whole text as the viewer shows
// it, in its window and colours, with `title` (code page 866; empty for
// none) in the frame; each link leads to the page of the section that the
// viewer's lookup of its text reaches. Throws std::runtime_error like
// ReadSections.
std::vector<std::pair<std::string, writer::Bytes>> HtmlPages(std::span<const std::uint8_t> dataFile,
                                                             const std::string& title);
// The page of a section ("" for the default section): a name of letters,
// digits and escapes of other bytes, safe on any file system.
std::string HtmlPageFile(std::string_view name);
// A name that HtmlPages gives a page, of whatever data file.
bool IsHtmlPageFile(std::string_view file);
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
// An InfoFile's records as UTF-8 text, a line each: "* " for the current one
// (two blanks for the others), its index from 0, its path and its title.
// Throws std::invalid_argument for a file that is not an InfoFile.
std::string ListInfoFile(const writer::Bytes& infoFile);

// The command line: returns the exit status (0 done, 1 failed, 2 bad usage).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hc
