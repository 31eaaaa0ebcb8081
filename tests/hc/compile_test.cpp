// Help source to section texts: the text each construct gives, the errors
// with their positions, and the warnings that still let the file be written.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "hc/hc.h"
#include "writer/cp866.h"

namespace {

// The text of one section (or of the default section, for name "") in the
// data file, its name upper-cased as the tree holds it.
std::string TextOf(const hc::Compiled& c, const std::string& name) {
    // A failed compile has no data to read. The empty text returned here makes the caller's
    // comparison fail, next to the diagnostics it reports.
    if (c.data.empty()) return {};
    for (const auto& s : hc::ReadSections(c.data))
        if (s.name == name) return s.text;
    // Without this a misspelt name would look like a section with no text.
    ADD_FAILURE() << "no section " << name;
    return {};
}

std::string Cp(std::string_view utf8) { return *cp866::FromUtf8(utf8); }

// Repeats a whole string, as a letter like Ж takes two bytes in UTF-8 and the fill constructor of
// std::string repeats a single char.
std::string Repeated(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The messages as an editor reads them, one a line: a source read as a
// stream gives the same.
std::string Messages(const hc::Compiled& c) {
    std::string all;
    for (const hc::Diagnostic& d : c.diagnostics) all += d.Format() + "\n";
    return all;
}

// Pins the exact bytes of a section's text. A link is 05, its words, 04; an accent is 07, its
// words, 04; a row ends with a carriage return.
TEST(Compile, GivesEachConstructItsText) {
    struct Case {
        const char* what;
        const char* source;
        const char* name;
        // The expected bytes, in code page 866 and not in UTF-8.
        std::string text;
    };
    // Literals are split after codes such as \x05 because a C++ hexadecimal escape takes every hex
    // digit that follows: "\x05F" would be one character, 5F. Most sources use "# X |", whose
    // empty heading leaves just the text of the construct. In the link inside an accent, the
    // link's 04 ends the accent too, so 07 is written again before " c". In the tab case, "a"
    // fills column 1 and seven blanks bring "b" to column 9.
    const Case cases[] = {
        {"heading is the name, as the first link", "# Fopen\nabc\n", "FOPEN", "\x05" "Fopen\x04\r" "abc\r"},
        {"heading of its own", "# FOPEN | Open a file\n", "FOPEN", "\x05" "Open a file\x04\r"},
        {"no heading", "# X |\nabc", "X", "abc\r"},
        {"default heading", "#default Contents\n\nx\n", "", "\x05" "Contents\x04\r\rx\r"},
        {"default heading after a bar", "#default | Contents\n", "", "\x05" "Contents\x04\r"},
        {"default without a heading, after a bar", "#default |\nx\n", "", "x\r"},
        {"default heading that starts with a bar", "#default \\| x\n", "", "\x05" "| x\x04\r"},
        {"typographic characters", "# X |\n«Да» — „нет“… ‘ок’ 1–2\n", "X", Cp("\"Да\" - \"нет\"... 'ок' 1-2") + "\r"},
        {"no-break space is code page 866's own", "# X |\n5\u00A0кг\n", "X", "5\xFF" + Cp("кг") + "\r"},
        {"link and accent", "# X |\nsee [FCLOSE] and {this}.\n", "X", "see \x05" "FCLOSE\x04 and \x07this\x04.\r"},
        {"link inside an accent", "# X |\n{a [B] c}\n", "X", "\x07" "a \x05" "B\x04\x07 c\x04\r"},
        {"hexadecimal escape kept as written", "# X |\n\\x0d\\x41\n", "X", "\x08" "0d\x08" "41\r"},
        {"raw code", "# X |\n\\c06a\\c0D\n", "X", "\x06" "a\r\r"},
        {"punctuation escapes", "# X |\n\\[\\]\\{\\}\\\\\\#\n", "X", "[]{}\\#\r"},
        {"line start escapes", "# X |\n\\# not a heading\n\\; not a comment\n", "X", "# not a heading\r; not a comment\r"},
        {"glyphs of marks show as characters", "# X |\n\u2666\u266A\u2663\n", "X", "\x08" "04\x08" "0D\x08" "05\r"},
        {"glyphs of other codes", "# X |\n\u263A\u25CB\n", "X", "\x01\x09\r"},
        {"cyrillic", "# X |\nПривет, ёж\n", "X", Cp("Привет, ёж") + "\r"},
        {"comments are dropped", "# X |\n; a note\na\n", "X", "a\r"},
        {"continuation joins lines", "# X |\nab\\\ncd\n", "X", "abcd\r"},
        {"last line without a line end", "# X |\nab\\\n", "X", "ab"},
        {"trailing blank lines dropped, inner kept", "# X |\na\n\nb\n\n\n", "X", "a\r\rb\r"},
        {"an empty escape keeps a blank line", "# X |\na\n\\&\n\n", "X", "a\r\r"},
        {"trailing white space dropped", "# X |\na  \t\n", "X", "a\r"},
        {"escaped blank at the end kept", "# X |\na \\&\n", "X", "a \r"},
        {"verbatim keeps brackets and #", "# X |\n```\n#include <a[1]>\n{ }\\x41\n```\n", "X", "#include <a[1]>\r{ }\\x41\r"},
        {"tabs expand to columns of 8", "# X |\n```\na\tb\n```\n", "X", "a       b\r"},
        {"carriage returns of the source ignored", "# X |\r\na\r\n", "X", "a\r"},
    };
    for (const Case& c : cases) {
        hc::Compiled compiled = hc::Compile(c.source, "t.src");
        // Only errors count here, as most of these sources have no #default and draw a warning for
        // it.
        for (const auto& d : compiled.diagnostics)
            if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << c.what << ": " << d.Format();
        EXPECT_EQ(TextOf(compiled, c.name), c.text) << c.what;
    }
}

TEST(Compile, NamesAreUpperCasedOnlyInTheTree) {
    hc::Compiled c = hc::Compile("#default D\n# fopen\n# ёж\n", "t.src");
    ASSERT_FALSE(c.Failed());
    ASSERT_FALSE(c.data.empty());
    std::vector<hc::StoredSection> stored = hc::ReadSections(c.data);
    // The default section and the two named ones, with the default first.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].name, "FOPEN");
    // The heading keeps the case it was written in, though the name beside it does not.
    EXPECT_EQ(stored[1].text, "\x05" "fopen\x04\r");
    // Ё lies apart from the other capital letters in code page 866, so a fixed distance between
    // cases would get it wrong.
    EXPECT_EQ(stored[2].name, Cp("ЁЖ"));
}

// A line of n printable characters, with marks and escapes that take no
// extra cells.
std::string Row(unsigned n) { return "{" + std::string(n - 1, 'a') + "}\\x41"; }

// Text that the coder cannot shrink, as source lines of 70 characters:
// 16153 characters make 16384 bytes with their line ends.
std::string Incompressible(std::size_t chars) {
    // The fixed seed gives the same text on every run. The engine is used directly because the
    // standard fixes its numbers, while those of the library's distributions may differ between
    // implementations.
    std::mt19937 rng(5);
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) {
        // The byte falls in 21h to FEh, as the largest remainder is DDh and 21h + DDh = FEh. This
        // leaves out the blank, which would be dropped at a line's end. Characters that the source
        // syntax gives a meaning to are drawn again.
        std::uint8_t b;
        do b = static_cast<std::uint8_t>(0x21 + rng() % 0xDE);
        while (std::string_view("\\[]{}#;`").find(char(b)) != std::string_view::npos);
        // Breaks the line before every 70th character but the first. For 16153 characters that is
        // 230 breaks, and the line end added last makes 231: 16153 + 231 = 16384 bytes of text.
        if (i % 70 == 0) out += i ? "\n" : "";
        // The source is UTF-8, so the glyph may take several bytes here, though it is one byte in
        // the compiled text.
        cp866::AppendUtf8(out, cp866::Glyph(b));
    }
    return out + "\n";
}

TEST(Compile, ReportsErrorsWhereTheyAre) {
    struct Case {
        const char* what;
        std::string source;
        // Both count from 1, and a column is a character, not a byte.
        unsigned line, column;
        // A part of the message is enough, so the rest of its wording may change.
        const char* message;
    };
    const std::string name65(65, 'N');
    // A row that is too long is reported at its 78th cell. Row(78) has a brace at column 1, 77
    // letters in columns 2 to 78 and a brace at 79, so the escape at column 80 is the 78th cell.
    // With 40 letters before a continuation, it is the 38th letter of the next line. A tab counts
    // as the 8 cells it expands to, so 70 letters after one reach 78 at column 71. Errors about a
    // whole text are placed at the section's heading.
    const Case cases[] = {
        {"character outside code page 866", "# X\nprice 5\u20AC\n", 2, 8, "not in code page 866"},
        {"control character", "# X\na\x01\n", 2, 2, "control character"},
        {"invalid UTF-8", "# X\nab\xFF\n", 2, 3, "UTF-8"},
        {"overlong slash", "# X\nab\xC0\xAF\n", 2, 3, "not valid UTF-8"},
        {"overlong bracket, no link", "# X\n\xC1\x9B" "X]\n", 2, 1, "not valid UTF-8"},
        {"surrogate", "# X\na\xED\xA0\x80\n", 2, 2, "not valid UTF-8"},
        {"past U+10FFFF", "# X\n\xF4\x90\x80\x80\n", 2, 1, "not valid UTF-8"},
        {"minus sign, with a suggestion", "# X\n5 \u2212 3\n", 2, 3, "U+2212 '\u2212' is not in code page 866; write '-' instead"},
        {"character outside code page 866 in a name", "# A\u20ACB\n", 1, 4, "write 'EUR' instead"},
        {"name of 65 characters", "# " + name65 + "\n", 1, 3, "at most 64"},
        {"name used twice, in another case", "# FOPEN\n# x\n# fopen\n", 3, 3, "already defined at line 1"},
        {"second default", "#default A\n#default B\n", 2, 1, "second #default"},
        {"empty name", "# | heading\n", 1, 3, "needs a name"},
        {"line of 78 characters", "# X\n" + Row(78) + "\n", 2, 80, "longer than 77"},
        {"heading of 78 characters", "# X | " + std::string(78, 'h') + "\n", 1, 84, "longer than 77"},
        {"rows count across a continuation", "# X\n" + std::string(40, 'a') + "\\\n" + std::string(40, 'b') + "\n", 3, 38,
         "longer than 77"},
        {"text of 16385 bytes", "# X |\n" + std::string(16384, '\n') + "\\&\n", 1, 1, "at most 16384"},
        {"over 3FFFh bytes even compressed", "# X |\n" + Incompressible(16153), 1, 1, "even compressed"},
        {"link not closed", "# X\nsee [FOPEN\n", 2, 5, "does not end on its line"},
        {"accent not closed", "# X\n{a\n", 2, 1, "does not end on its line"},
        {"stray closing bracket", "# X\na]\n", 2, 2, "without '['"},
        {"empty link", "# X\n[]\n", 2, 1, "empty link"},
        {"link of 65 characters", "# X\n[" + name65 + "]\n", 2, 1, "at most 64"},
        {"unknown escape", "# X\n\\q\n", 2, 1, "unknown escape"},
        {"short hexadecimal escape", "# X\n\\x4\n", 2, 1, "two hexadecimal digits"},
        {"unknown directive", "# X\n#include <stdio.h>\n", 2, 1, "unknown directive"},
        {"text before the first heading", "hello\n# X\n", 1, 1, "before the first section"},
        {"unclosed block", "# X\n```\ncode\n", 2, 1, "not closed"},
        // Columns count characters, whatever their bytes and the line's end.
        {"after letters of two bytes", "# X\nЖЖЖ]\n", 2, 4, "without '['"},
        {"after characters of three and four bytes", "# X\n\u2666\U0001F600\\q\n", 2, 2, "not in code page 866"},
        {"invalid UTF-8 after letters", "# X\nЖё\xFF\n", 2, 3, "not valid UTF-8"},
        {"after a CR LF line end", "# X\r\nab\r\nЖ]\r\n", 3, 2, "without '['"},
        {"on the last line, without a line end", "# X\na\nЖ\\q", 3, 2, "unknown escape"},
        {"row of 78 letters of two bytes", "# X\n" + Repeated("Ж", 78) + "\n", 2, 78, "longer than 77"},
        {"row long after a tab and letters", "# X\n\t" + Repeated("Ж", 70) + "\n", 2, 71, "longer than 77"},
        {"far into a long line", "#wide\n# X\n" + Repeated("Ж", 3000) + "\\q\n", 3, 3001, "unknown escape"},
        {"before an earlier message's place", "# ЖЖ\n# жж | Ж" + std::string(90, 'h') + "\n", 2, 3, "already defined"},
        {"link in a long line, not closed", "#wide\n# X\n" + Repeated("ё", 500) + "[Ж\n", 3, 501,
         "does not end on its line"},
    };
    for (const Case& c : cases) {
        hc::Compiled compiled = hc::Compile(c.source, "guide.src");
        // One error is enough for no data file to come out.
        EXPECT_TRUE(compiled.data.empty()) << c.what;
        bool found = false;
        // A source may draw other messages too, such as the warning about a missing default
        // section, so the expected one is searched for. The loop does not stop at a match: if
        // several errors carry the text, all must have the given place.
        for (const auto& d : compiled.diagnostics)
            if (d.kind == hc::Diagnostic::Kind::Error && d.message.find(c.message) != std::string::npos) {
                found = true;
                EXPECT_EQ(d.line, c.line) << c.what;
                EXPECT_EQ(d.column, c.column) << c.what;
                EXPECT_EQ(d.file, "guide.src");
            }
        EXPECT_TRUE(found) << c.what << ": no error saying \"" << c.message << "\"";
        // The stream overload must give the same messages in the same order and places as the one
        // that has the whole text at hand.
        std::istringstream stream(c.source);
        EXPECT_EQ(Messages(hc::Compile(stream, "guide.src")), Messages(compiled)) << c.what;
    }
}

TEST(Compile, AcceptsTheLimitsThemselves) {
    // The longest name allowed; the test above uses one character more.
    const std::string name64(64, 'N');
    struct Case {
        const char* what;
        std::string source;
    };
    // The late #wide follows the long row it allows, so a row's length cannot be finally judged
    // until the whole source is read. In the last case 16383 blank lines and the escaped one make
    // 16384 bytes, one more than 3FFFh, so the text fits just because it compresses well. The
    // incompressible text above has the same length and is refused.
    const Case cases[] = {
        {"row of 77 characters", "# X\n" + Row(77) + "\n"},
        {"name of 64 characters", "# " + name64 + "\n"},
        {"link of 64 characters", "# X\n[" + name64 + "]\n# " + name64 + "\n"},
        {"long rows when wide", "#wide\n# X\n" + Row(200) + "\n"},
        {"long rows before a late #wide", "# X\n" + Row(200) + "\n# Y\n#wide\n"},
        {"text of 16384 bytes, compressed", "# X |\n" + std::string(16383, '\n') + "\\&\n"},
    };
    for (const Case& c : cases) {
        hc::Compiled compiled = hc::Compile(c.source, "t.src");
        EXPECT_FALSE(compiled.Failed()) << c.what;
        // No source here has a #default, so warnings are expected and let pass.
        for (const auto& d : compiled.diagnostics)
            if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << c.what << ": " << d.Format();
        EXPECT_FALSE(compiled.data.empty()) << c.what;
    }
}

TEST(Compile, WarnsAndStillWrites) {
    struct Case {
        const char* what;
        const char* source;
        unsigned line, column;
        const char* message;
    };
    // In the first case [a] finds section A, as links are matched without regard to case, so [B]
    // alone is reported. For links side by side the place is the second one's bracket: in
    // "Ёж[A][A]" the first link fills columns 3 to 5 and the second starts at 6. Line and column 0
    // mean that the warning concerns the source as a whole.
    const Case cases[] = {
        {"link to a missing section", "#default D\n# A\nsee [B] and [a]\n", 3, 5, "no section is named B"},
        {"two links side by side", "#default D\n# A\n[A][A]\n", 3, 4, "as one"},
        {"two links side by side, after letters", "#default D\n# A\nЁж[A][A]\n", 3, 6, "as one"},
        {"link to a missing section, after letters", "#default D\n# A\r\nЖ [B]", 3, 3, "no section is named B"},
        {"no default section", "# A\n", 0, 0, "no #default"},
        {"an empty source", "", 0, 0, "no section at all"},
        {"only comments", "; a note\n\n", 0, 0, "no section at all"},
    };
    for (const Case& c : cases) {
        hc::Compiled compiled = hc::Compile(c.source, "t.src");
        EXPECT_FALSE(compiled.Failed()) << c.what;
        EXPECT_FALSE(compiled.data.empty()) << c.what;
        // Exactly one warning is allowed, which is why the sources about links carry a #default.
        // An empty source is told that it has no section, and not also that it lacks a default
        // one. The assertion stops the test before the first element is read from an empty list.
        ASSERT_EQ(compiled.diagnostics.size(), 1u) << c.what;
        const hc::Diagnostic& d = compiled.diagnostics[0];
        EXPECT_EQ(d.kind, hc::Diagnostic::Kind::Warning) << c.what;
        EXPECT_NE(d.message.find(c.message), std::string::npos) << c.what << ": " << d.message;
        EXPECT_EQ(d.line, c.line) << c.what;
        EXPECT_EQ(d.column, c.column) << c.what;
    }
}

TEST(Compile, WarnsOnceOfEachTypographicCharacterStoodInFor) {
    hc::Compiled c = hc::Compile("#default D\n[«A»]\n# «A»\n— «x» —\n", "t.src");
    ASSERT_FALSE(c.Failed());
    struct Expected {
        unsigned line, column;
        const char* message;
    };
    const Expected expected[] = {
        {2, 2, "U+00AB '«' is not in code page 866: written as '\"'"},
        {2, 4, "U+00BB '»' is not in code page 866: written as '\"'"},
        {4, 1, "U+2014 '—' is not in code page 866: written as '-'"},
    };
    // An assertion, since the loop below indexes both lists by the same number. It also shows that
    // the link raised no warning about a missing section.
    ASSERT_EQ(c.diagnostics.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(c.diagnostics[i].kind, hc::Diagnostic::Kind::Warning);
        EXPECT_EQ(c.diagnostics[i].line, expected[i].line) << i;
        EXPECT_EQ(c.diagnostics[i].column, expected[i].column) << i;
        EXPECT_NE(c.diagnostics[i].message.find(expected[i].message), std::string::npos) << c.diagnostics[i].message;
    }
    // The link reaches the section: both were written with the same stand-ins.
    EXPECT_EQ(TextOf(c, "\"A\""), "\x05\"A\"\x04\r- \"x\" -\r");
}

// A source read as a stream: the same data file, a last line without its
// line end, and a read that fails part way, after the lines before it.
TEST(Compile, ReadsAStreamWholeOrSaysWhereItStopped) {
    // Mixes both kinds of line end and stops without one, so that splitting the stream into lines
    // is tried on each.
    const std::string source = "#default D\n# A | Раздел\r\nТекст [A].\n# LAST\nend";
    std::istringstream stream(source);
    const hc::Compiled streamed = hc::Compile(stream, "t.src");
    ASSERT_FALSE(streamed.Failed()) << Messages(streamed);
    EXPECT_EQ(streamed.data, hc::Compile(source, "t.src").data);
    // The last row gets its carriage return even though the source ends without a line end.
    EXPECT_EQ(TextOf(streamed, "LAST"), "\x05LAST\x04\rend\r");

    // Gives its first bytes, then fails.
    struct Failing : std::streambuf {
        // Initialised before the constructor's body runs, so the pointers set there are valid.
        // They point into this object, which must therefore stay where it is.
        std::string bytes = "#default D\n# A\nab]\n# B\nc";
        Failing() { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
        // Called once the bytes above are used up. The input functions of std::istream catch the
        // exception and set badbit, which is how a failed read differs from a plain end of file.
        int_type underflow() override { throw std::runtime_error("read error"); }
    } failing;
    std::istream broken(&failing);
    const hc::Compiled cut = hc::Compile(broken, "t.src");
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(Messages(cut), "t.src:3:3: error: ']' without '['; write \\] for the character\n"
                             "t.src: error: the source could not be read to its end\n");
}

TEST(Compile, FormatsDiagnosticsForEditors) {
    hc::Compiled c = hc::Compile("# X\nabc]\n", "help/guide.src");
    ASSERT_EQ(c.diagnostics.size(), 2u);  // the error, and no default section
    // The file name is shown as it was passed in, folder included, and the error stands before the
    // warning that has no place.
    EXPECT_EQ(c.diagnostics[0].Format(), "help/guide.src:2:4: error: ']' without '['; write \\] for the character");
}

}  // namespace
