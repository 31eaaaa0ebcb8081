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

#include "hc/hc.h"
#include "hc/man/man.h"
#include "hc/system/system.h"
#include "hc/texinfo/texinfo.h"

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
    std::string name = source.stem().string();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return source.parent_path() / (name + ".HLP");
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> source, output, decompile, info, title, man, lang;
    std::optional<unsigned> jobs;
    bool report = false;
    man::Report references;
    std::optional<std::pair<std::string, std::string>> html;  // folder, data file
    std::optional<std::vector<std::string>> texinfo;          // the manuals named, none for all
    bool system = false;
    system::Command systemCommand;
    InfoEdit edit;
    bool list = false, force = false;
    auto usage = [&](const std::string& message) {
        err << "velkar-hc: " << message << "\nTry 'velkar-hc --help'.\n";
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::size_t count) { return i + count < args.size(); };
        if (a == "-h" || a == "--help") {
            out << Usage;
            return 0;
        } else if (a == "--version") {
            out << "velkar-hc " VELKAR_VERSION "\n";
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(1)) return usage(a + " needs a file name");
            output = args[++i];
        } else if (a == "--decompile") {
            if (!value(1)) return usage(a + " needs a data file");
            decompile = args[++i];
        } else if (a == "--man") {
            if (!value(1)) return usage(a + " needs sections, as 2,3");
            man = args[++i];
        } else if (a == "--texinfo") {
            texinfo.emplace();
            while (i + 1 < args.size() && !args[i + 1].starts_with("-")) texinfo->push_back(args[++i]);
        } else if (a == "--jobs") {
            if (!value(1)) return usage(a + " needs a number");
            const std::string& n = args[++i];
            if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
                return usage(a + " needs a number from 1, not '" + n + "'");
            jobs = static_cast<unsigned>(std::stoul(n));
        } else if (a == "--report") {
            report = true;
        } else if (a == "--system") {
            system = true;
        } else if (a == "--cache" || a == "--hint") {
            if (!value(1)) return usage(a + (a == "--cache" ? " needs a file name" : " needs a command"));
            (a == "--cache" ? systemCommand.cache : systemCommand.hint) = args[++i];
        } else if (a == "--lang") {
            if (!value(1)) return usage(a + " needs a language, as ru");
            lang = args[++i];
        } else if (a == "--info") {
            if (!value(1)) return usage(a + " needs an InfoFile");
            info = args[++i];
        } else if (a == "--add") {
            if (!value(2)) return usage("--add needs a path and a title");
            edit.add.emplace_back(args[i + 1], args[i + 2]);
            i += 2;
        } else if (a == "--remove") {
            if (!value(1)) return usage(a + " needs a path");
            edit.remove.push_back(args[++i]);
        } else if (a == "--current") {
            if (!value(1)) return usage(a + " needs a path");
            edit.current = args[++i];
        } else if (a == "--html") {
            if (!value(2)) return usage("--html needs a folder and a data file");
            html.emplace(args[i + 1], args[i + 2]);
            i += 2;
        } else if (a == "--title") {
            if (!value(1)) return usage(a + " needs a title");
            title = args[++i];
        } else if (a == "--list") {
            list = true;
        } else if (a == "--force") {
            force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            if (source) return usage("one source at a time");
            source = a;
        }
    }
    bool edits = !edit.add.empty() || !edit.remove.empty() || edit.current;
    if ((edits || list) && !info) return usage("--add, --remove, --current and --list need --info");
    if (info && !edits && !list && !system) return usage("--info needs --add, --remove, --current or --list");
    if (decompile && source) return usage("--decompile takes no source");
    if (decompile && info) return usage("--decompile and --info are separate runs");
    if (title && !html) return usage("--title needs --html");
    if (html && (source || decompile || info || output || man || texinfo)) return usage("--html is a run of its own");
    if (!source && !decompile && !info && !html && !man && !texinfo && !system) return usage("nothing to do");
    if (system && (source || decompile || man || texinfo || html))
        return usage("--system takes no source, --decompile, --man, --texinfo or --html");
    if ((systemCommand.cache || systemCommand.hint) && !system) return usage("--cache and --hint go with --system");
    if (texinfo) {
        if (source || decompile || man) return usage("--texinfo takes no source, --decompile or --man");
        if (!output) return usage("--texinfo needs -o FILE, the data file to write");
    }
    std::optional<std::vector<std::string>> sections;
    if (man) {
        if (source || decompile) return usage("--man takes no source and no --decompile");
        if (!output) return usage("--man needs -o FILE, the data file to write");
        if (!(sections = man::ParseSections(*man))) return usage("--man needs sections, as 2,3, not '" + *man + "'");
    }
    if (lang && !man && !system) return usage("--lang goes with --man or --system");
    if ((jobs || report) && !man) return usage("--jobs and --report go with --man");
    if (force && edit.add.empty()) return usage("--force goes with --add");

    try {
        writer::FileBatch files;
        std::vector<std::filesystem::path> written;  // the data files among them
        // Held until the InfoFile is written, from before it is read.
        std::optional<writer::ChangeLock> infoLock;
        if (decompile) {
            writer::Bytes data = *ReadFile(*decompile, false);
            // Read whole first: a malformed file is refused before anything is written.
            std::optional<StoredSections> checked;
            try {
                checked.emplace(data);
            } catch (const std::runtime_error& e) {
                throw Failure(*decompile + ": " + e.what());
            }
            checked.reset();
            if (!output) {
                Decompile(data, [&](std::string_view piece) { out.write(piece.data(), std::streamsize(piece.size())); });
                return out ? 0 : 1;
            }
            files.Add(*output, [data = std::move(data)](const writer::FileBatch::Write& write) {
                Decompile(data, [&](std::string_view piece) {
                    write(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
                });
            });
        }
        if (source) {
            // Read line by line as it is compiled, so that it need not fit in memory.
            std::optional<std::ifstream> in = Open(*source, false);
            Compiled compiled = Compile(*in, *source);
            for (const Diagnostic& d : compiled.diagnostics) err << d.Format() << "\n";
            if (compiled.Failed()) return 1;
            written.push_back(output ? std::filesystem::path(*output) : DataFileFor(*source));
            files.Add(written.back(), std::move(compiled.data));
        }
        if (html) {
            const std::filesystem::path data = html->second;
            writer::Bytes bytes = *ReadFile(data, false);
            std::optional<writer::Bytes> infoFile = ReadInfoFileIfAny(data.parent_path() / "VELKAR.INI", true);
            std::string pagesTitle;
            try {
                pagesTitle = HtmlTitle(title, infoFile, data.filename().string());
                const StoredSections check(bytes);  // a malformed file is refused before anything is written
            } catch (const std::invalid_argument& e) {
                throw Failure(e.what());
            } catch (const std::runtime_error& e) {
                throw Failure(html->second + ": " + e.what());
            }
            // The pages go to their files one by one as they are made.
            files.AddFolder(
                html->first,
                [bytes = std::move(bytes), pagesTitle](const writer::FileBatch::PutFile& put) {
                    HtmlPages(bytes, pagesTitle, put);
                },
                HtmlListFile);
        }
        if (man) {
            man::Options options;
            options.sections = *sections;
            options.language = lang.value_or("");
            options.jobs = jobs.value_or(0);
            if (report) options.report = &references;
            if (&err == &std::cerr && isatty(STDERR_FILENO)) options.progress = man::ShowProgress(err);
            Compiled imported = man::Import(options);
            for (const Diagnostic& d : imported.diagnostics) err << d.Format() << "\n";
            if (imported.Failed()) return 1;
            written.push_back(*output);
            files.Add(*output, std::move(imported.data));
        }
        if (texinfo) {
            texinfo::Options options;
            options.manuals = *texinfo;
            Compiled imported = texinfo::Import(options);
            for (const Diagnostic& d : imported.diagnostics) err << d.Format() << "\n";
            if (imported.Failed()) return 1;
            written.push_back(*output);
            files.Add(*output, std::move(imported.data));
        }
        if (system) {
            systemCommand.output = output;
            systemCommand.info = info;
            systemCommand.language = lang;
            if (const int status = system::Run(systemCommand, files, edit, info, err); status != 0) return status;
            // Its data file, beside the InfoFile under the name it adds there.
            if (info) written.push_back(std::filesystem::path(*info).parent_path() / edit.add.back().first);
        }
        std::string listing;
        edits = edits || !edit.add.empty();
        if (info) {
            if (edits) infoLock.emplace(*info);
            std::optional<writer::Bytes> infoFile = ReadInfoFileIfAny(*info, edits);
            try {
                if (edits) {
                    if (!force) CheckAddedDataFiles(edit, *info, written);
                    infoFile = UpdateInfoFile(infoFile, edit);
                    files.Add(*info, *infoFile);
                }
                if (list) listing = ListInfoFile(*infoFile);
            } catch (const std::invalid_argument& e) {
                throw Failure(*info + ": " + e.what());
            }
        }
        files.Commit();
        if (report) out << man::ReportText(references);
        if (list) out << listing;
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
