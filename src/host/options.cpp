/*
 * Turns the program's arguments into Options and the words of a DOS command tail, and those words
 * into the code page 866 bytes that DOS would hold. ParseOptions matches each leading "--" word
 * against OptionTable, whose entries point to small setters that check a value and store it. What
 * follows is the tail: CheckReading first weighs it against the options, then TailAsUsersTypeIt
 * may rewrite it, and last the environment fills in a home or printer that no option gave. The
 * first error ends the parse and is returned as text. BuildCommandTail is a separate later step,
 * working on the finished words.
 */
#include "host/options.h"

#include "writer/ascii.h"

namespace host {
namespace {

// Options that take a value accept it as the next word or behind "=".
enum class Takes { Nothing, Value };

// One row of the table: the name is stored without its "--", and `apply` is a plain function
// pointer, so the whole table can be constexpr. A setter for an option without a value has the
// same signature and gets an empty string.
struct OptionEntry {
    std::string_view name;
    Takes takes;
    // Returns an error, empty when the value is good.
    std::string (*apply)(Options& options, const std::string& value);
};

// The check lives here because "--home=" reaches a setter as an empty value, which would otherwise
// count as a given home and keep $VELKAR_HOME from being read.
std::string SetHome(Options& o, const std::string& v) {
    if (v.empty()) return "--home needs a folder";
    o.home = v;
    return {};
}

// Adds one letter and folder pair, in the order given. The letter is upper-cased before the
// comparisons, so "d=/a" after "D=/b" is refused as a second D:.
std::string AddDrive(Options& o, const std::string& v) {
    // Three characters are the least that hold a letter, "=" and a folder, so "D=" fails here, and
    // the size test comes first so that v[0] and v[1] exist.
    if (v.size() < 3 || v[1] != '=' || !writer::IsAsciiLetter(v[0]))
        return "--drive takes LETTER=FOLDER, as in --drive D=/srv/dos (got \"" + v + "\")";
    char letter = writer::AsciiUpper(v[0]);
    if (letter == 'C') return "drive C: is the home folder: use --home for it";
    for (auto& [known, folder] : o.drives)
        if (known == letter) return std::string("drive ") + letter + ": is given twice";
    // The folder starts behind "D=", at index 2, and may hold further "=" signs.
    o.drives.emplace_back(letter, v.substr(2));
    return {};
}

// Refuses an empty value and a lone "|". A command of blanks, as in "| ", passes here and is
// turned down by the printer when it is first used. The origin is kept so that later messages can
// say where the setting came from.
std::string SetPrinter(Options& o, const std::string& v) {
    if (v.empty() || v == "|") return "--printer needs a file or |command";
    o.printer = v;
    o.printerOrigin = "--printer";
    return {};
}

std::string SetCommand(Options& o, const std::string& v) {
    if (v.empty()) return "--command needs a command";
    o.command = v;
    return {};
}

// The optional then holds an empty string, which still counts as a request in CheckReading; code
// that asks whether --print was given must test has_value, not the text.
std::string SetPrint(Options& o, const std::string& v) {
    o.print = v;  // the empty name asks for the default section
    return {};
}

// find_first_not_of also returns npos for an empty string, so one test refuses both no text and
// text of blanks alone. The text is stored with its outer blanks.
std::string SetSearch(Options& o, const std::string& v) {
    if (v.find_first_not_of(" \t\n\r") == std::string::npos) return "--search needs a text to find";
    o.search = v;
    return {};
}

std::string SetFile(Options& o, const std::string& v) {
    if (v.empty()) return "--file needs a data file";
    o.file = v;
    return {};
}

// This setter and the next write the same field, so when both options are given the later one on
// the command line wins.
std::string SetPrinterUtf8(Options& o, const std::string&) { o.printerText = PrinterText::Utf8; return {}; }
std::string SetPrinterRaw(Options& o, const std::string&) { o.printerText = PrinterText::Raw; return {}; }
std::string SetMono(Options& o, const std::string&) { o.mono = true; return {}; }
std::string SetLinks(Options& o, const std::string&) { o.links = true; return {}; }
std::string SetNames(Options& o, const std::string&) { o.names = true; return {}; }
std::string SetOpen(Options& o, const std::string&) { o.open = true; return {}; }
std::string SetHelp(Options& o, const std::string&) { o.help = true; return {}; }
std::string SetVersion(Options& o, const std::string&) { o.version = true; return {}; }

// Parsing a new option takes a row here and a setter above; the usage text and the rules in
// CheckReading are kept by hand beside it.
constexpr OptionEntry OptionTable[] = {
    {"home", Takes::Value, SetHome},
    {"drive", Takes::Value, AddDrive},
    {"printer", Takes::Value, SetPrinter},
    {"printer-utf8", Takes::Nothing, SetPrinterUtf8},
    {"printer-raw", Takes::Nothing, SetPrinterRaw},
    {"mono", Takes::Nothing, SetMono},
    {"command", Takes::Value, SetCommand},
    {"print", Takes::Value, SetPrint},
    {"links", Takes::Nothing, SetLinks},
    {"names", Takes::Nothing, SetNames},
    {"search", Takes::Value, SetSearch},
    {"open", Takes::Nothing, SetOpen},
    {"file", Takes::Value, SetFile},
    {"help", Takes::Nothing, SetHelp},
    {"version", Takes::Nothing, SetVersion},
};

// The options that read help without the viewer go together, and with no
// command tail, which only the viewer takes.
std::string CheckReading(const Options& o) {
    // Each term counts as 0 or 1: "--print fopen --names" gives 2 and is refused. Past the next
    // line the count is 0 or 1, which the later tests rely on.
    const int requests = o.print.has_value() + o.names + o.search.has_value();
    if (requests > 1) return "--print, --names and --search are requests of their own: give one of them";
    if (o.links && !o.print) return "--links goes with --print";
    if (o.open && !o.search) return "--open goes with --search";
    if (o.open && o.file) return "--open goes without --file: the viewer reads the data files of VELKAR.INI";
    // With no request the viewer would run, and it takes its data files from VELKAR.INI, so a
    // single file would have no effect there.
    if (o.file && !requests)
        return "--file goes with --print, --names or --search; the viewer reads the data files of VELKAR.INI";
    // At most one request is left at this point, so the chain of choices names the very option
    // that was given. The tail is not rewritten yet, so the word quoted is the one the user typed.
    if (requests && !o.tail.empty())
        return std::string(o.print ? "--print" : o.names ? "--names" : "--search") + " takes no command tail (got \"" +
               o.tail.front() + "\")";
    return {};
}

// On Linux, as man takes them: -h is /h, and words without a slash are the
// name of a section, blanks and all. Words after "--" are DOS's tail as given.
void TailAsUsersTypeIt(std::vector<std::string>& tail) {
    // This goes before the search for slashes: "-h" becomes "/h", which then counts as a word with
    // a slash and keeps the tail from being made a section name.
    for (std::string& word : tail)
        if (word == "-h") word = "/h";
    // One slash anywhere, even inside a word, leaves the whole tail as separate words.
    for (const std::string& word : tail)
        if (word.find('/') != std::string::npos) return;
    // An empty tail has to stay empty, since "/S" alone would be an option the user did not give.
    if (tail.empty()) return;
    std::string name = "/S";
    // The size is above 2 once something stands behind "/S", so the first word gets no blank
    // before it: "fopen" and "mode" become the single word "/Sfopen mode".
    for (const std::string& word : tail) name += (name.size() > 2 ? " " : "") + word;
    tail = {name};
}

// Gives null for a missing environment function, an unset variable and an empty value alike, so
// callers need one test only.
const char* Lookup(const Environment& env, const char* name) {
    if (!env) return nullptr;
    const char* value = env(name);
    return value && *value ? value : nullptr;
}

}  // namespace

// Walks the words once, with `i` left on the first word of the tail. When an error is returned,
// the options set before it stay in the result, so a caller has to look at `error` first.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const Environment& env) {
    ParsedOptions result;
    Options& o = result.options;
    // Declared outside the loop because its last value marks where the tail begins.
    std::size_t i = 0;
    bool tailAsGiven = false;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            // Steps over the "--" itself, which is not part of the tail; if it was the last word,
            // `i` equals the number of words and the tail is empty.
            ++i;
            tailAsGiven = true;
            break;
        }
        // Any word that does not begin with "--" ends the host options, "-h" and "/H" included,
        // and so does an empty word. A host option placed after it belongs to the tail.
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) break;
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first "=" splits the word: "--drive=D=/srv/dos" gives the name "drive" and the
        // value "D=/srv/dos".
        if (auto eq = name.find('='); eq != std::string::npos) {
            // The value is copied out before the name is cut, since the cut removes it.
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionEntry* entry = nullptr;
        for (const auto& e : OptionTable)
            if (e.name == name) entry = &e;
        if (!entry) {
            result.error = "unknown option " + word + " (see velkar --help)";
            return result;
        }
        std::string value;
        if (entry->takes == Takes::Value) {
            // An inline value counts even when empty: "--print=" asks for the default section and
            // does not take the next word.
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, so "--print --names" looks for a
                // section called "--names". The increment keeps the loop from reading that word
                // again as an option.
                value = args[++i];
            } else {
                result.error = "--" + name + " needs a value";
                return result;
            }
        } else if (inlineValue) {
            result.error = "--" + name + " takes no value";
            return result;
        }
        if (std::string error = entry->apply(o, value); !error.empty()) {
            result.error = error;
            return result;
        }
    }
    // Everything from `i` on is copied, which is nothing when the options used up all the words.
    o.tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // Has to run before TailAsUsersTypeIt, for its message, and needs the whole command line read,
    // since the options may come in any order.
    if (std::string error = CheckReading(o); !error.empty()) {
        result.error = error;
        return result;
    }
    if (!tailAsGiven) TailAsUsersTypeIt(o.tail);
    // The environment is asked only when no option set the home, so --home wins.
    if (!o.home)
        if (const char* v = Lookup(env, "VELKAR_HOME")) o.home = v;
    // Checked only when printing: a bad setting must not stop /H.
    if (!o.printer)
        if (const char* v = Lookup(env, "VELKAR_PRINTER")) {
            o.printer = v;
            o.printerOrigin = "$VELKAR_PRINTER";
        }
    return result;
}

