// Host options, their errors, and the command tail handed to the program.
#include "host/options.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using host::ParseOptions;

// Stands in for getenv: a name not in the map gives null, while one set to an empty string gives
// "". The pointer leads into the map the lambda holds, so it is good only while that function
// object lives.
host::Environment EnvironmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

struct ErrorCase {
    std::vector<std::string> args;
    const char* says;  // a part of the message
};

TEST(ParseOptions, RefusesBadHostOptions) {
    // Option names are matched by case, so --Home is unknown, but drive letters are not: D= and d=
    // are the same drive given twice, and c= is refused like C=. The later rows combine options
    // that are each well formed but do not go together.
    const ErrorCase cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--home"}, "--home needs a value"},
        {{"--home="}, "--home needs a folder"},
        {{"--printer"}, "--printer needs a value"},
        {{"--printer", "|"}, "--printer needs a file or |command"},
        {{"--drive", "D"}, "LETTER=FOLDER"},
        {{"--drive", "1=/tmp"}, "LETTER=FOLDER"},
        {{"--drive", "c=/tmp"}, "use --home"},
        {{"--drive", "D=/a", "--drive", "d=/b"}, "given twice"},
        {{"--mono=yes"}, "--mono takes no value"},
        {{"--mono", "--Home", "/x"}, "unknown option --Home"},
        {{"--print"}, "--print needs a value"},
        {{"--file="}, "--file needs a data file"},
        {{"--print", "fopen", "/Sfopen"}, "--print takes no command tail (got \"/Sfopen\")"},
        {{"--names", "x"}, "--names takes no command tail"},
        {{"--names", "--print", "x"}, "give one of them"},
        {{"--search", "x", "--names"}, "give one of them"},
        {{"--links", "/Sfopen"}, "--links goes with --print"},
        {{"--links", "--names"}, "--links goes with --print"},
        {{"--links", "--search", "x"}, "--links goes with --print"},
        {{"--file", "A.HLP"}, "--file goes with --print, --names or --search"},
        {{"--search", " \t "}, "--search needs a text to find"},
        {{"--search", "x", "/Sfopen"}, "--search takes no command tail (got \"/Sfopen\")"},
        {{"--open", "/Sfopen"}, "--open goes with --search"},
        {{"--search", "x", "--open", "--file", "A.HLP"}, "--open goes without --file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The environment is empty, so the error can come only from the arguments. A parse that
        // succeeds leaves the error empty, and the search for the message then fails the case.
        auto parsed = ParseOptions(c.args, EnvironmentOf({}));
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
}

TEST(ParseOptions, HostOptionsComeFirstAndTheRestIsTheTail) {
    // The value of --drive=d=/srv starts after the first equals sign, which leaves d=/srv to be
    // split again into letter and folder; the letter is stored as a capital. /Sfopen ends the host
    // options, so the second --mono is kept as a word of the tail.
    auto parsed = ParseOptions({"--mono", "--home", "/h", "--drive=d=/srv", "--printer-utf8", "/Sfopen", "--mono"},
                               EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    const auto& o = parsed.options;
    EXPECT_TRUE(o.mono);
    EXPECT_EQ(o.printerText, host::PrinterText::Utf8);
    EXPECT_EQ(o.home, "/h");
    ASSERT_EQ(o.drives.size(), 1u);
    EXPECT_EQ(o.drives[0].first, 'D');
    EXPECT_EQ(o.drives[0].second, "/srv");
    EXPECT_EQ(o.tail, (std::vector<std::string>{"/Sfopen", "--mono"}));

    // "--" ends the host options, so the tail may begin with "--".
    parsed = ParseOptions({"--home=/h", "--", "--help"}, EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.options.help);
    EXPECT_EQ(parsed.options.tail, (std::vector<std::string>{"--help"}));

    // A single dash is the tail's (here, with no slash, a section name).
    parsed = ParseOptions({"-x", "--mono"}, EnvironmentOf({}));
    // Once -x has begun the tail, --mono is no longer read as an option. With no slash in either
    // word, both are joined by a blank behind one /S.
    EXPECT_FALSE(parsed.options.mono);
    EXPECT_EQ(parsed.options.tail, (std::vector<std::string>{"/S-x --mono"}));
}

// Words as a man user types them: a name is a section name, -h the usage;
// a tail with a slash, or after "--", is DOS's as given.
TEST(ParseOptions, TailAsUsersTypeIt) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> tail;
    };
    // Without a slash the words become one argument: open, a, file give "/Sopen a file". A slash
    // in a later word is enough to leave them all as they are, as in fopen /R. A leading -h turns
    // into /h and the words after it stay separate. Letters outside ASCII pass through here
    // unchanged; the code page comes later, in BuildCommandTail.
    const Case cases[] = {
        {{"fopen"}, {"/Sfopen"}},
        {{"--mono", "fopen"}, {"/Sfopen"}},
        {{"open", "a", "file"}, {"/Sopen a file"}},
        {{"\xd0\xbf\xd1\x80\xd0\xb8"}, {"/S\xd0\xbf\xd1\x80\xd0\xb8"}},
        {{"-h"}, {"/h"}},
        {{"-h", "fopen"}, {"/h", "fopen"}},
        {{"/Sfopen"}, {"/Sfopen"}},
        {{"/S", "fopen"}, {"/S", "fopen"}},
        {{"fopen", "/R"}, {"fopen", "/R"}},
        {{"--", "fopen"}, {"fopen"}},
        {{"--", "-h"}, {"-h"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto parsed = ParseOptions(c.args, EnvironmentOf({}));
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.tail, c.tail);
    }
}

// The help read without the viewer: the name may be empty (the default
// section) and the options may come in any order before it ends.
TEST(ParseOptions, ReadingHelpWithoutTheViewer) {
    // --links stands before the --print it depends on, so whether options go together can be
    // judged only after all of them have been read.
    auto parsed = ParseOptions({"--links", "--print", "fopen", "--file", "C.HLP"}, EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.print, "fopen");
    EXPECT_TRUE(parsed.options.links);
    EXPECT_EQ(parsed.options.file, "C.HLP");
    // fopen was taken as the value of --print, so it does not count as a tail, which --print would
    // refuse.
    EXPECT_TRUE(parsed.options.tail.empty());

    // An equals sign with nothing after it is a value, the empty name; --print as the last word
    // with no equals sign is an error instead.
    parsed = ParseOptions({"--print="}, EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.print, "");

    parsed = ParseOptions({"--names"}, EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.names);
    // Unset, which differs from the empty name above: the one means no printing was asked for, the
    // other asks for the default section.
    EXPECT_FALSE(parsed.options.print);

    parsed = ParseOptions({"--open", "--search=open a file"}, EnvironmentOf({}));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.search, "open a file");
    EXPECT_TRUE(parsed.options.open);
}

