// The whole import: find the pages, render them, name them, turn each into
// help text (in parts when it is long), add the index, write the data file.
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "helpdb/format.h"
#include "writer/cp866.h"
#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

// The size from which the allocator maps each block of its own.
constexpr int LargeBlock = 128 * 1024;

// What one section may hold: stored as it is, it always fits.
constexpr std::size_t SectionLimit = helpdb::LengthMask;

// Sections in the order of their numbers: "2" before "3" before "3type";
// the first one asked with a name wins it.
bool SectionBefore(const std::string& a, const std::string& b) {
    auto number = [](const std::string& s) {
        unsigned long n = 0;
        std::size_t digits = 0;
        for (; digits < s.size() && s[digits] >= '0' && s[digits] <= '9'; ++digits)
            n = std::min(n * 10 + static_cast<unsigned>(s[digits] - '0'), 1ul << 30);
        return std::pair(digits ? n : ~0ul, s.substr(digits));
    };
    return number(a) < number(b);
}

std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string shown = buf;
    shown += " '";
    cp866::AppendUtf8(shown, c);
    return shown + "'";
}

Diagnostic Warning(const std::string& file, std::string message) {
    return {Diagnostic::Kind::Warning, file, 0, 0, std::move(message)};
}

// The rendered pages kept out of memory until each is laid out, in a
// temporary file: all of them together are some times the data file.
class PageStore {
public:
    struct Place {
        std::uint64_t at = 0;
        std::size_t size = 0;
    };
    // Throws std::system_error when no temporary file can be made.
    PageStore() : file_("the rendered pages") {}

    // Called on the formatters' threads, so it throws nothing: Check, on
    // the import's own, tells of a write that failed.
    Place Put(std::string_view text) {
        if (failed_) return {};
        try {
            return {file_.Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), text.size()};
        } catch (const std::system_error& e) {
            failed_ = e;
            return {};
        }
    }
    void Check() const {
        if (failed_) throw *failed_;
    }
    std::string Get(Place place) const {
        std::string text(place.size, '\0');
        file_.Read(place.at, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
        return text;
    }

private:
    writer::ScratchFile file_;
    std::optional<std::system_error> failed_;
};

// The rendered pages' texts: in the store, or given by the caller's
// renderer when asked for.
struct Texts {
    const PageStore& store;
    const Options& options;
    std::vector<PageStore::Place> places;  // of the pages in the store
    std::vector<char> given;               // by Options::text
    std::string Of(std::size_t page) const { return given[page] ? options.text(page) : store.Get(places[page]); }
};

// One page to show: the text rendered once, and every file that leads to it.
// The text is kept as the formatter wrote it, its lines read only when the
// page is laid out: read, they take many times the room.
struct Shown {
    std::size_t from = 0;  // the page rendered, of those given to the renderer
    std::string title, titleSection;  // of the heading line, as ReadPage gives them
    std::vector<std::string> names;   // of the NAME line
    std::vector<std::size_t> files;
    std::size_t asked = 0;      // the first section asked that holds it
    std::string name, section;  // of its own file (else of a link), for the names of its parts
    bool ownFile = false;
};

// A UTF-8 name as the name tree holds it; empty when code page 866 cannot.
std::string Key(const std::string& utf8) { return writer::UpperCased(cp866::FromUtf8(utf8).value_or("")); }

