// The command line of velkar-hc. Every output is built in memory first and
// goes into one batch of files, written only when everything has succeeded:
// all of them whole, or none.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include "hc/hc.h"
#include "hc/man/man.h"
#include "hc/system/system.h"
#include "hc/texinfo/texinfo.h"
#include "writer/ascii.h"
#ifdef VELKAR_HC_SEARCH_FILES
#include "host/query/searchfile.h"
#endif

#ifndef VELKAR_VERSION
#define VELKAR_VERSION "0"
#endif

namespace hc {

namespace {

constexpr const char* Usage =
    "Usage: velkar-hc [options] [SOURCE]\n"
    "Compiles help source (UTF-8 text) into a data file for the VELKAR viewer,\n"
    "and keeps the InfoFile that lists the data files.\n"
    "\n"
    "  SOURCE                  help source to compile; the data file is SOURCE\n"
    "                          with the extension .HLP unless -o names it\n"
    "  -o, --output FILE       the file to write\n"
    "  --decompile FILE        write the source of a data file (to -o or standard output)\n"
    "  --man SECTIONS          a data file (-o) of the man pages of these sections\n"
    "                          (2,3) that man's search path holds, a section a page\n"
    "    --lang LL             translated pages first: those of the language LL (ru)\n"
    "    --jobs N              N pages rendered at a time (two for each processor)\n"
    "    --report              print the references to pages the file does not\n"
    "                          hold, counted by reason, then each with its reason\n"
    "  --texinfo [MANUAL...]   a data file (-o) of the Texinfo manuals named (coreutils\n"
    "                          grep), or of all, that the Info search path holds\n"
    "  --system                every man page (in the language of the locale, or\n"
    "                          --lang) and every Texinfo manual as one data file, by\n"
    "                          default SYSTEM.HLP in the user's help, added to its\n"
    "                          VELKAR.INI; pages rendered before are taken as kept\n"
    "    --cache FILE          where the rendered pages are kept\n"
    "    --hint COMMAND        the command the viewer names when the data file is\n"
    "                          older than the folders it was built from\n"
    "  --info FILE             the InfoFile to create, change or show, with:\n"
    "    --add PATH TITLE      name a data file (PATH as the viewer opens it, at most\n"
    "                          49 characters; TITLE at most 77); replaces the title\n"
    "                          of a path already named; PATH must be a data file,\n"
    "                          looked for as the viewer looks for it with the\n"
    "                          InfoFile's folder as its drive C:\n"
    "    --force               add paths that are no data file yet (to be built)\n"
    "    --remove PATH         drop a data file from the list\n"
    "    --current PATH        make a data file the current one (otherwise the\n"
    "                          current one stays current while it is listed)\n"
    "    --list                print the data files it names, after any changes:\n"
    "                          the current one marked *, index, path and title\n"
    "  --html DIR FILE         write a data file as web pages into the folder DIR:\n"
    "                          a page for each section, index.html listing them and\n"
    "                          their style sheet; DIR is made (with the folders\n"
    "                          above it), or is empty, or holds an earlier export,\n"
    "                          whose files are replaced\n"
    "    --title TITLE         the title in the pages' frame (otherwise the title\n"
    "                          that VELKAR.INI beside FILE gives it, if any)\n"
    "  -h, --help              show this text\n"
    "  --version               show the version\n"
    "\n"
    "A section starts with '# NAME' or '# NAME | heading', the contents page with\n"
    "'#default | heading'. A link [NAME] is checked as the viewer follows it: it is\n"
    "warned about when no section is named by it or by a start of it. Quotation\n"
    "marks, dashes and the ellipsis that code page 866 lacks are written as '\"',\n"
    "'-' and '...', with a warning; any other character outside code page 866 is\n"
    "an error.\n"
    "\n"
    "With --man each page is a section named after the page and every name of\n"
    "its NAME line, each also with its section (FPRINTF, FPRINTF(3)); a name that\n"
    "pages share goes to the lower section asked. Pages are looked for as man\n"
    "looks ($MANPATH); the pages done are shown on a terminal.\n"
    "\n"
    "With --texinfo each node is a section named after the node, also as\n"
    "(MANUAL)NODE, and each index entry leads to its node; manuals are looked\n"
    "for in $INFOPATH, else /usr/local/share/info and /usr/share/info.\n"
    "\n"
    "Exit status: 0 when everything was written, 1 on errors (then nothing at all\n"
    "is written), 2 on a bad command line. The source format is described in\n"
    "help-source.md.\n";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opened for reading; no stream when it is missing and may be.
std::optional<std::ifstream> Open(const std::filesystem::path& path, bool mayBeMissing) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw Failure("cannot read " + path.string() + ": " + std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (mayBeMissing && errno == ENOENT) return std::nullopt;
        throw Failure("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    return in;
}

std::optional<writer::Bytes> ReadFile(const std::filesystem::path& path, bool mayBeMissing) {
    std::optional<std::ifstream> in = Open(path, mayBeMissing);
    if (!in) return std::nullopt;
    writer::Bytes bytes((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    if (in->bad()) throw Failure("cannot read " + path.string());
    return bytes;
}

// An InfoFile, a regular file only; none when it is missing and may be.
std::optional<writer::Bytes> ReadInfoFileIfAny(const std::filesystem::path& path, bool mayBeMissing) {
    try {
        return writer::ReadInfoFileBytes(path);
    } catch (const writer::ReadError& e) {
        if (mayBeMissing && e.missing) return std::nullopt;
        throw Failure(e.what());
    }
}

std::filesystem::path DataFileFor(const std::filesystem::path& source) {
    return source.parent_path() / (writer::AsciiUpper(source.stem().string()) + ".HLP");
}

// The file read is never written over, which would lose it: -o naming the
// source or the data file decompiled (in any spelling, or through a linked
// folder), or a source named as its data file's search file. A link named as
// the destination is replaced itself, not what it leads to, so it passes.
void RefuseToWriteOver(const std::filesystem::path& read, const std::filesystem::path& written) {
    std::error_code ec;
    if (std::filesystem::is_symlink(written, ec) || !std::filesystem::equivalent(read, written, ec)) return;
    throw Failure("cannot write " + written.string() + ": it is " + read.string() + ", the file read");
}

// What the command line asks for.
struct Request {
    std::optional<std::string> source, output, decompile, info, title, man, lang;
    std::optional<unsigned> jobs;
    bool report = false;
    std::optional<std::pair<std::string, std::string>> html;  // folder, data file
    std::optional<std::vector<std::string>> texinfo;          // the manuals named, none for all
    bool system = false;
    system::Command systemCommand;
    InfoEdit edit;
    bool list = false, force = false;
    std::optional<std::string_view> shown;  // --help or --version: this text is the whole run
    std::vector<std::string> sections;      // of --man, once checked

    bool Edits() const { return !edit.add.empty() || !edit.remove.empty() || edit.current; }
};

using Values = std::vector<std::string>;

// How many words follow an option.
enum class Takes { Nothing, Value, Pair, Words };

struct OptionEntry {
    std::string_view name, alias;
    Takes takes;
    std::string_view needs;  // what a missing value is called
    // Returns an error, empty when the values are good.
    std::string (*apply)(Request& r, const Values& values);
};

constexpr std::string_view Version = "velkar-hc " VELKAR_VERSION "\n";

std::string SetJobs(Request& r, const Values& v) {
    const std::string& n = v[0];
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
        return "--jobs needs a number from 1, not '" + n + "'";
    r.jobs = static_cast<unsigned>(std::stoul(n));
    return {};
}

std::string ShowHelp(Request& r, const Values&) { r.shown = Usage; return {}; }
std::string ShowVersion(Request& r, const Values&) { r.shown = Version; return {}; }
std::string SetOutput(Request& r, const Values& v) { r.output = v[0]; return {}; }
std::string SetDecompile(Request& r, const Values& v) { r.decompile = v[0]; return {}; }
std::string SetMan(Request& r, const Values& v) { r.man = v[0]; return {}; }  // checked with the other options
std::string SetTexinfo(Request& r, const Values& v) { r.texinfo = v; return {}; }
std::string SetReport(Request& r, const Values&) { r.report = true; return {}; }
std::string SetSystem(Request& r, const Values&) { r.system = true; return {}; }
std::string SetCache(Request& r, const Values& v) { r.systemCommand.cache = v[0]; return {}; }
std::string SetHint(Request& r, const Values& v) { r.systemCommand.hint = v[0]; return {}; }
std::string SetLang(Request& r, const Values& v) { r.lang = v[0]; return {}; }
std::string SetInfo(Request& r, const Values& v) { r.info = v[0]; return {}; }
std::string AddRecord(Request& r, const Values& v) { r.edit.add.emplace_back(v[0], v[1]); return {}; }
std::string RemoveRecord(Request& r, const Values& v) { r.edit.remove.push_back(v[0]); return {}; }
std::string SetCurrent(Request& r, const Values& v) { r.edit.current = v[0]; return {}; }
std::string SetHtml(Request& r, const Values& v) { r.html.emplace(v[0], v[1]); return {}; }
std::string SetTitle(Request& r, const Values& v) { r.title = v[0]; return {}; }
std::string SetList(Request& r, const Values&) { r.list = true; return {}; }
std::string SetForce(Request& r, const Values&) { r.force = true; return {}; }

constexpr OptionEntry OptionTable[] = {
    {"--help", "-h", Takes::Nothing, "", ShowHelp},
    {"--version", "", Takes::Nothing, "", ShowVersion},
    {"--output", "-o", Takes::Value, "a file name", SetOutput},
    {"--decompile", "", Takes::Value, "a data file", SetDecompile},
    {"--man", "", Takes::Value, "sections, as 2,3", SetMan},
    {"--lang", "", Takes::Value, "a language, as ru", SetLang},
    {"--jobs", "", Takes::Value, "a number", SetJobs},
    {"--report", "", Takes::Nothing, "", SetReport},
    {"--texinfo", "", Takes::Words, "", SetTexinfo},
    {"--system", "", Takes::Nothing, "", SetSystem},
    {"--cache", "", Takes::Value, "a file name", SetCache},
    {"--hint", "", Takes::Value, "a command", SetHint},
    {"--info", "", Takes::Value, "an InfoFile", SetInfo},
    {"--add", "", Takes::Pair, "a path and a title", AddRecord},
    {"--remove", "", Takes::Value, "a path", RemoveRecord},
    {"--current", "", Takes::Value, "a path", SetCurrent},
    {"--list", "", Takes::Nothing, "", SetList},
    {"--force", "", Takes::Nothing, "", SetForce},
    {"--html", "", Takes::Pair, "a folder and a data file", SetHtml},
    {"--title", "", Takes::Value, "a title", SetTitle},
};

const OptionEntry* FindOption(std::string_view word) {
    for (const OptionEntry& e : OptionTable)
        if (word == e.name || (!e.alias.empty() && word == e.alias)) return &e;
    return nullptr;
}

// The words of the command line into `r`; an error, empty when they are good.
// --help and --version end the reading where they stand.
std::string Parse(const std::vector<std::string>& args, Request& r) {
    for (std::size_t i = 0; i < args.size() && !r.shown; ++i) {
        const std::string& word = args[i];
        const OptionEntry* entry = FindOption(word);
        if (!entry) {
            if (word.size() > 1 && word[0] == '-') return "unknown option " + word;
            if (r.source) return "one source at a time";
            r.source = word;
            continue;
        }
        std::size_t count = entry->takes == Takes::Value ? 1 : entry->takes == Takes::Pair ? 2 : 0;
        if (i + count >= args.size()) return word + " needs " + std::string(entry->needs);
        if (entry->takes == Takes::Words)
            while (i + 1 + count < args.size() && !args[i + 1 + count].starts_with("-")) ++count;
        const Values values(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
        i += count;
        if (std::string error = entry->apply(r, values); !error.empty()) return error;
    }
    return {};
}

// Which options go together; an error, empty when they do.
std::string Check(Request& r) {
    const bool edits = r.Edits();
    if ((edits || r.list) && !r.info) return "--add, --remove, --current and --list need --info";
    if (r.info && !edits && !r.list && !r.system) return "--info needs --add, --remove, --current or --list";
    if (r.decompile && r.source) return "--decompile takes no source";
    if (r.decompile && r.info) return "--decompile and --info are separate runs";
    if (r.title && !r.html) return "--title needs --html";
    if (r.html && (r.source || r.decompile || r.info || r.output || r.man || r.texinfo))
        return "--html is a run of its own";
    if (!r.source && !r.decompile && !r.info && !r.html && !r.man && !r.texinfo && !r.system) return "nothing to do";
    if (r.system && (r.source || r.decompile || r.man || r.texinfo || r.html))
        return "--system takes no source, --decompile, --man, --texinfo or --html";
    if ((r.systemCommand.cache || r.systemCommand.hint) && !r.system) return "--cache and --hint go with --system";
    if (r.texinfo) {
        if (r.source || r.decompile || r.man) return "--texinfo takes no source, --decompile or --man";
        if (!r.output) return "--texinfo needs -o FILE, the data file to write";
    }
    if (r.man) {
        if (r.source || r.decompile) return "--man takes no source and no --decompile";
        if (!r.output) return "--man needs -o FILE, the data file to write";
        std::optional<std::vector<std::string>> sections = man::ParseSections(*r.man);
        if (!sections) return "--man needs sections, as 2,3, not '" + *r.man + "'";
        r.sections = std::move(*sections);
    }
    if (r.lang && !r.man && !r.system) return "--lang goes with --man or --system";
    if ((r.jobs || r.report) && !r.man) return "--jobs and --report go with --man";
    if (r.force && r.edit.add.empty()) return "--force goes with --add";
    return {};
}

// One run of the program: what it writes goes into `files`, committed only
// when every kind of run asked for has succeeded.
struct Job {
    Request& request;
    std::ostream& out;
    std::ostream& err;
    writer::FileBatch files;
    std::vector<std::filesystem::path> written;  // the data files among them
    // Held until the InfoFile is written, from before it is read.
    std::optional<writer::ChangeLock> infoLock;
    man::Report references;
    std::string listing;
};

// Each kind of run adds its files to the batch; a status ends the whole run
// there, before anything is written.
using RunKind = std::optional<int> (*)(Job& job);

// Diagnostics shown, and the data file kept when there was no error.
std::optional<int> Keep(Job& job, const std::filesystem::path& path, Compiled compiled) {
    for (const Diagnostic& d : compiled.diagnostics) job.err << d.Format() << "\n";
    if (compiled.Failed()) return 1;
    job.written.push_back(path);
    job.files.Add(path, std::move(compiled.data));
    return std::nullopt;
}

std::optional<int> DecompileRun(Job& job) {
    const Request& r = job.request;
    if (!r.decompile) return std::nullopt;
    writer::Bytes data = *ReadFile(*r.decompile, false);
    // Read whole first: a malformed file is refused before anything is written.
    try {
        const StoredSections check(data);
    } catch (const std::runtime_error& e) {
        throw Failure(*r.decompile + ": " + e.what());
    }
    if (!r.output) {
        std::ostream& out = job.out;
        Decompile(data,
                  [&](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); });
        return out ? 0 : 1;
    }
    RefuseToWriteOver(*r.decompile, *r.output);
    job.files.Add(*r.output, [data = std::move(data)](const writer::FileBatch::Write& write) {
        Decompile(data, [&](std::string_view piece) {
            write(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
        });
    });
    return std::nullopt;
}

std::optional<int> CompileRun(Job& job) {
    const Request& r = job.request;
    if (!r.source) return std::nullopt;
    const std::filesystem::path output = r.output ? std::filesystem::path(*r.output) : DataFileFor(*r.source);
    RefuseToWriteOver(*r.source, output);
#ifdef VELKAR_HC_SEARCH_FILES
    if (writer::AsciiUpper(output.extension().string()) == ".HLP")
        RefuseToWriteOver(*r.source, host::query::SearchFileFor(output));
#endif
    // Read line by line as it is compiled, so that it need not fit in memory.
    std::optional<std::ifstream> in = Open(*r.source, false);
    return Keep(job, output, Compile(*in, *r.source));
}

std::optional<int> HtmlRun(Job& job) {
    const Request& r = job.request;
    if (!r.html) return std::nullopt;
    const std::filesystem::path data = r.html->second;
    writer::Bytes bytes = *ReadFile(data, false);
    std::optional<writer::Bytes> infoFile = ReadInfoFileIfAny(data.parent_path() / "VELKAR.INI", true);
    std::string pagesTitle;
    try {
        pagesTitle = HtmlTitle(r.title, infoFile, data.filename().string());
        const StoredSections check(bytes);  // a malformed file is refused before anything is written
    } catch (const std::invalid_argument& e) {
        throw Failure(e.what());
    } catch (const std::runtime_error& e) {
        throw Failure(r.html->second + ": " + e.what());
    }
    // The pages go to their files one by one as they are made.
    job.files.AddFolder(
        r.html->first,
        [bytes = std::move(bytes), pagesTitle](const writer::FileBatch::PutFile& put) {
            HtmlPages(bytes, pagesTitle, put);
        },
        HtmlListFile);
    return std::nullopt;
}

std::optional<int> ManRun(Job& job) {
    const Request& r = job.request;
    if (!r.man) return std::nullopt;
    man::Options options;
    options.sections = r.sections;
    options.language = r.lang.value_or("");
    options.jobs = r.jobs.value_or(0);
    if (r.report) options.report = &job.references;
    if (&job.err == &std::cerr && isatty(STDERR_FILENO)) options.progress = man::ShowProgress(job.err);
    return Keep(job, *r.output, man::Import(options));
}

std::optional<int> TexinfoRun(Job& job) {
    const Request& r = job.request;
    if (!r.texinfo) return std::nullopt;
    texinfo::Options options;
    options.manuals = *r.texinfo;
    return Keep(job, *r.output, texinfo::Import(options));
}

std::optional<int> SystemRun(Job& job) {
    Request& r = job.request;
    if (!r.system) return std::nullopt;
    r.systemCommand.output = r.output;
    r.systemCommand.info = r.info;
    r.systemCommand.language = r.lang;
    if (const int status = system::Run(r.systemCommand, job.files, r.edit, r.info, job.err); status != 0) return status;
    // Its data file, beside the InfoFile under the name it adds there.
    if (r.info) job.written.push_back(std::filesystem::path(*r.info).parent_path() / r.edit.add.back().first);
    return std::nullopt;
}

// After --system, which may have named its data file in the InfoFile.
std::optional<int> InfoRun(Job& job) {
    const Request& r = job.request;
    if (!r.info) return std::nullopt;
    const bool edits = r.Edits();
    if (edits) job.infoLock.emplace(*r.info);
    std::optional<writer::Bytes> infoFile = ReadInfoFileIfAny(*r.info, edits);
    try {
        if (edits) {
            if (!r.force) CheckAddedDataFiles(r.edit, *r.info, job.written);
            infoFile = UpdateInfoFile(infoFile, r.edit);
            job.files.Add(*r.info, *infoFile);
        }
        if (r.list) job.listing = ListInfoFile(*infoFile);
    } catch (const std::invalid_argument& e) {
        throw Failure(*r.info + ": " + e.what());
    }
    return std::nullopt;
}

// In this order: a decompile to standard output stands alone, and the
// InfoFile comes last.
constexpr RunKind RunKinds[] = {DecompileRun, CompileRun, HtmlRun, ManRun, TexinfoRun, SystemRun, InfoRun};

// A search file beside each data file written; one that cannot be made
// leaves searches to expand the data file, as without it.
void WriteSearchFiles(const std::vector<std::filesystem::path>& written, std::ostream& err) {
#ifdef VELKAR_HC_SEARCH_FILES
    for (const std::filesystem::path& path : written)
        if (writer::AsciiUpper(path.extension().string()) == ".HLP")
            if (const std::string problem = host::query::WriteSearchFile(path); !problem.empty())
                err << "velkar-hc: warning: no search file beside " << path.string() << ": " << problem << "\n";
#else
    (void)written, (void)err;
#endif
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Request request;
    std::string error = Parse(args, request);
    if (error.empty() && request.shown) {
        out << *request.shown;
        return 0;
    }
    if (error.empty()) error = Check(request);
    if (!error.empty()) {
        err << "velkar-hc: " << error << "\nTry 'velkar-hc --help'.\n";
        return 2;
    }
    Job job{request, out, err, {}, {}, {}, {}, {}};
    try {
        for (RunKind run : RunKinds)
            if (const std::optional<int> status = run(job)) return *status;
        std::vector<std::filesystem::path> written = job.files.Paths();
        // A decompiled source has no search file, whatever its name.
        if (request.decompile && request.output) std::erase(written, std::filesystem::path(*request.output));
        job.files.Commit();
        // Written: their bytes go before the search files read them back.
        job.files = writer::FileBatch();
        WriteSearchFiles(written, err);
        if (request.report) out << man::ReportText(job.references);
        if (request.list) out << job.listing;
    } catch (const std::runtime_error& e) {  // a Failure, a file that cannot be written, man that cannot run
        err << "velkar-hc: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {  // an input too big for the memory there is; nothing was written
        err << "velkar-hc: not enough memory for this run; nothing was written\n";
        return 1;
    }
    return out ? 0 : 1;
}

}  // namespace hc
