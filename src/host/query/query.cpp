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

}  // namespace host::query
