#include "host/query/query.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/query/plain.h"
#include "host/query/reader.h"
#include "host/query/search.h"
#include "host/query/searchfile.h"
#include "host/query/spread.h"
#include "host/query/worker.h"
#include "host/terminal.h"
#include "writer/cp866.h"

namespace host::query {

namespace {

int Fail(const std::string& problem) {
    std::fprintf(stderr, "velkar: %s\n", problem.c_str());
    return Trouble;
}

int Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("standard output cannot be written");
    return Found;
}

// A name in the set exactly, so that it can be typed back: none when the set
// lacks one of its characters.
std::optional<std::string> Exactly(const Charset& set, std::string_view cp866Name) {
    std::string text;
    for (char c : cp866Name) {
        const std::string bytes = set.Encode(cp866::Glyph(static_cast<std::uint8_t>(c)));
        if (bytes.empty()) return std::nullopt;
        text += bytes;
    }
    return text;
}

// Each data file in turn, the current one first and then the others in the
// InfoFile's order (the one file alone with --file), until `visit` says it is
// done. One that cannot be read is told on standard error, `leftOut` ending
// the line, and skipped. Returns how many were read.
enum class Visited { Next, Done, Unreadable };
unsigned ReadEach(HelpReader& reader, bool alone, const std::vector<unsigned>& order, const char* leftOut,
                  const std::function<Visited(unsigned k)>& visit) {
    unsigned read = 0;
    for (unsigned k = 0; k < order.size(); ++k) {
        const Visited visited = alone || reader.UseDataFile(order[k]) ? visit(k) : Visited::Unreadable;
        if (visited == Visited::Unreadable) {
            std::fprintf(stderr, "velkar: %s; %s\n", reader.Problem().c_str(), leftOut);
            continue;
        }
        ++read;
        if (visited == Visited::Done) break;
    }
    return read;
}

std::vector<unsigned> ReadingOrder(const HelpReader& reader) {
    std::vector<unsigned> order{reader.CurrentDataFile()};
    for (unsigned i = 0; i < reader.DataFileCount(); ++i)
        if (i != reader.CurrentDataFile()) order.push_back(i);
    return order;
}

// What the messages call the data files read.
std::string Where(const HelpReader& reader, const Options& options, const Home& home) {
    return options.file || reader.DataFileCount() == 1 ? reader.Label()
                                                        : "the data files of " + (home.folder / "VELKAR.INI").string();
}

// What a message quotes of a text the user gave: the first characters, as
// many as a name holds, and "..." for the rest.
constexpr std::size_t QuotedCharacters = 64;
std::string Quoted(const Charset& set, std::string_view text) {
    std::size_t at = 0;
    for (std::size_t shown = 0; at < text.size(); ++shown) {
        if (shown == QuotedCharacters) return std::string(text.substr(0, at)) + "...";
        if (!set.Decode(text, at)) break;  // ends inside a character: quoted as it is
    }
    return std::string(text);
}

// The first data file with a section of that name; the empty name asks for
// the default section of the current one.
int PrintSection(HelpReader& reader, const Options& options, const Home& home) {
    const std::string& given = *options.print;
    const Charset& set = LocaleCharset();
    std::size_t bad = 0;
    const std::optional<std::string> name = set.ToCp866(given, &bad);
    if (!name) return Fail(WhyNotCp866(set, "the name", given, bad));
    std::optional<std::string> text;
    const unsigned read =
        ReadEach(reader, options.file.has_value(), ReadingOrder(reader), "it is left out", [&](unsigned) {
            const std::optional<LoadedSection> section = reader.LookUp(*name);
            if (!section) return Visited::Unreadable;
            if (!section->named && !name->empty()) return Visited::Next;
            text = section->text;
            return Visited::Done;
        });
    if (read == 0) return Trouble;
    if (!text) {
        std::fprintf(stderr, "velkar: no section of %s answers to \"%s\" (--names lists them)\n",
                     Where(reader, options, home).c_str(), Quoted(set, given).c_str());
        return NotFound;
    }
    return Write(PlainText(*text, set, options.links));
}

// Each data file's names in the order of code page 866, whatever the locale,
// the current one's first; a name listed already is not listed again, so
// that each leads where --print takes it.
int PrintNames(HelpReader& reader, const Options& options) {
    std::set<std::string> listed;
    std::string out;
    unsigned unwritable = 0;
    const unsigned read =
        ReadEach(reader, options.file.has_value(), ReadingOrder(reader), "it is left out", [&](unsigned) {
            std::vector<std::string> names;
            if (!reader.ForEachName([&](std::string_view name) {
                    if (!listed.count(std::string(name))) names.emplace_back(name);
                    return true;
                }))
                return Visited::Unreadable;
            std::sort(names.begin(), names.end());  // bytes compared unsigned, as memcmp does
            for (const std::string& name : names) {
                listed.insert(name);
                if (const std::optional<std::string> written = Exactly(LocaleCharset(), name))
                    out += *written + '\n';
                else
                    ++unwritable;
            }
            return Visited::Next;
        });
    if (read == 0) return Trouble;
    const int status = Write(out);
    if (unwritable)
        std::fprintf(stderr, "velkar: %u of the names are left out: the locale's character set cannot write them\n",
                     unwritable);
    return status;
}

// The locale's blanks, tabs and line ends as blanks, before the text is
// code page 866, where 09h and 0Ah are characters the viewer shows.
std::string BlanksAsBlanks(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string ListOf(const std::vector<Hit>& hits, const std::vector<std::string>& captions) {
    const GlyphWriter glyphs(LocaleCharset());
    std::string out;
    for (const Hit& hit : hits) {
        glyphs.Append(out, hit.name);
        out += '\t' + captions[hit.dataFile] + '\t';
        glyphs.Append(out, hit.line);
        out += '\n';
    }
    return out;
}

SearchOutcome Search(const Options& options, const Home& home) {
    if (options.open && !terminal::Available())
        return {Fail("--open needs a terminal for the viewer, and standard input or output is not one"), {}};
    if (options.open && !terminal::Drivable()) return {Fail(terminal::NotDrivableMessage()), {}};
    const Charset& set = LocaleCharset();
    const std::string given = BlanksAsBlanks(*options.search);
    std::size_t bad = 0;
    const std::optional<std::string> text = set.ToCp866(given, &bad);
    if (!text) return {Fail(WhyNotCp866(set, "the text", given, bad)), {}};
    HelpSource source{home.folder, options.drives, {}};
    if (options.file) source.file = *options.file;
    std::string problem;
    const std::unique_ptr<HelpReader> reader = HelpReader::Open(source, problem, Opening::ListOnly);
    if (!reader) return {Fail(problem), {}};
    const std::vector<unsigned> order = ReadingOrder(*reader);
    std::vector<std::string> captions(order.size());
    SearchWorker search(*text);
    std::vector<Hit> hits;
    const unsigned processors = UsableProcessors();
    const unsigned read = ReadEach(*reader, source.file.has_value(), order, "it is left out of the search", [&](unsigned k) {
        captions[k] = reader->Caption();
        // The search file, when it matches, holds what expansion would give.
        if (const auto searchFile = SearchFile::OpenUnhashed(reader->DataFilePath()))
            if (std::optional<std::vector<Hit>> found = SearchSpread(*searchFile, *text, k, processors)) {
                hits.insert(hits.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
                return Visited::Next;
            }
        const bool walked = reader->ForEachSection([&](const NamedSection& section) {
            search.Add(section, k);
            return true;
        });
        return walked ? Visited::Next : Visited::Unreadable;
    });
    for (Hit& hit : search.Finish()) hits.push_back(std::move(hit));
    if (read == 0) return {Trouble, {}};
    std::sort(hits.begin(), hits.end(), Before);
    if (hits.empty()) {
        std::fprintf(stderr, "velkar: no section of %s holds \"%s\"\n", Where(*reader, options, home).c_str(),
                     Quoted(set, *options.search).c_str());
        return {NotFound, {}};
    }
    if (!options.open) return {Write(ListOf(hits, captions)), {}};
    const unsigned best = order[hits.front().dataFile];
    if (best != reader->CurrentDataFile() && !reader->MakeCurrent(best)) return {Fail(reader->Problem()), {}};
    return {Found, " /S" + hits.front().name};
}

}  // namespace

int RunQuery(const Options& options, const Home& home) {
    try {
        HelpSource source{home.folder, options.drives, {}};
        if (options.file) source.file = *options.file;
        std::string problem;
        const std::unique_ptr<HelpReader> reader = HelpReader::Open(source, problem, Opening::ListOnly);
        if (!reader) return Fail(problem);
        return options.names ? PrintNames(*reader, options) : PrintSection(*reader, options, home);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", e.what());
        return ModelFault;
    }
}

SearchOutcome RunSearch(const Options& options, const Home& home) {
    try {
        return Search(options, home);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkar: the simulated PC stopped: %s\n", e.what());
        return {ModelFault, {}};
    }
}

}  // namespace host::query