// Each file rendered once, however many links lead to it; the pages the
// formatter fails on reported and left out; pages whose text is the same (a
// page that only includes another) one page with the files of both.
std::vector<Shown> RenderedPages(const std::vector<PageFile>& files, const Options& options, PageStore& store,
                                 Texts& texts, std::vector<Diagnostic>& diagnostics) {
    std::vector<fs::path> toRender;
    std::map<fs::path, std::size_t> rendering;
    std::vector<std::size_t> renderOf(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto [it, fresh] = rendering.try_emplace(files[i].page, toRender.size());
        if (fresh) toRender.push_back(files[i].page);
        renderOf[i] = it->second;
    }
    // Two at a time for each processor: a page's formatter is a pipeline of
    // programs that wait for each other, and one alone leaves a processor idle.
    const unsigned jobs = options.jobs ? options.jobs : 2 * writer::Processors();
    std::vector<PageStore::Place>& places = texts.places;
    places.resize(toRender.size());
    texts.given.resize(toRender.size());
    const Keep keep = [&](std::size_t i, std::string& text) {
        places[i] = store.Put(text);
        std::string().swap(text);
    };
    std::vector<Rendered> rendered = options.render ? options.render(toRender, jobs, options.pageLimit, options.progress)
                                                    : RenderPages(toRender, jobs, options.pageLimit, options.progress, keep);
    // A renderer of the caller's gives every text at once, or its head:
    // kept the same way, or left to the caller.
    if (options.render) {
        for (std::size_t r = 0; r < rendered.size(); ++r) {
            if (rendered[r].head)
                texts.given[r] = true;
            else if (rendered[r].failure.empty())
                keep(r, rendered[r].text);
        }
    }
    store.Check();

    std::vector<Shown> shown;
    // The pages by their text's hash, so that no second copy of every text
    // is held to find those that are the same.
    std::unordered_map<std::size_t, std::vector<std::size_t>> byHash;
    std::vector<std::size_t> shownOf(toRender.size(), SIZE_MAX);
    // Each page's head read on every processor, only what names it kept.
    std::vector<PageHead> read(toRender.size());
    ForEach(toRender.size(), [&](std::size_t r) {
        if (rendered[r].head)
            read[r] = std::move(*rendered[r].head);
        else if (rendered[r].failure.empty())
            read[r] = HeadOf(store.Get(places[r]));
    });
    for (std::size_t r = 0; r < toRender.size(); ++r) {
        if (!rendered[r].failure.empty()) {
            diagnostics.push_back(Warning(toRender[r].string(), rendered[r].failure + "; the page is left out"));
            continue;
        }
        std::vector<std::size_t>& same = byHash[read[r].hash];
        const auto it = std::find_if(same.begin(), same.end(), [&](std::size_t s) {
            return read[shown[s].from].size == read[r].size && texts.Of(shown[s].from) == texts.Of(r);
        });
        if (it != same.end()) {
            shownOf[r] = *it;
            continue;
        }
        if (read[r].empty) {
            diagnostics.push_back(Warning(toRender[r].string(), "the page is empty; it is left out"));
            continue;
        }
        shownOf[r] = shown.size();
        same.push_back(shown.size());
        shown.push_back({r, std::move(read[r].title), std::move(read[r].titleSection), std::move(read[r].names),
                         {}, SIZE_MAX, {}, {}, false});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t s = shownOf[renderOf[i]];
        if (s == SIZE_MAX) continue;
        Shown& page = shown[s];
        page.files.push_back(i);
        page.asked = std::min(page.asked, files[i].asked);
        if (page.name.empty() || (files[i].own && !page.ownFile)) {
            page.name = files[i].name;
            page.section = files[i].section;
            page.ownFile = files[i].own;
        }
    }
    return shown;
}

// Every name a page claims, bare and with its section: its files' names,
// the name of its heading line and those of its NAME line.
NameOwners ClaimNames(const std::vector<Shown>& shown, const std::vector<PageFile>& files,
                      const std::vector<std::string>& sections) {
    NameOwners owners;
    for (std::size_t p = 0; p < shown.size(); ++p) {
        const Shown& s = shown[p];
        auto claim = [&](const std::string& name, const std::string& section, std::size_t asked, int kind) {
            const int exact = section == sections[asked] ? 0 : 1;
            owners.Add({name, p, asked, kind, exact});
            owners.Add({name + "(" + section + ")", p, asked, kind, exact});
            // As man finds it: a page of 7ssl is also NAME(7), unless 7 has one.
            const std::size_t number = section.find_first_not_of("0123456789");
            if (number != std::string::npos && number > 0)
                owners.Add({name + "(" + section.substr(0, number) + ")", p, asked, kind, exact + 2});
        };
        for (std::size_t f : s.files) claim(files[f].name, files[f].section, files[f].asked, 0);
        const std::string& section = s.titleSection.empty() ? s.section : s.titleSection;
        if (!s.title.empty()) claim(s.title, section, s.asked, 1);
        for (const std::string& name : s.names) claim(name, section, s.asked, 2);
    }
    return owners;
}

