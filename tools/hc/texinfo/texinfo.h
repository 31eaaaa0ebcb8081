// Texinfo manuals as help: the Info files installed on the machine (plain or
// compressed, whole or split) read node by node and turned into sections of
// one data file. Every node is a section named by its node name and by
// (MANUAL)NODE; its menu entries, cross references and its Next, Prev and
// Up are links; every index entry is a name that leads to its node.
//
// Names that nodes share: a name already in the data file (a man page's)
// stays its own; then every (MANUAL)NODE, then bare node names, anchors, the
// topics the manuals give the system's list of manuals ("ls" for coreutils)
// and index entries, in the order of the manuals.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hc/hc.h"
#include "writer/writer.h"

namespace hc::texinfo {

namespace fs = std::filesystem;

// --- Files (file.cpp) ---------------------------------------------------

// A file's bytes, expanded when its name ends in .gz, .xz or .bz2. Throws
// std::runtime_error naming the file when it cannot be read or expanded.
std::string ReadInfoFile(const fs::path& path);

// The folders Info files are looked for in: $INFOPATH (an empty item, as in
// a trailing colon, stands for the usual folders), else the usual folders.
std::vector<fs::path> SearchPath();

// The manual of an Info file name: "coreutils" of "coreutils.info.gz";
// nullopt for a part of a split manual ("find.info-1.gz") and for what is no
// manual ("dir").
std::optional<std::string> ManualName(const std::string& file);

// The first file of each manual asked (all, when none is) in the folders, an
// earlier folder winning; a name asked that no folder has is left out and
// named in `missing`.
std::vector<fs::path> FindManuals(const std::vector<fs::path>& searchPath, const std::vector<std::string>& names,
                                  std::vector<std::string>& missing);

// --- A manual (manual.cpp) ----------------------------------------------

struct Node {
    std::string name;             // UTF-8, as its header line gives it
    std::string next, prev, up;   // targets as written; empty for none
    std::string text;             // UTF-8, the lines after the header line
};

struct Manual {
    std::string name;  // "coreutils"
    std::vector<Node> nodes;
    // Anchors (the tag table's "Ref:" entries) and the node that holds each.
    std::vector<std::pair<std::string, std::size_t>> anchors;
    // The lines of its entries in the system's list of manuals, as the text
    // before its first node gives them ("* ls: (coreutils)ls invocation.").
    std::string dirEntries;
};

// The header line of a node, "File: f,  Node: n,  Next: x,  Prev: y,  Up: z",
// into `node`; false for a line that names no node.
bool ReadHeader(std::string_view line, Node& node);

// A manual from the bytes of its first file, `read` giving the bytes of its
// parts (named as its Indirect: table names them, in the first file's
// folder). Nodes are found by their separators in every part; an anchor
// goes to the node that holds its tag table offset, measured from the
// nearest node whose own offset the tag table gives, so that offsets that
// are off by the same amount as their node's still find it. Text in another
// coding than UTF-8 (Latin-1, as its Local Variables say) becomes UTF-8.
Manual ParseManual(const std::string& name, const std::string& firstFile,
                   const std::function<std::string(const std::string& part)>& read);

// The manual of an installed Info file, its parts read beside it.
Manual ReadManual(const fs::path& firstFile);

// --- A node's text (body.cpp) -------------------------------------------

// UTF-8 as characters (a bad sequence as U+FFFD), and back.
std::u32string Characters(std::string_view utf8);
std::string Utf8(std::u32string_view characters);

// Where a reference leads: a node of the same manual when `manual` is empty.
struct Target {
    std::string manual, node;  // UTF-8
};
// "(grep)Usage", "(grep)" (its Top), "Usage".
Target ParseTarget(std::string_view written);

struct Link {
    std::size_t line = 0, from = 0, to = 0;  // characters [from, to) of a line
    Target target;
};

struct IndexEntry {
    std::string entry;  // UTF-8, without the "<1>" that tells equal entries apart
    Target target;
};

struct Body {
    std::vector<std::u32string> lines;  // tabs expanded, no trailing blank lines
    std::vector<Link> links;            // in the order of the text
    std::vector<IndexEntry> entries;    // when the node is an index
};

// The entries a manual gives the system's list of manuals: the topic and
// the node it leads to.
std::vector<IndexEntry> DirEntries(std::string_view lines);

// A node's text: its menu entries and cross references (*Note, *note), each
// a link over the node name it shows; a reference that a line end breaks
// moves whole to the next line. The Info markers (\0\b[...\0\b]) and the
// quoting of names (DEL) are left out; a node marked as an index gives its
// menu's entries.
Body ParseBody(std::string_view utf8);

// --- Help sections (convert.cpp) ----------------------------------------

// The manuals of one data file, their names claimed beside those it has.
class Library {
public:
    explicit Library(std::vector<Manual> manuals);

    // Claims every name the manuals give that `taken` (the names already in
    // the data file) does not hold, in the order the header tells.
    void ClaimNames(const writer::NameTree& taken);

    // The nodes a name leads to, as "(MANUAL)NODE" in code page 866: its
    // node, anchor and index entries in every manual; for a man page of
    // that name to link to.
    std::vector<std::string> NodesNamed(const std::string& utf8) const;

    // What a link to the node (MANUAL)NODE shows, UTF-8: its qualified
    // name, when the manual has it and the viewer's lookup of that name
    // finds it; an empty `node` is the manual's Top.
    std::optional<std::string> LinkToNode(const std::string& manual, const std::string& node) const;

    // Every node as sections of `builder` (in parts when it is longer than a
    // section holds), and the list of manuals as the section (dir)Top.
    // Characters without a stand-in become '?' and are counted in `missing`.
    void Write(writer::DataFileBuilder& builder, std::vector<char32_t>& missing) const;

    // The list of manuals, help text with line ends: a link to each Top.
    std::string Contents() const;

    std::size_t Nodes() const { return nodeOf_.size(); }

private:
    struct Place {
        std::size_t manual = 0, node = 0;
    };
    std::optional<std::size_t> Resolve(std::size_t manual, const Target& target) const;
    std::string LinkText(std::size_t to, const std::string& shown) const;

    std::vector<Manual> manuals_;
    std::vector<std::size_t> first_;  // the global index of each manual's first node
    std::vector<Place> nodeOf_;       // by global index
    // Upper-cased UTF-8 node and anchor names of each manual, to global indexes.
    std::vector<std::unordered_map<std::string, std::size_t>> byName_;
    // Index entries and bare names, upper-cased UTF-8, to global indexes.
    std::unordered_map<std::string, std::vector<std::size_t>> named_;
    writer::NameTree names_;                       // what the viewer's lookup will find
    std::vector<std::vector<std::string>> won_;    // the names each node won, code page 866
};

// --- The whole import (import.cpp) --------------------------------------

struct Options {
    std::vector<std::string> manuals;                 // none: every manual found
    std::optional<std::vector<fs::path>> searchPath;  // none: SearchPath()
};

// The manuals asked for, read; warnings for those that are missing or
// cannot be read, an error when none is left.
std::vector<Manual> ReadManuals(const Options& options, std::vector<Diagnostic>& diagnostics);

// The data file of manuals, with their list as the default section.
Compiled Build(std::vector<Manual> manuals);

// The data file of the manuals asked for.
Compiled Import(const Options& options);

}  // namespace hc::texinfo
