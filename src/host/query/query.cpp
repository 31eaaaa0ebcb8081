#include "host/query/query.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/query/plain.h"
#include "host/query/reader.h"
#include "host/query/search.h"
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

int PrintSection(HelpReader& reader, const std::string& given, bool markLinks) {
    const Charset& set = LocaleCharset();
    std::size_t bad = 0;
    const std::optional<std::string> name = set.ToCp866(given, &bad);
    if (!name) return Fail(WhyNotCp866(set, "the name", given, bad));
    const std::optional<LoadedSection> section = reader.LookUp(*name);
    if (!section) return Fail(reader.Problem());
    if (!section->named && !name->empty()) {
        std::fprintf(stderr, "velkar: no section of %s answers to \"%s\" (--names lists them)\n",
                     reader.Label().c_str(), given.c_str());
        return NotFound;
    }
    return Write(PlainText(section->text, set, markLinks));
}

// In the order of code page 866, whatever the locale.
int PrintNames(HelpReader& reader) {
    std::vector<std::string> names;
    if (!reader.ForEachName([&](std::string_view name) {
            names.emplace_back(name);
            return true;
        }))
        return Fail(reader.Problem());
    std::sort(names.begin(), names.end());  // bytes compared unsigned, as memcmp does
    std::string out;
    unsigned unwritable = 0;
    for (const std::string& name : names) {
        if (const std::optional<std::string> text = Exactly(LocaleCharset(), name))
            out += *text + '\n';
        else
            ++unwritable;
    }
    const int status = Write(out);
    if (unwritable)
        std::fprintf(stderr, "velkar: %u of the names of %s are left out: the locale's character set cannot write them\n",
                     unwritable, reader.Label().c_str());
    return status;
}

// The locale's blanks, tabs and line ends as blanks, before the text is
// code page 866, where 09h and 0Ah are characters the viewer shows.
std::string BlanksAsBlanks(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// The current data file first, then the others in the InfoFile's order.
std::vector<unsigned> SearchOrder(const HelpReader& reader) {
    std::vector<unsigned> order{reader.CurrentDataFile()};
    for (unsigned i = 0; i < reader.DataFileCount(); ++i)
        if (i != reader.CurrentDataFile()) order.push_back(i);
    return order;
}

std::string ListOf(const std::vector<Hit>& hits, const std::vector<std::string>& captions) {
    const Charset& set = LocaleCharset();
    std::string out;
    for (const Hit& hit : hits)
        out += PlainLine(hit.name, set) + '\t' + captions[hit.dataFile] + '\t' + PlainLine(hit.line, set) + '\n';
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
    const std::vector<unsigned> order = SearchOrder(*reader);
    std::vector<std::string> captions(order.size());
    SearchWorker search(*text);
    unsigned read = 0;
    for (unsigned k = 0; k < order.size(); ++k) {
        const bool opened = source.file || reader->UseDataFile(order[k]);
        captions[k] = reader->Caption();
        if (!opened || !reader->ForEachSection([&](const NamedSection& section) {
                search.Add(section, k);
                return true;
            })) {
            std::fprintf(stderr, "velkar: %s; it is left out of the search\n", reader->Problem().c_str());
            continue;
        }
        ++read;
    }
    std::vector<Hit> hits = search.Finish();
    if (read == 0) return {Trouble, {}};
    std::sort(hits.begin(), hits.end(), Before);
    if (hits.empty()) {
        const std::string where =
            source.file ? reader->Label() : "the data files of " + (home.folder / "VELKAR.INI").string();
        std::fprintf(stderr, "velkar: no section of %s holds \"%s\"\n", where.c_str(), options.search->c_str());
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
        const std::unique_ptr<HelpReader> reader = HelpReader::Open(source, problem);
        if (!reader) return Fail(problem);
        return options.names ? PrintNames(*reader) : PrintSection(*reader, *options.print, options.links);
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