// Every file in the index, by the name that leads to its page: its bare
// name, else with its section.
std::vector<IndexEntry> IndexEntries(const std::vector<Shown>& shown, const std::vector<PageFile>& files,
                                     const NameOwners& owners) {
    std::vector<IndexEntry> entries;
    for (std::size_t p = 0; p < shown.size(); ++p)
        for (std::size_t f : shown[p].files) {
            const PageFile& file = files[f];
            for (const std::string& name : {file.name, file.name + "(" + file.section + ")"})
                if (const std::string key = Key(name); !key.empty() && owners.Owner(key) == p) {
                    entries.push_back({*cp866::FromUtf8(name), file.asked});
                    break;
                }
        }
    return entries;
}

// Why no page answers a reference NAME(SECTION).
std::string Unanswered(const std::string& reference, const std::vector<std::string>& sections, const NameOwners& owners) {
    const std::size_t open = reference.rfind('(');
    std::string section = reference.substr(open + 1, reference.size() - open - 2);
    for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::none_of(sections.begin(), sections.end(), [&](const std::string& s) { return InSection(section, s); }))
        return "its section was not imported";
    if (owners.Owner(Key(reference.substr(0, open)))) return "the name is a page of another section only";
    return "no page of that name";
}

}  // namespace

Diagnostic MissingCharacters(const std::map<char32_t, std::size_t>& missing) {
    // The most frequent first; a whole system's help lacks thousands.
    std::vector<std::pair<char32_t, std::size_t>> byCount(missing.begin(), missing.end());
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string list;
    for (std::size_t k = 0; k < byCount.size() && k < MissingListed; ++k) {
        const auto& [c, count] = byCount[k];
        list += (list.empty() ? "" : ", ") + CodePoint(c) + (count > 1 ? " (" + std::to_string(count) + ")" : "");
    }
    if (byCount.size() > MissingListed) list += " and " + std::to_string(byCount.size() - MissingListed) + " more";
    return Warning("velkar-hc", "characters that code page 866 lacks, with no stand-in, shown as '?': " + list);
}