// Joins, converts, then checks the converted bytes; `bytes` is filled only when every check has
// passed, so a tail with an error has no bytes.
CommandTail BuildCommandTail(const std::vector<std::string>& words, const Charset& set) {
    CommandTail tail;
    std::string text;
    // Each word brings its own blank before it, which yields the leading blank too: "/Sfopen"
    // becomes " /Sfopen", 8 bytes. No words give no blank.
    for (const auto& w : words) text += " " + w;
    std::size_t bad = 0;
    auto bytes = set.ToCp866(text, &bad);
    if (!bytes) {
        // Counted in the words as given, joined by blanks: without the leading one.
        tail.error = WhyNotCp866(set, "the command tail", std::string_view(text).substr(1), bad - 1);
        return tail;
    }
    // DOS ends the tail with a carriage return, so one inside it would cut the tail short for the
    // program.
    for (unsigned char c : *bytes)
        if (c == '\r' || c == '\n' || c == 0) {
            tail.error = "the command tail cannot hold line ends or zero bytes";
            return tail;
        }
    // Measured after the conversion, because a Cyrillic letter takes two bytes in UTF-8 but one in
    // code page 866. The leading blank counts, so the joined words may have 125 characters.
    if (bytes->size() > MaxTailLength) {
        tail.error = "the command tail is " + std::to_string(bytes->size()) +
                     " characters long; DOS holds at most " + std::to_string(MaxTailLength);
        return tail;
    }
    tail.bytes = *bytes;
    return tail;
}

