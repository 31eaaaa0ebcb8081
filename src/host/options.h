// The program's host options and the DOS command tail behind them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/charset.h"

namespace host {

// What printer output is written in.
enum class PrinterText {
    Locale,  // the locale's character set
    Utf8,    // --printer-utf8
    Raw,     // --printer-raw: the PC's own bytes, code page 866
};

struct Options {
    std::optional<std::string> home;                  // --home, else $VELKAR_HOME
    std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR, letter upper-cased
    std::optional<std::string> printer;                // --printer, else $VELKAR_PRINTER
    std::string printerOrigin;                         // which of the two gave it
    PrinterText printerText = PrinterText::Locale;
    std::optional<std::string> command;               // --command: what /R runs
    bool mono = false;
    std::optional<std::string> print;  // --print NAME: the section as text
    bool links = false;                // --links: its links marked
    bool names = false;                // --names: the data file's names
    std::optional<std::string> search;  // --search TEXT: the sections that hold it
    bool open = false;                 // --open: the viewer on the first of them
    std::optional<std::string> file;   // --file: one data file, no InfoFile
    bool help = false;
    bool version = false;
    std::vector<std::string> tail;  // the words of the command tail
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the options are good
};

using Environment = std::function<const char*(const char*)>;

// Host options come first and begin with "--"; the first other word, or the
// words after "--", are the command tail. In a tail of the first kind "-h"
// is "/h", and words without a slash are one section name ("fopen" is
// "/Sfopen"); the words after "--" are the tail exactly as given. Empty environment
// values count as unset.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const Environment& env);

// The command tail as DOS hands it over: the words, in `set`, joined with
// single blanks behind one leading blank (empty when there are none), in
// code page 866.
struct CommandTail {
    std::string bytes;
    std::string error;
};
constexpr std::size_t MaxTailLength = 126;  // PSP 81h..FFh less the closing CR
CommandTail BuildCommandTail(const std::vector<std::string>& words, const Charset& set = LocaleCharset());

// The option letter behind the tail's first slash, upper-cased (0: none).
char FirstOptionLetter(std::string_view tail);

std::string UsageText();

}  // namespace host
