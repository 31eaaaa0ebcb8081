// The built velkar in the terminals and locales people have: an 80 x 24
// terminal under UTF-8, KOI8-R, CP1251 and C, what it types, the program's
// words under /R, and terminals it cannot drive.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "rig/cp866.h"
#include "writer/writer.h"

namespace {

using namespace test;

// ЧТЕНИЕ fills the text area: its 22nd line is on the last text row.
class HelpHome : public rig::HelpFolder {
public:
    HelpHome() : HelpFolder("velkar-locale-") {
        writer::DataFileSource source;
        source.defaultText = "\x05" "CONTENTS\r Nothing here.\r";
        source.sections = {
            {rig::Cp866(u8"ЧТЕНИЕ"), rig::Cp866(u8"\x05ЧТЕНИЕ\r Читает данные.\r") + std::string(19, '\r') + rig::Cp866(u8" Конец страницы.\r Ещё.\r"), {}},
            {rig::Cp866(u8"ЗАПИСЬ"), rig::Cp866(u8"\x05ЗАПИСЬ\r Пишет данные.\r"), {}},
        };
        WriteHelpHome(source, rig::Cp866(u8"Проба"));
    }
};

// The viewer's texts as the terminal shows them.
struct Texts {
    const char8_t *title, *reads, *last, *writes, *banner;
};
constexpr Texts InRussian{u8" Проба ", u8"Читает данные.", u8"Конец страницы.", u8"Пишет данные.",
                          u8"Наберите: VELKAR /h|/? для справки"};
// ASCII: Latin letters, one a cell on the screen, the usual ones in messages.
constexpr Texts InLatin{u8" Proba ", u8"Citaet dannye.", u8"Konec stranicy.", u8"Piset dannye.",
                        u8"Naberite: VELKAR /h|/? dlya spravki"};

struct Shown {
    const char* name;
    const char* lang;     // LANG, or the charmap of a locale built for the test
    const char* charset;  // what the terminal reads (null: UTF-8)
    char32_t corner;      // the frame's top left
    const Texts& texts;
};
const Shown Locales[] = {
    {"UTF-8", "C.UTF-8", nullptr, U'╔', InRussian},
    {"KOI8-R", "KOI8-R", "KOI8-R", U'╔', InRussian},
    // No lines in the set: the frame comes from the terminal's alternate set.
    {"CP1251", "CP1251", "CP1251", U'┌', InRussian},
    {"C", "C", nullptr, U'┌', InLatin},
};

// The environment of a locale, with one built for the test where it needs
// one. Without localedef that locale is skipped, and said so at the end.
struct LocaleRun {
    std::unique_ptr<BuiltLocale> built;
    Environment environment;
    bool ready = true;
};

LocaleRun Prepare(const Shown& shown, std::string& skipped) {
    LocaleRun run;
    std::string lang = shown.lang;
    if (shown.charset) {
        run.built = std::make_unique<BuiltLocale>("ru_RU", shown.charset);
        run.ready = !run.built->name.empty();
        if (run.built->noLocaledef)
            skipped += std::string(" ") + shown.name + ": " + run.built->why + ";";
        else if (!run.ready)
            ADD_FAILURE() << "no " << shown.name << " locale: " << run.built->why;
        lang = run.built->name;
        run.environment.emplace_back("LOCPATH", run.built->folder.string());
    }
    run.environment.emplace_back("LANG", lang);
    return run;
}

// What is typed in the locale's set (under C, terminals send UTF-8).
std::string Typed(const Shown& shown, const char8_t* utf8) {
    return shown.charset ? Encoded(Utf8(utf8), shown.charset) : Utf8(utf8);
}

TEST(Locale, ViewerReadsInEveryLocaleInAnEightyByTwentyFourTerminal) {
    HelpHome home;
    std::string skipped;
    for (const auto& shown : Locales) {
        SCOPED_TRACE(shown.name);
        LocaleRun locale = Prepare(shown, skipped);
        if (!locale.ready) continue;
        // The section named in the command tail, in the locale's set.
        PtyRun run({"--home", home.folder.string(), "/S" + Typed(shown, u8"чтение")}, 24, 80, locale.environment,
                   shown.charset);
        ASSERT_TRUE(run.WaitForText(Utf8(shown.texts.reads))) << run.Row(3);
        ASSERT_TRUE(run.WaitForText(Utf8(shown.texts.last))) << run.Row(23);
        EXPECT_EQ(run.Find(Utf8(shown.texts.last)).row, 23);  // the last text row; the frame's bottom is left off
        EXPECT_EQ(run.Cell({1, 0}).chars[0], shown.corner);
        EXPECT_NE(run.Find(Utf8(shown.texts.title)).row, -1);
        EXPECT_EQ(run.Find("?").row, -1) << "a character with no stand-in";

        // Keys in the locale's set: F8, the name, Enter.
        run.Type("\x1b[19~");
        run.Type(Typed(shown, u8"запись"));
        run.Type("\r");
        ASSERT_TRUE(run.WaitForText(Utf8(shown.texts.writes))) << run.Row(12);

        run.Type("\x1b[21~");  // F10
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_NE(run.Find(Utf8(shown.texts.banner)).row, -1) << run.Row(0);
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

// F5 prints the page into a file in the locale's set (under C, with Linux
// tools' transliteration of messages); --printer-raw keeps the PC's bytes.
TEST(Locale, PrinterOutputFollowsTheLocale) {
    HelpHome home;
    struct Case {
        const char* option;  // null: the default
        std::string printed;
    };
    const Case cases[] = {
        {nullptr, " Chitaet dannye.\r\n"},
        {"--printer-utf8", Utf8(u8" Читает данные.\r\n")},
        {"--printer-raw", rig::Cp866(u8" Читает данные.\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "default");
        const std::string file = (home.folder / "printed.txt").string();
        std::filesystem::remove(file);
        std::vector<std::string> args{"--home", home.folder.string(), "--printer", file};
        if (c.option) args.push_back(c.option);
        args.push_back("/S" + Utf8(u8"чтение"));
        PtyRun run(args, 24, 80, {{"LANG", "C"}});
        ASSERT_TRUE(run.WaitForText("Citaet dannye."));
        run.Type("\x1b[15~");  // F5
        auto printed = [&] {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        // The section's 23 lines, each ended by CR LF, and the message of the
        // printing gone: the printing is over.
        auto lines = [&] {
            const std::string p = printed();
            std::size_t n = 0;
            for (auto at = p.find("\r\n"); at != std::string::npos; at = p.find("\r\n", at + 2)) ++n;
            return n;
        };
        ASSERT_TRUE(run.WaitUntil([&] { return lines() >= 23 && run.Find("ESC").row < 0; })) << printed();
        EXPECT_NE(printed().find(c.printed), std::string::npos) << printed();
        run.Type("\x1b[21~");
        ASSERT_TRUE(run.WaitForExit());
    }
}

// /R: the program writes in the locale's set; the word under its cursor
// finds its section, and its screen comes back as it was.
TEST(Locale, ResidentViewerReadsTheProgramsWordsInEveryLocale) {
    HelpHome home;
    std::string skipped;
    for (const auto& shown : Locales) {
        SCOPED_TRACE(shown.name);
        LocaleRun locale = Prepare(shown, skipped);
        if (!locale.ready) continue;
        std::string octal;
        for (unsigned char c : Typed(shown, u8"ФАЙЛ ЗАПИСЬ ")) {
            char digits[6];
            std::snprintf(digits, sizeof digits, "\\%03o", c);
            octal += digits;
        }
        locale.environment.emplace_back("SHELL", "/bin/sh");
        // On the alternate screen, so that the screen is drawn again from the
        // model; a line of the VT100 set after the words, the cursor on ЗАПИСЬ.
        PtyRun run({"--home", home.folder.string(), "--command",
                    "printf '\\033[?1049h\\033[H" + octal + "\\033(0x\\033(B\\033[1;7H'; exec cat", "/R"},
                   24, 80, locale.environment, shown.charset);
        const std::string program = Utf8(u8"ФАЙЛ ЗАПИСЬ │");
        ASSERT_TRUE(run.WaitUntil([&] { return run.altScreen && run.Cursor().col == 6; })) << run.Row(0);
        ASSERT_EQ(run.Row(0).rfind(program, 0), 0u) << run.Row(0);
        run.Type("\x1b/");
        ASSERT_TRUE(run.WaitForText(Utf8(shown.texts.writes))) << run.Row(2);
        EXPECT_EQ(run.Cell({1, 0}).chars[0], shown.corner);
        run.Type("\x1b");
        ASSERT_TRUE(run.WaitUntil([&] { return run.Find(Utf8(shown.texts.writes)).row < 0 && run.Cursor().col == 6; }));
        EXPECT_EQ(run.Row(0).rfind(program, 0), 0u) << run.Row(0);
        run.Type("\x04\x04");
        ASSERT_TRUE(run.WaitForExit());
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

// No cursor addressing, or a type curses does not know: refused, nothing drawn.
TEST(Locale, TerminalsWithoutCursorAddressingAreRefused) {
    HelpHome home;
    for (const char* term : {"dumb", "no-such-terminal"})
        for (const char* tail : {"/Sfopen", "/R"}) {
            SCOPED_TRACE(testing::Message() << term << " " << tail);
            PtyRun run({"--home", home.folder.string(), tail}, 24, 80, {{"TERM", term}});
            ASSERT_TRUE(run.WaitForExit());
            EXPECT_EQ(run.ExitCode(), 1);
            EXPECT_NE(run.written.find(std::string("cannot drive this terminal (TERM=") + term + ")"),
                      std::string::npos)
                << run.written;
            EXPECT_NE(run.written.find("velkar --print NAME writes a section as plain text instead"), std::string::npos)
                << run.written;
            EXPECT_EQ(run.written.find("\x1b["), std::string::npos);
            EXPECT_FALSE(run.altScreen);
        }
}

}  // namespace