TEST(ParseOptions, PrinterTextIsTheLocalesUnlessAskedOtherwise) {
    struct Case {
        std::vector<std::string> args;
        host::PrinterText text;
    };
    const Case cases[] = {
        {{}, host::PrinterText::Locale},
        {{"--printer-utf8"}, host::PrinterText::Utf8},
        {{"--printer-raw"}, host::PrinterText::Raw},
        {{"--printer-raw", "--printer-utf8"}, host::PrinterText::Utf8},  // the last one holds
    };
    for (const auto& c : cases) {
        auto parsed = ParseOptions(c.args, EnvironmentOf({}));
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.printerText, c.text) << testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, EnvironmentGivesDefaultsThatOptionsOverride) {
    auto env = EnvironmentOf({{"VELKAR_HOME", "/env/home"}, {"VELKAR_PRINTER", "|lp"}});
    auto parsed = ParseOptions({}, env);
    EXPECT_EQ(parsed.options.home, "/env/home");
    EXPECT_EQ(parsed.options.printer, "|lp");
    EXPECT_EQ(parsed.options.printerOrigin, "$VELKAR_PRINTER");  // named when printing fails

    // Both variables are still set here, so this shows the options winning, and the origin
    // changing along with the value.
    parsed = ParseOptions({"--home", "/mine", "--printer", "out.txt"}, env);
    EXPECT_EQ(parsed.options.home, "/mine");
    EXPECT_EQ(parsed.options.printer, "out.txt");
    EXPECT_EQ(parsed.options.printerOrigin, "--printer");

    // A variable set to nothing counts as not set and is no error, unlike --home= on the command
    // line.
    parsed = ParseOptions({}, EnvironmentOf({{"VELKAR_HOME", ""}, {"VELKAR_PRINTER", ""}}));
    EXPECT_FALSE(parsed.options.home);
    EXPECT_FALSE(parsed.options.printer);
}