namespace {

// Every section and the default one into `builder`, its warnings and errors
// into `result`: false after an error. What it holds of the pages is gone
// when the data file is put together.
bool AddPages(const Options& options, writer::DataFileBuilder& builder, Compiled& result) {
    auto error = [&](std::string message) {
        result.diagnostics.push_back({Diagnostic::Kind::Error, "velkar-hc", 0, 0, std::move(message)});
        return false;
    };
    std::vector<std::string> sections = options.sections;
    std::stable_sort(sections.begin(), sections.end(), SectionBefore);
    std::vector<fs::path> searchPath = options.searchPath ? *options.searchPath : SearchPath();
    for (fs::path& folder : searchPath) folder = fs::absolute(folder);
    const std::vector<PageFile> files = FindPages(searchPath, sections, options.language);
    if (files.empty()) {
        std::string where;
        for (const fs::path& p : searchPath) where += (where.empty() ? "" : ":") + p.string();
        return error("no page of the sections asked in man's search path " + where);
    }
    std::optional<PageStore> store;
    try {
        store.emplace();
    } catch (const std::system_error& e) {
        return error(e.what());
    }
    std::vector<Shown> shown;
    Texts texts{*store, options, {}, {}};
    try {
        shown = RenderedPages(files, options, *store, texts, result.diagnostics);
    } catch (const std::system_error& e) {
        return error(e.what());
    }
    if (shown.empty()) return error("the formatter rendered none of the pages found");

    const NameOwners owners = ClaimNames(shown, files, sections);
    const Owner owner = [&owners](const std::string& name) { return owners.Owner(name); };
    const std::vector<std::vector<std::string>> names = owners.ByPage(shown.size());

    // Pages in the order of the index.
    std::vector<std::size_t> order(shown.size());
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(shown[a].asked, writer::UpperCased(shown[a].name), a) <
               std::tuple(shown[b].asked, writer::UpperCased(shown[b].name), b);
    });

    std::map<char32_t, std::size_t> missing;
    std::vector<std::string> unresolved;
    try {
        // Laid out and coded on every processor, a batch at a time so that
        // only a few pages' parts are held at once; added in the index's
        // order. A page laid out before whose lookups are answered as then
        // is taken as it was.
        constexpr std::size_t Batch = 256;
        for (std::size_t start = 0; start < order.size(); start += Batch) {
            std::vector<LaidOut> laid(std::min(Batch, order.size() - start));
            std::vector<char> anew(laid.size());  // not vector<bool>: set on several threads
            ForEach(laid.size(), [&](std::size_t i) {
                const std::size_t p = order[start + i];
                const Shown& s = shown[p];
                if (names[p].empty()) return;
                LaidOut& out = laid[i];
                const std::string base = cp866::FromUtf8(s.name + "(" + s.section + ")").value_or(names[p].front());
                std::vector<std::string> under;
                if (options.underHeading) under = options.underHeading(names[p]);
                if (options.laidOut)
                    if (std::optional<LaidOut> kept = options.laidOut(s.from);
                        kept && StillHolds(*kept, names[p], base, under, p, owner, options.infoNode)) {
                        out = std::move(*kept);
                        return;
                    }
                anew[i] = true;
                const Lookups lookups(owner, options.infoNode, p);
                const bool recorded = static_cast<bool>(options.keepLayout);
                std::vector<std::string> lines =
                    HelpLines(texts.Of(s.from), p, recorded ? lookups.owner() : owner, out.lacking,
                              options.report || recorded ? &out.unresolved : nullptr,
                              recorded ? lookups.info() : options.infoNode);
                const std::string heading = lines.front();
                lines.erase(lines.begin());
                lines.insert(lines.begin(), under.begin(), under.end());
                out.parts = CodeParts(SplitText(heading, lines, base, SectionLimit), base);
                out.names = names[p];
                out.base = base;
                out.under = std::move(under);
                if (recorded) lookups.Into(out);
            });
            for (std::size_t i = 0; i < laid.size(); ++i) {
                const std::size_t p = order[start + i];
                if (names[p].empty()) {
                    result.diagnostics.push_back(Warning(files[shown[p].files.front()].path,
                                                         "every name of the page leads to another; it is left out"));
                    continue;
                }
                for (char32_t c : laid[i].lacking) ++missing[c];
                if (options.report)
                    unresolved.insert(unresolved.end(), laid[i].unresolved.begin(), laid[i].unresolved.end());
                AddLaidOut(builder, laid[i]);
                if (options.keepLayout) options.keepLayout(shown[p].from, std::move(laid[i]), anew[i]);
            }
        }
        // The index's groups are named after their section and letter ("3S");
        // a page of such a name keeps it.
        const std::vector<IndexSection> index =
            BuildIndex(sections, IndexEntries(shown, files, owners), options.language,
                       [&](const std::string& name) { return owners.Owner(name).has_value(); });
        for (std::size_t i = 1; i < index.size(); ++i)
            AddParts(builder, {index[i].name}, SplitText(index[i].heading, index[i].lines, index[i].name, SectionLimit));
        std::string contents = index[0].heading + static_cast<char>(helpdb::MarkLineEnd);
        for (const std::string& line : index[0].lines) contents += line + static_cast<char>(helpdb::MarkLineEnd);
        if (options.more)
            for (const std::string& line : options.more(builder)) contents += line + static_cast<char>(helpdb::MarkLineEnd);
        builder.SetDefault(contents);
    } catch (const std::invalid_argument& e) {  // what a data file cannot hold
        return error(e.what());
    } catch (const std::system_error& e) {  // the rendered pages cannot be read back
        return error(e.what());
    }
    if (!missing.empty()) result.diagnostics.push_back(MissingCharacters(missing));
    if (options.report) {
        std::map<std::string, std::size_t> times;
        for (const std::string& name : unresolved) ++times[name];
        options.report->unresolved.clear();
        for (const auto& [name, count] : times)
            options.report->unresolved.push_back({name, Unanswered(name, sections, owners), count});
    }
    return true;
}

}  // namespace

Compiled Import(const Options& options) {
    // Large blocks straight from the system and back to it when freed: the
    // import makes and frees large pages and texts all the time, and the
    // allocator's own threshold would rise with them and keep their room.
    mallopt(M_MMAP_THRESHOLD, LargeBlock);
    Compiled result;
    writer::DataFileBuilder builder;
    if (!AddPages(options, builder, result)) return result;
    // What the pages' layout left free in each thread's heap goes back to
    // the system before the file is put together beside it.
    malloc_trim(0);
    try {
        result.data = builder.Finish();
    } catch (const std::system_error& e) {
        result.diagnostics.push_back({Diagnostic::Kind::Error, "velkar-hc", 0, 0, e.what()});
    }
    return result;
}

}  // namespace hc::man