// Looks at the first slash alone: " /sfopen" gives 'S', and a tail whose first slash is its last
// character gives 0, as does one without a slash.
char FirstOptionLetter(std::string_view tail) {
    auto slash = tail.find('/');
    if (slash == std::string_view::npos || slash + 1 >= tail.size()) return 0;
    return writer::AsciiUpper(tail[slash + 1]);
}

// The pieces are joined into one literal when compiled, so VELKAR_SHARE_FROM_PROGRAM has to be a
// macro for a string literal. Option names and defaults are repeated here by hand and must follow
// OptionTable and ParseOptions.
std::string UsageText() {
    return "Usage: velkar [host options] [command tail]\n"
           "\n"
           "Runs VELKAR on a simulated PC and shows its screen in this terminal.\n"
           "The command tail is what DOS hands the program: /Sname shows the section\n"
           "name, /H or /? prints the program's own usage text, no option shows the\n"
           "viewer at once. Words without a slash are a section name (velkar fopen\n"
           "is velkar /Sfopen) and -h is /h; after -- the tail is handed over as is.\n"
           "\n"
           "Host options (before the command tail; -- ends them):\n"
           "  --home DIR        the folder that is drive C: and holds VELKAR.INI\n"
           "                    (default: $VELKAR_HOME, else the program's own folder\n"
           "                    when it holds VELKAR.INI, else " VELKAR_SHARE_FROM_PROGRAM " from it)\n"
           "  --drive X=DIR     the folder DIR as drive X: (any letter but C)\n"
           "  --printer DEST    printer output appended to the file DEST, or piped to\n"
           "                    a command with --printer '|lp' (default: $VELKAR_PRINTER;\n"
           "                    without either, the print spooler's default destination\n"
           "                    through lp, if there is one; else a printer fault),\n"
           "                    in the locale's character set\n"
           "  --printer-utf8    printer output in UTF-8\n"
           "  --printer-raw     printer output in the PC's own bytes (code page 866)\n"
           "  --mono            a monochrome display (video mode 7)\n"
           "  --command CMD     what /R runs under the resident copy, through /bin/sh\n"
           "                    (default: $SHELL)\n"
           "  --print NAME      write the section that the lookup of NAME finds to\n"
           "                    standard output as plain text, and end: from the first\n"
           "                    data file, the current one first, that has the name;\n"
           "                    status 1 when none has it (nothing is printed then; the\n"
           "                    empty name asks for the default section), 2 on errors\n"
           "  --links           with --print: each link between the characters STX and\n"
           "                    ETX (02h, 03h), for scripts that follow links\n"
           "  --names           list the names of every data file, one a line, the\n"
           "                    current one's first\n"
           "  --search TEXT     list the sections of every data file that hold TEXT,\n"
           "                    in any case: name, data file and line, tab-separated,\n"
           "                    best first; status 1 when none does\n"
           "  --open            with --search: the viewer on the first of them\n"
           "  --file FILE       with --print, --names or --search: read this data file,\n"
           "                    not those of VELKAR.INI\n"
           "  --help            this text\n"
           "  --version         the version\n"
           "\n"
           "Keys in the viewer are those of the PC: arrows, PgUp, PgDn, Home, End,\n"
           "Enter, Esc, F1 to F10. Ctrl+Z suspends velkar; fg brings it back.\n"
           "\n"
           "/R keeps VELKAR resident and runs your shell (or --command) in this\n"
           "terminal; the hot key (Alt+? by default) shows the help for the word\n"
           "under the cursor. velkar /D typed there removes the copy.\n";
}

}  // namespace host
