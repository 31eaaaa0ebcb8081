// Writes the seed corpus of every fuzz target, built with the writer from a
// few lines each: fuzz_seeds <corpus folder>. scripts/fuzz.sh --seeds runs it
// and the result is kept in fuzz/corpus/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpdb/format.h"
#include "viewer/builtin_help_coded.h"
#include "writer/writer.h"

namespace {

using writer::Bytes;
namespace fs = std::filesystem;

fs::path root;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// A length byte and the bytes.
Bytes Counted(const std::string& s) { return Join({{static_cast<std::uint8_t>(s.size())}, Of(s)}); }

// The raw data file the render and decode targets build from a text: its
// default section holds the text.
std::string Page(unsigned lines) {
    std::string t = "\x05Heading\x04\r";
    for (unsigned i = 0; i < lines; ++i) {
        t += "line " + std::to_string(i);
        if (i % 3 == 0) t += " \x05LINK" + std::to_string(i) + "\x04 and \x05other\x04";
        if (i % 7 == 0) t += " \x07" "accent\x04 \x08" "41\x08" "0d";
        t += "\r";
    }
    return t;
}

void LookupSeeds() {
    // First level A (no section), B; A's children K, D; D's child E.
    const Bytes tree = writer::BuildDataFile(
        {.defaultText = "default", .sections = {{"AK", "ak"}, {"B", "b"}, {"ADE", "ade"}}});
    Seed("lookup", "tree", Join({{4}, Counted("AK"), Counted("ADEF"), Counted("X"), Counted(""), tree}));
    const Bytes packed = writer::BuildDataFile(
        {.defaultText = Page(20),
         .defaultStorage = writer::Storage::Compressed,
         .sections = {{"FOPEN", Page(5), writer::Storage::Compressed}, {"FCLOSE", "fclose\r"}, {"FOPENX", ""}}});
    Seed("lookup", "compressed", Join({{2}, Counted("FOPEN"), Counted("FOPENXY"), packed}));
    Seed("lookup", "no-names", Join({{1}, Counted("ANY"), writer::BuildDataFile({.defaultText = "only"})}));
}

void RenderSeeds() {
    // choices, palette, moves, keys, text; moves index the target's handlers
    // (13 F1, 14 F5, 15 F8), keys below 80h are characters.
    const Bytes palette = {0x1B, 0x1B, 0x1F, 0x1E, 0x1D, 0x70, 0x30, 0x03};
    const Bytes moves = {8, 1, 1, 3, 5, 5, 4, 6, 7, 0, 2, 8, 9, 9, 13, 15, 14};
    const Bytes keys = {0x80, 'l', 'i', 'n', 'e', 0x82, 0x83, 0x87, 'X', 0x81, 0x80};
    auto counted = [](const Bytes& b) { return Join({{static_cast<std::uint8_t>(b.size())}, b}); };
    Seed("render", "page", Join({{0}, palette, counted(moves), counted(keys), Of(Page(40))}));
    Seed("render", "compressed", Join({{2}, palette, counted(moves), counted(keys), writer::LzssEncode(Of(Page(60)))}));
    // Link and frame in one attribute.
    const Bytes same = {0x1B, 0x1B, 0x1E, 0x1E, 0x1D, 0x70, 0x30, 0x03};
    std::string longLines = std::string(200, 'x') + "\r\x05" + std::string(77, 'L') + "\r";
    Seed("render", "same-attributes", Join({{1}, same, counted(moves), counted(keys), Of(longLines + Page(30))}));
}

void ChooserSeeds() {
    std::vector<writer::DataFileEntry> three = {
        {"C:\\HELP.HLP", "Help"}, {"C:\\OTHER.HLP", "Other"}, {"C:\\MISSING.HLP", "Missing"}};
    auto records = [](const std::vector<writer::DataFileEntry>& files, std::uint8_t current) {
        Bytes info = writer::BuildInfoFile(current, files);
        Bytes header(info.begin(), info.begin() + helpdb::InfoHeaderSize);
        Bytes rest(info.begin() + helpdb::RecordsOffset, info.end());
        return Join({header, rest});
    };
    // keys: indexes into the chooser's keys (Esc, Enter, Up, Down, F1, PgUp, PgDn, Home, End, F10)
    // keys, then the count of repeats of the records
    Seed("chooser", "switch", Join({{3, 3, 3, 1, 0}, records(three, 0)}));
    Seed("chooser", "missing", Join({{4, 3, 3, 3, 1, 0}, records(three, 1)}));
    std::vector<writer::DataFileEntry> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back({i % 2 ? "C:\\OTHER.HLP" : "HELP.HLP", "Entry " + std::to_string(i)});
    Seed("chooser", "thirty", Join({{6, 6, 6, 5, 8, 2, 4, 0, 0}, records(thirty, 0)}));
    // One record repeated to 250: more than the list can hold.
    Bytes many = records({{"C:\\OTHER.HLP", "Many"}}, 0);
    many[4] = 250;
    Seed("chooser", "too-many", Join({{4, 8, 3, 2, 1, 249}, many}));
    Bytes none = records(three, 0);
    none[4] = 0;  // the header has come to name no data file
    Seed("chooser", "none", Join({{1, 1, 0}, none}));
}

void DecodeSeeds() {
    Seed("decode", "builtin-help",
         Join({{1}, Bytes(std::begin(viewer::BuiltinHelpCoded), std::end(viewer::BuiltinHelpCoded))}));
    Seed("decode", "help-overlap", Join({{1}, {0x03, 0x41, 0x42, 0xBE, 0xC0}, {0x00, 0x00, 0xFF}}));
    Seed("decode", "section-examples", Join({{0}, {0x01, 0x41, 0xEE, 0xF2, 0x03, 0x41, 0x42, 0xEE, 0xF0}}));
    Seed("decode", "section-text", Join({{0}, writer::LzssEncode(Of(Page(30)))}));
    // Runs that expand past the text region.
    Bytes runs = {0x01, 0x41};
    for (int i = 0; i < 600; ++i) {
        if (i % 8 == 0) runs.push_back(0x00);
        runs.push_back(0xEE);
        runs.push_back(0xFF);
    }
    Seed("decode", "overflow", Join({{0}, runs}));
}

void HcSeeds() {
    Seed("hc", "guide", Of("; a guide\n"
                           "#default Contents\n"
                           "See [FOPEN] and [FCLOSE]; {important} \\x41\\x0D.\n"
                           "\n"
                           "# FOPEN | FOPEN - open a stream\n"
                           "Opens a file. Back to [FCLOSE].\n"
                           "```\n"
                           "FILE *f = fopen(\"a\", \"r\");\n"
                           "```\n"
                           "# FCLOSE\n"
                           "Closes it.\\\n"
                           " Same line.\\&\n"
                           "\\# not a heading\n"));
    Seed("hc", "cyrillic", Of("#wide\n#default Содержание\nПривет, [МИР]!\tтаб \\c06 ☺♪○\n# МИР |\nмир\n"));
    Seed("hc", "errors", Of("text before\n# A\n[unclosed\n{also\n# A\n\\q\n"));
    // Info files: a whole manual with a menu, notes, an index and a tag
    // table with an anchor; the first file of a split one.
    const std::string node = "\x1F\nFile: t.info,  Node: ";
    Seed("texinfo", "manual",
         Of("This is t.info.\nSTART-INFO-DIR-ENTRY\n* t: (t)Use.  Using.\nEND-INFO-DIR-ENTRY\n" + node +
            "Top,  Next: Use,  Up: (dir)\n\nT\n*\n\n* Menu:\n\n* Use::  How.\n* Index: Index.\n" + node +
            "Use,  Prev: Top,  Up: Top\n\nSee *note Top::, and *Note the\nother: (u)Top.\n" + node +
            "Index,  Up: Top\n\n" + std::string("\0\b[index\0\b]\n", 12) +
            "* Menu:\n\n* use <1>:  Use.  (line 2)\n\x1F\nTag Table:\nNode: Top\x7F" "16\nRef: here\x7F" "200\n"
            "\x1F\nEnd Tag Table\n\x1F\nLocal Variables:\ncoding: utf-8\nEnd:\n"));
    Seed("texinfo", "split", Of("This is s.info.\n\x1F\nIndirect:\ns.info-1: 40\n\x1F\nTag Table:\n(Indirect)\n"
                                "Node: Top\x7F" "40\n\x1F\nEnd Tag Table\n" + node + "\x7F" "A, b\x7F" ",  Up: (dir)\n\nText.\n"));
}

// Data files as they come, for the readers of the help compiler (web pages
// and source): the same seeds for both.
void DataFileSeeds() {
    const Bytes guide = writer::BuildDataFile(
        {.defaultText = "\x05" "Contents\x04\rSee \x05" "FOPEN\x04 and \x07" "a \x05" "B\x04\x07 c\x04.\r",
         .sections = {{"FOPEN", "\x05" "FOPEN\x04\r" + Page(8)},
                      {"FOPENX", Page(30), writer::Storage::Compressed},
                      {"\x8F\x8B\x88\x92", "\x08" "41 \x01\xFF\x00 end\\"},
                      {"B", ""}}});
    // A chain of names deeper than any lookup goes, all naming one text.
    constexpr std::uint32_t Nodes = 80, First = 6, Node = 15;
    const std::string text = "shared\r";
    Bytes chain;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) chain.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(First + Node * Nodes, 4), put(std::uint32_t(text.size()), 2);
    for (std::uint32_t i = 0; i < Nodes; ++i) {
        chain.push_back('A');
        put(First + Node * Nodes, 4), put(std::uint32_t(text.size()), 2), put(0, 4);
        put(i + 1 < Nodes ? First + Node * (i + 1) : 0, 4);
    }
    chain.insert(chain.end(), text.begin(), text.end());
    for (const char* target : {"web", "decompile"}) {
        Seed(target, "guide", guide);
        Seed(target, "chain", chain);
        Seed(target, "tree",
             writer::BuildDataFile({.defaultText = "default", .sections = {{"AK", "ak"}, {"B", "b"}, {"ADE", "ade"}}}));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    root = argv[1];
    LookupSeeds();
    RenderSeeds();
    ChooserSeeds();
    DecodeSeeds();
    HcSeeds();
    DataFileSeeds();
    return 0;
}