TEST(CommandTail, IsWhatDosHandsOverInCodePage866) {
    struct Case {
        std::vector<std::string> words;
        std::string bytes;
    };
    // A blank goes before each word, the first included, so one word /Sfopen gives 9 bytes and no
    // words give none. Blanks inside a word are kept as they are. Each Cyrillic letter is two
    // bytes in UTF-8 and one in the result.
    const Case cases[] = {
        {{}, ""},
        {{"/Sfopen"}, " /Sfopen"},
        {{"/S", "fopen"}, " /S fopen"},
        {{"/S  two  blanks"}, " /S  two  blanks"},
        {{"/S\xd0\xbf\xd1\x80\xd0\xb8"}, " /S\xaf\xe0\xa8"},  // при
        {{"/S\xe2\x95\x90"}, " /S\xcd"},                      // a box-drawing line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto tail = host::BuildCommandTail(c.words);
        EXPECT_EQ(tail.error, "");
        EXPECT_EQ(tail.bytes, c.bytes);
    }
}

// Arguments come in the locale's set.
TEST(CommandTail, ComesInTheLocalesSet) {
    const host::Charset koi8("KOI8-R"), cp1251("CP1251");
    // The same three letters have other bytes in each set, yet both calls must end in the same
    // code page 866 bytes as the UTF-8 case above.
    EXPECT_EQ(host::BuildCommandTail({"/S\xd0\xd2\xc9"}, koi8).bytes, " /S\xaf\xe0\xa8");  // при
    EXPECT_EQ(host::BuildCommandTail({"/S\xef\xf0\xe8"}, cp1251).bytes, " /S\xaf\xe0\xa8");
    // The euro sign of code page 1251, quoted as it came.
    auto refused = host::BuildCommandTail({"/S\x88x"}, cp1251);
    // The character is valid in its own set but has no place in code page 866, so the whole tail
    // is refused and no partial bytes are returned.
    EXPECT_EQ(refused.bytes, "");
    EXPECT_NE(refused.error.find("lacks: \"\x88\""), std::string::npos) << refused.error;
    // Bytes that make no character of the set.
    EXPECT_NE(host::BuildCommandTail({"/S\xd0"}).error.find("not valid UTF-8 at byte 3"), std::string::npos);
    // Code page 1251 assigns no character to 0x98. Positions count from 1, so the byte after /S is
    // byte 3.
    EXPECT_NE(host::BuildCommandTail({"/S\x98"}, cp1251).error.find("not valid text of the locale's character set at byte 3"),
              std::string::npos);
}

TEST(CommandTail, RefusesWhatDosCannotHold) {
    // Well-formed UTF-8, but code page 866 has no euro sign; the message repeats the character.
    EXPECT_NE(host::BuildCommandTail({"/S\xe2\x82\xac"}).error.find("\xe2\x82\xac"), std::string::npos);
    // Overlong forms, surrogates and values past U+10FFFF are no characters:
    // C0 AF is not a slash.
    for (const char* bad : {"\xc0\xafh", "/S\xc1\x9b", "/S\xed\xa0\x80", "/S\xf4\x90\x80\x80"}) {
        auto tail = host::BuildCommandTail({"/Sa", bad});
        // The position runs over the joined words without the leading blank. /Sa takes bytes 1 to
        // 3 and the blank between is byte 4, so the second word starts at 5; where it begins with
        // /S, the bad byte is at 7.
        EXPECT_NE(tail.error.find("not valid UTF-8 at byte " + std::string(bad[0] == '/' ? "7" : "5")),
                  std::string::npos)
            << tail.error;
    }
    EXPECT_NE(host::BuildCommandTail({"a\nb"}).error, "");
    // One less than the limit, because the leading blank counts too: this word fills the tail
    // exactly, and one more x is refused rather than cut off.
    std::string longest(host::MaxTailLength - 1, 'x');
    EXPECT_EQ(host::BuildCommandTail({longest}).error, "");
    EXPECT_EQ(host::BuildCommandTail({longest}).bytes.size(), host::MaxTailLength);
    EXPECT_NE(host::BuildCommandTail({longest + "x"}).error, "");
}

TEST(CommandTail, FirstOptionLetter) {
    struct Case {
        const char* tail;
        char letter;
    };
    // The letter after the first slash decides, given as a capital: " x /d /h" gives D, not H.
    // Zero means there is no option, either because there is no slash or because nothing follows
    // it, as in " fopen/".
    static constexpr Case cases[] = {
        {" /sfopen", 'S'}, {" /R", 'R'}, {" x /d /h", 'D'}, {" fopen", 0}, {" fopen/", 0}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(host::FirstOptionLetter(c.tail), c.letter) << c.tail;
}

}  // namespace
