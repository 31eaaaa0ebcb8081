// VELKAR.COM in DOSBox: the start-up messages byte for byte, and the direct
// mode showing a section and giving the screen back after F10 and Esc.
#ifdef VELKAR_DOSBOX

#include <gtest/gtest.h>

#include <algorithm>

#include "dos/dosbox.h"

namespace dostest {
namespace {

const writer::DataFileSource Help = {
    "The default section.\r",
    writer::Storage::Smallest,
    {{"FOPEN", "Opens a file.\rSee \x05" "FCLOSE\x05 too.\r"}, {"FCLOSE", "Closes a file.\r"}},
};

// Folders of drive C:, each with a copy of the program and its own InfoFile.
enum class Info { Valid, Missing, NoDataFile };

struct MessageCase {
    Info info;
    const char* folder;
    const char* tail;
    std::u8string_view message;
};

constexpr std::u8string_view Usage =
    u8"  Запуск: VELKAR [option]\r\n"
    u8"\r\n"
    u8"  Options:\r\n"
    u8"    /H,/?                  : Данная подсказка\r\n"
    u8"    /D                     : Удалить VELKAR из памяти\r\n"
    u8"    /R[<shift>,[<sccode>]] : Сделать VELKAR резидентным \r\n"
    u8"    /Sname                 : Показать раздел name\r\n";

const MessageCase MessageCases[] = {
    {Info::Valid, "OK", "/H", Usage},
    {Info::Valid, "OK", "/?", Usage},
    {Info::Valid, "OK", "text /h more", Usage},
    {Info::Valid, "OK", "/x", u8"  Указан неправильный ключ. Наберите VELKAR /h для справки.\r\n"},
    {Info::Valid, "OK", "/D", u8"  VELKAR не запущен.\r\n"},
    {Info::Valid, "OK", "/R0", u8"  Некорректная скан-комбинация.\r\n"},
    {Info::Valid, "OK", "/R854", u8"  Некорректная скан-комбинация.\r\n"},
    {Info::Missing, "NONE", "/H", u8"  Информационный файл C:\\NONE\\VELKAR.INI не найден.\r\n"},
    {Info::NoDataFile, "BAD", "/H", u8"  Неправильный информационный файл.\r\n"},
    // Program paths of 47 and 48 characters.
    {Info::Valid, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDD", "/H", Usage},
    {Info::Valid, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDD", "/H",
     u8"  Слишком длинное полное имя информационного файла.\r\n"},
};

TEST(DosProgram, PrintsTheBannerAndOneMessageForEachStart) {
    Drive c;
    std::vector<std::string> lines;
    for (const auto& k : MessageCases) {
        std::string folder = k.folder;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        std::filesystem::create_directories(c.root / folder);
        std::filesystem::copy_file(c.root / "VELKAR.COM", c.root / folder / "VELKAR.COM",
                                   std::filesystem::copy_options::skip_existing);
        if (k.info == Info::Valid) c.PutInfo({{"C:\\HELP.HLP", "Help"}}, 0, folder + "/VELKAR.INI");
        if (k.info == Info::NoDataFile) c.Put(folder + "/VELKAR.INI", writer::BuildInfoFile(0, {}));
    }

    for (std::size_t i = 0; i < std::size(MessageCases); ++i)
        lines.push_back(std::string("C:\\") + MessageCases[i].folder + "\\VELKAR " + MessageCases[i].tail +
                        " > C:\\OUT" + std::to_string(i) + ".TXT");
    ASSERT_TRUE(c.Run(lines));

    for (std::size_t i = 0; i < std::size(MessageCases); ++i) {
        const auto& k = MessageCases[i];
        SCOPED_TRACE(std::string(k.folder) + " " + k.tail);
        const Printed printed = SplitBanner(Text(c.Get("OUT" + std::to_string(i) + ".TXT")));
        EXPECT_EQ(printed.banner.rfind("VELKAR", 0), 0u);
        EXPECT_EQ(printed.banner.substr(printed.banner.find("\r\n") + 2), BannerTail());
        EXPECT_EQ(printed.rest, Cp866(k.message));
    }
}

struct DirectCase {
    const char* key;   // the key that closes the viewer, for KEYS
    const char* tail;
    std::u8string_view firstRow;  // row 2 of the viewer
};
constexpr DirectCase DirectCases[] = {
    {"4400", "/Sfopen", u8"║ Opens a file."},   // F10
    {"011B", "/Sfclose", u8"║ Closes a file."},  // Esc on an empty history
};

TEST(DosProgram, DirectModeShowsTheSectionAndGivesTheScreenBack) {
    Drive c;
    c.PutHelp("HELP.HLP", Help);
    c.PutInfo({{"C:\\HELP.HLP", "First help"}});
    std::vector<std::string> lines = {"SNAP", "DUMP F", "DUMP S BEFORE.BIN"};
    for (std::size_t i = 0; i < std::size(DirectCases); ++i) {
        const std::string n = std::to_string(i);
        lines.insert(lines.end(), {"DUMP F", std::string("KEYS ") + DirectCases[i].key,
                                   std::string("VELKAR ") + DirectCases[i].tail + " > OUT" + n + ".TXT",
                                   "DUMP S AFTER" + n + ".BIN"});
    }
    ASSERT_TRUE(c.Run(lines));

    const Bytes before = c.Get("BEFORE.BIN");
    ASSERT_EQ(before.size(), 32004u);
    for (std::size_t i = 0; i < std::size(DirectCases); ++i) {
        const auto& k = DirectCases[i];
        SCOPED_TRACE(k.tail);
        const std::string n = std::to_string(i);
        const Bytes shown = c.Get(std::string("SNAP") + static_cast<char>('A' + i) + ".BIN");
        const std::string first = Cp866(k.firstRow);
        EXPECT_EQ(ScreenRow(shown, 2).substr(0, first.size()), first);
        EXPECT_NE(ScreenRow(shown, 1).find(" First help "), std::string::npos);
        // Video memory, the cursor, the page and the mode as before.
        EXPECT_EQ(c.Get("AFTER" + n + ".BIN"), before);
        EXPECT_EQ(SplitBanner(Text(c.Get("OUT" + n + ".TXT"))).rest, "\r\n");
    }
}

}  // namespace
}  // namespace dostest

#endif  // VELKAR_DOSBOX
