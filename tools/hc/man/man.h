// Man pages as help: the pages of the sections asked for that man's search
// path holds, rendered by the system's formatter (man, 77 columns, UTF-8)
// and turned into one data file. A page is one section (or several parts,
// when it is longer than the viewer holds), named after the page and every
// name its NAME line gives; references to pages the file holds are links;
// the default section is an index of the pages by section and first letter.
//
// Names that pages share: the section asked with the lower number wins the
// bare name (write(2) over write(3)); within a section the page of that file
// name wins over a page that only mentions it in its NAME line. Every page
// also answers NAME(SECTION), as references are written: WRITE(2); a page of
// a sub-section answers it with the sub-section's number too, as man finds
// it (EVP_CIPHER-AES(7) for a page of 7ssl), unless a page of that number
// has the name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hc/hc.h"

namespace hc::man {

namespace fs = std::filesystem;

constexpr std::size_t MaxName = 64;  // what the viewer takes of a name to look up
constexpr unsigned RowCells = 77;    // the viewer's text area

// --- Finding the pages (find.cpp) ---------------------------------------

// "2,3" as its sections, in the order given; nullopt for a list that is not
// one (an empty item, a section that does not start with a digit or letter).
std::optional<std::vector<std::string>> ParseSections(const std::string& list);

// Whether pages of the section `extension` ("3", "3type", "3pm") belong to
// the section asked: its own and its sub-sections', but for Perl's modules
// (3pm, 3perl), which belong only to themselves.
bool InSection(const std::string& extension, const std::string& asked);

// The folders man searches ($MANPATH, else its configuration), as `man -w`
// prints them. Throws std::runtime_error when man cannot be run.
std::vector<fs::path> SearchPath();

// A file of a man page folder: a page, or a link to one. Its paths are held
// as strings: a path object keeps each of its parts apart besides, several
// times the room, and a whole system has tens of thousands of files.
struct PageFile {
    std::string path;      // as found
    std::string name;      // "printf", of "printf.3.gz"
    std::string section;   // its extension: "3", "3type"
    std::size_t asked = 0; // the section asked that it belongs to
    std::string page;      // the file to render: the page a link leads to, or path
    bool own = true;       // the page's own name, not that of a link to it
};

// The files of the sections asked in the folders of `searchPath`. With a
// language, its folders (`ru` and, for `pt_BR`, also `pt`) come first, and a
// page they hold replaces the untranslated one of the same name and section;
// pages without a translation stay. Earlier folders win otherwise, as in
// man. A link leads to the page chosen for its target's name.
std::vector<PageFile> FindPages(const std::vector<fs::path>& searchPath, const std::vector<std::string>& sections,
                                const std::string& language);

// --- Running the formatter (render.cpp) ---------------------------------

// What names a rendered page, with what tells its text from others': all
// the import reads of a page before it is laid out.
struct PageHead {
    std::size_t size = 0, hash = 0;  // of the text
    bool empty = false;              // the page has no lines
    std::string title, titleSection;  // as ReadPage gives them
    std::vector<std::string> names;
};

struct Rendered {
    std::string text;     // UTF-8 with the formatter's overstrikes (bold, underline)
    std::string failure;  // empty when the page was rendered
    // Given by a renderer of the caller's in place of the text, which
    // Options::text then gives when the page is laid out.
    std::optional<PageHead> head;
};

// Progress as pages are done: pages done, of how many.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Each page rendered by `man` at 77 columns, `jobs` at a time, `progress`
// told a few times a second. A page whose formatter runs past `limit` is
// stopped, with every program it started, and fails. Throws
// std::runtime_error when man cannot be started at all.
// `keep`, when given, is called with each page's text as it is rendered,
// one call at a time, and may take the text away (the page is then returned
// without it), so that the rendered pages need not all be held together.
using Keep = std::function<void(std::size_t page, std::string& text)>;
std::vector<Rendered> RenderPages(const std::vector<fs::path>& pages, unsigned jobs, std::chrono::milliseconds limit,
                                  const Progress& progress, const Keep& keep = {});

// man's sandbox costs as much as the rendering itself, so a page the system
// installed is rendered without it: one that only root can have written or
// put where it is (the file and every folder above it root's and writable by
// root alone). All others keep it.
bool InstalledBySystem(const fs::path& page);

// work(0) ... work(count - 1), on as many threads as there are processors;
// the first exception of the lowest index is thrown once all are done.
void ForEach(std::size_t count, const std::function<void(std::size_t)>& work);

// Progress on a terminal: "man pages: 120 of 1243, 48 a second", on one
// line written over and over, ended when all are done.
Progress ShowProgress(std::ostream& terminal);

// --- Reading a rendered page (page.cpp) ---------------------------------

struct Cell {
    char32_t c = U' ';
    bool bold = false;
    bool underline = false;
};
using Line = std::vector<Cell>;

struct Page {
    std::vector<Line> lines;          // the heading line first, no blank lines around
    std::string title, titleSection;  // "printf" and "3" of the heading line "printf(3) ..."
    std::vector<std::string> names;   // of the NAME line, UTF-8
};

// Overstruck characters (c BS c bold, _ BS c underlined, as the colour
// codes of a formatter that uses them) as cells; tabs
// expanded; the NAME line's names before its dash, comma-separated.
Page ReadPage(std::string_view rendered);

// The lines of a rendered page one at a time, read as ReadPage reads them,
// the blank ones (empty) too: a large page is laid out without all its
// cells held at once.
class PageReader {
public:
    explicit PageReader(std::string_view rendered) : rest_(rendered) {}
    // The next line into `line`; false after the last.
    bool Next(Line& line);

private:
    std::string_view rest_;
};

// The same title and names, its lines read only as far as the part after
// NAME: for what names a page, at a fraction of the cost.
Page ReadPageHead(std::string_view rendered);

// A line that starts a part of the page: at the left edge (NAME, SYNOPSIS)
// or a bold line indented by three (a subsection).
bool IsHeading(const Line& line);

// --- Help text (text.cpp) -----------------------------------------------

// The section a name leads to (upper-cased code page 866, as the viewer
// looks it up), or none.
using Owner = std::function<std::optional<std::size_t>(const std::string& name)>;

// The name of the Info node that a page names as the info command takes it
// ("info '(coreutils) ls invocation'", "info grep"), in UTF-8 as the data
// file holds it ("(coreutils)ls invocation"): `manual` and `node` as
// written, `node` empty for the manual's Top; none when the file holds no
// such node.
using InfoNode = std::function<std::optional<std::string>(const std::string& manual, const std::string& node)>;

// Code page 866 help text of one character: itself, a viewer's mark as a
// hexadecimal escape, or the nearest characters code page 866 has (none
// when there is no stand-in).
std::optional<std::string> HelpChar(char32_t c);

// Help text of a link whose shown text, and so the name it leads to, is
// `name` (code page 866).
std::string LinkTo(const std::string& name);

// The warning for characters code page 866 lacks with no stand-in, by how
// often each was met: the MissingListed most frequent, and how many more.
constexpr std::size_t MissingListed = 16;
Diagnostic MissingCharacters(const std::map<char32_t, std::size_t>& missing);

// Cells [from, to) of a line.
struct Span {
    std::size_t from, to;
};

// What a line is: the section's heading (its first link mark, which the
// viewer shows as an accent), a heading within it (an accent), or text.
enum class LineKind { Heading, Accent, Body };

// One line as rows of help text without line ends, `links` (in order, none
// touching) as links: a line wider than the viewer's 77 cells goes on in
// the next rows, broken after a word and indented a little more; a link
// that a row end would cut is left as text.
void PutLine(const Line& line, LineKind kind, const std::vector<Span>& links, std::vector<std::string>& out,
             std::vector<char32_t>& missing);

// The lines of a rendered page, as ReadPage gives them, as help text without
// line ends: the heading line as the section's first link mark (which the
// viewer shows as an accent), headings, bold text and underlined text that
// does not touch bold as accents, references NAME(SECTION) and bold names of
// other pages that `owner` knows as links, and the Info nodes that `info`
// knows, named as the info command takes them, as links that show the node's
// name in place of what named it. A reference that a line end broke after a
// hyphen is joined first. Lines wider than the viewer's 77 cells go on in
// the next line. Characters without a stand-in are shown as '?' and counted
// in `missing`; references NAME(SECTION) to no page of the file go to
// `unresolved`, as written. Only a few lines' cells are held at a time.
std::vector<std::string> HelpLines(std::string_view rendered, std::size_t self, const Owner& owner,
                                   std::vector<char32_t>& missing, std::vector<std::string>* unresolved = nullptr,
                                   const InfoNode& info = {});

// --- Long texts in parts (split.cpp) ------------------------------------

struct Part {
    std::string name;  // "printf(3) part 2 of 3"; empty for a text that is one part
    std::string text;  // with line ends
};

// The heading and lines (help text without line ends) as sections of at
// most `limit` bytes each: one when they fit; else parts named "BASE part k
// of n", each with the heading and links to the parts before and after it
// at its top and end ("previous: BASE part 1 of 3", "next: ..."), cut
// before a heading or after a blank line where one lies in the part's
// second half.
std::vector<Part> SplitText(const std::string& heading, const std::vector<std::string>& lines, const std::string& base,
                            std::size_t limit);

// The parts as sections of `builder`, the first also under `names`; a name
// the builder already has is left to its section.
void AddParts(writer::DataFileBuilder& builder, const std::vector<std::string>& names, const std::vector<Part>& parts);

// --- Names (names.cpp) --------------------------------------------------

// A page's claim to a name. Lower ranks win; a name goes to one page.
struct Claim {
    std::string name;   // UTF-8, as written
    std::size_t page = 0;
    std::size_t asked = 0;  // index of its section in the sorted sections asked
    int kind = 0;           // 0 a file of that name, 1 the heading line, 2 the NAME line
    int exact = 0;          // 0 when the file's extension is the section asked; 2, 3 a sub-section's page by its number
};

class NameOwners {
public:
    // A name that code page 866 cannot hold, or longer than a section name's
    // 64 characters, is no name.
    void Add(Claim claim);
    // The page that won a name (code page 866, in any case).
    std::optional<std::size_t> Owner(const std::string& name) const;
    // The names each page won, upper-cased, in the order claimed.
    std::vector<std::vector<std::string>> ByPage(std::size_t pages) const;

private:
    std::vector<std::string> order_;               // upper-cased, as first claimed
    std::unordered_map<std::string, Claim> held_;  // by upper-cased name
};

// --- The index (index.cpp) ----------------------------------------------

struct IndexEntry {
    std::string shown;    // code page 866: the name the viewer finds the page by
    std::size_t asked = 0;
};

struct IndexSection {
    std::string name;  // empty for the default section
    std::string heading;             // help text, the first link mark
    std::vector<std::string> lines;  // help text without line ends
};

// The default section first, with a line of letters for each section asked,
// each a link to the section that lists that section's pages with that first
// letter ("3F"), which follow. A list whose name a page has (`taken`) is
// left out.
std::vector<IndexSection> BuildIndex(const std::vector<std::string>& sectionsAsked, std::vector<IndexEntry> entries,
                                     const std::string& language, const std::function<bool(const std::string&)>& taken);

// --- Pages laid out in an earlier run (kept.cpp) ------------------------

// Where a name that a page's layout looked up led, seen from that page.
enum class Leads : std::uint8_t { Nowhere, Itself, Elsewhere };

// A page's sections as laying it out made them, with everything they
// depended on besides its text: laid out again with the same names, the same
// lines under its heading and the same answers to its lookups, the page
// makes the same sections.
struct LaidOut {
    std::vector<std::string> names;  // that the page won (code page 866, upper-cased), its first part's
    std::string base;                // of its parts' names
    std::vector<std::string> under;  // the lines put under its heading
    bool withNodes = false;          // whether the Info nodes were looked up
    std::vector<std::pair<std::string, Leads>> owners;  // each name looked up, once, in order
    struct Node {
        std::string manual, node;
        std::optional<std::string> name;  // what the InfoNode lookup answered
        bool operator==(const Node&) const = default;
    };
    std::vector<Node> nodes;              // each Info node looked up, once, in order
    std::vector<char32_t> lacking;        // the characters without a stand-in, as often as met
    std::vector<std::string> unresolved;  // references NAME(SECTION) to no page, as written
    struct CodedPart {
        std::string name;  // empty for a page of one part
        writer::CodedText text;
    };
    std::vector<CodedPart> parts;
};

// A page's head as the import reads it from the text.
PageHead HeadOf(std::string_view rendered);

// The lookups a page's layout makes through `owner` and `info` (either may
// be empty), recorded as they are made, for one page on one thread.
class Lookups {
public:
    // Both outlive it.
    Lookups(const Owner& owner, const InfoNode& info, std::size_t self);
    Lookups(const Lookups&) = delete;
    Lookups& operator=(const Lookups&) = delete;
    const Owner& owner() const { return recordingOwner_; }
    const InfoNode& info() const { return recordingInfo_; }
    // Each lookup made, once, into `laid`.
    void Into(LaidOut& laid) const;

private:
    Owner recordingOwner_;
    InfoNode recordingInfo_;
    std::vector<std::pair<std::string, Leads>> owners_;
    std::vector<LaidOut::Node> nodes_;
};

// Whether a page laid out before makes, laid out now, the same sections:
// its names, base and lines under its heading are those given, and every
// lookup it made is answered as it was. Its text is the caller's to compare.
bool StillHolds(const LaidOut& kept, const std::vector<std::string>& names, const std::string& base,
                const std::vector<std::string>& under, std::size_t self, const Owner& owner, const InfoNode& info);

// The parts of the page `base` (what errors name it by), coded as the data
// file holds them.
std::vector<LaidOut::CodedPart> CodeParts(const std::vector<Part>& parts, const std::string& base);

// The parts as AddParts adds them: the first also under the page's names, a
// name the builder already has left to its section.
void AddLaidOut(writer::DataFileBuilder& builder, const LaidOut& laid);

// --- The whole import (import.cpp) --------------------------------------

// What one page's formatter may take: the longest real pages take a few
// seconds on a busy machine; a page that loops never ends.
constexpr std::chrono::milliseconds DefaultPageLimit{60'000};

// References NAME(SECTION) that lead to no page of the file, each once.
struct Report {
    struct Reference {
        std::string name;    // as written: "sway-output(5)"
        std::string reason;  // why no page answers it
        std::size_t times = 0;
    };
    std::vector<Reference> unresolved;  // in the order of their names
};

// The report as text: a line of counts for all and for each reason, then
// each reference, its reason and how often it is written, tab-separated.
std::string ReportText(const Report& report);

struct Options {
    std::vector<std::string> sections;  // as given
    std::string language;               // empty: untranslated pages only
    std::optional<std::vector<fs::path>> searchPath;  // none: man's own
    unsigned jobs = 0;                  // formatters at once; 0: two for each processor
    std::chrono::milliseconds pageLimit = DefaultPageLimit;
    Progress progress;                  // may be empty
    Report* report = nullptr;           // filled when given

    // For a data file that holds more than the pages (velkar-hc --system),
    // each may be empty: the renderer in place of RenderPages (one that
    // keeps what it rendered before); the lines to put under a page's
    // heading, by the names it won (code page 866, upper-cased); the nodes
    // the file will hold, for the pages that name one; and what to
    // add after the pages and their index, whose names the pages have taken
    // first, returning lines for the end of the contents. The second and
    // third are called on several threads at once.
    std::function<std::vector<Rendered>(const std::vector<fs::path>& pages, unsigned jobs,
                                        std::chrono::milliseconds limit, const Progress& progress)>
        render;
    std::function<std::vector<std::string>(const std::vector<std::string>& names)> underHeading;
    InfoNode infoNode;  // the nodes the pages may name; empty: none
    std::function<std::vector<std::string>(writer::DataFileBuilder& builder)> more;
    // The text of the `page`-th page given to `render`, when it gave the
    // page's head; called on several threads at once.
    std::function<std::string(std::size_t page)> text;

    // Pages laid out in an earlier run, each may be empty: `laidOut` gives
    // what was made of the `page`-th page given to `render` (its text as
    // then), called on several threads at once, each time for another page;
    // one that StillHolds is taken as it is. `keepLayout` is given each
    // page's layout, `anew` when it was laid out in this run.
    std::function<std::optional<LaidOut>(std::size_t page)> laidOut;
    std::function<void(std::size_t page, LaidOut&& laid, bool anew)> keepLayout;
};

// The data file, and warnings for the pages that could not be rendered (or
// ran past the limit) and the characters that had no stand-in. Relative
// folders of the search path are taken from the current folder, as man
// takes them. An error when no page was found or none could be rendered.
Compiled Import(const Options& options);

}  // namespace hc::man
