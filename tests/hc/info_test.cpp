// The InfoFile's list of data files: adding, replacing, removing, which
// data file stays current, and the list as text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hc/hc.h"
#include "helpdb/format.h"
#include "writer/writer.h"

namespace {

std::string PathAt(const writer::Bytes& info, unsigned i) {
    const char* p = reinterpret_cast<const char*>(info.data() + helpdb::RecordsOffset + helpdb::RecordSize * i);
    return p;
}
std::string TitleAt(const writer::Bytes& info, unsigned i) {
    const char* p = reinterpret_cast<const char*>(info.data() + helpdb::RecordsOffset + helpdb::RecordSize * i +
                                                  helpdb::RecordTitleOffset);
    return p;
}

TEST(InfoList, KeepsTheCurrentDataFileCurrent) {
    const writer::Bytes three =
        writer::BuildInfoFile(1, {{"A.HLP", "a"}, {"B.HLP", "b"}, {"C.HLP", "c"}});
    struct Case {
        const char* what;
        hc::InfoEdit edit;
        std::vector<std::string> paths;
        unsigned current;
    };
    const Case cases[] = {
        {"add at the end", {{{"D.HLP", "d"}}, {}, {}}, {"A.HLP", "B.HLP", "C.HLP", "D.HLP"}, 1},
        {"remove one before the current", {{}, {"a.hlp"}, {}}, {"B.HLP", "C.HLP"}, 0},
        {"remove the current", {{}, {"B.HLP"}, {}}, {"A.HLP", "C.HLP"}, 0},
        {"replace a title in place", {{{"c.hlp", "new"}}, {}, {}}, {"A.HLP", "B.HLP", "c.hlp"}, 1},
        {"choose the current", {{}, {}, {"C.HLP"}}, {"A.HLP", "B.HLP", "C.HLP"}, 2},
    };
    for (const Case& c : cases) {
        writer::Bytes info = hc::UpdateInfoFile(three, c.edit);
        ASSERT_EQ(info[4], c.paths.size()) << c.what;
        for (unsigned i = 0; i < c.paths.size(); ++i) EXPECT_EQ(PathAt(info, i), c.paths[i]) << c.what;
        EXPECT_EQ(info[3], c.current) << c.what;
    }
    EXPECT_EQ(TitleAt(hc::UpdateInfoFile(three, {{{"c.hlp", "new"}}, {}, {}}), 2), "new");
}

TEST(InfoList, StartsANewFileAndConvertsTitles) {
    writer::Bytes info = hc::UpdateInfoFile(std::nullopt, {{{"GUIDE.HLP", "Путеводитель"}}, {}, {}});
    EXPECT_EQ(writer::Bytes(info.begin(), info.begin() + 5), (writer::Bytes{'E', 'L', 'F', 0, 1}));
    EXPECT_EQ(TitleAt(info, 0), "\x8F\xE3\xE2\xA5\xA2\xAE\xA4\xA8\xE2\xA5\xAB\xEC");
}

TEST(InfoList, RefusesWhatTheViewerCannotUse) {
    const writer::Bytes one = writer::BuildInfoFile(0, {{"A.HLP", "a"}});
    struct Case {
        const char* what;
        std::optional<writer::Bytes> existing;
        hc::InfoEdit edit;
    };
    const Case cases[] = {
        {"path of 50", std::nullopt, {{{std::string(50, 'P'), "t"}}, {}, {}}},
        {"title of 78", std::nullopt, {{{"A.HLP", std::string(78, 'T')}}, {}, {}}},
        {"title outside code page 866", std::nullopt, {{{"A.HLP", "5 \u20AC"}}, {}, {}}},
        {"title not UTF-8 (an overlong slash)", std::nullopt, {{{"A.HLP", "a\xC0\xAF"}}, {}, {}}},
        {"not an InfoFile", writer::Bytes{'M', 'Z', 0, 0, 0, 0}, {{{"A.HLP", "a"}}, {}, {}}},
        {"an InfoFile cut short", writer::Bytes(one.begin(), one.end() - 1), {{{"B.HLP", "b"}}, {}, {}}},
        {"removing what is not there", one, {{}, {"B.HLP"}, {}}},
        {"removing the last one", one, {{}, {"A.HLP"}, {}}},
        {"a current not in the list", one, {{}, {}, {"B.HLP"}}},
    };
    for (const Case& c : cases) EXPECT_THROW(hc::UpdateInfoFile(c.existing, c.edit), std::invalid_argument) << c.what;
}

TEST(InfoList, ListsTheRecordsAsText) {
    struct Case {
        const char* what;
        writer::Bytes info;
        std::string text;
    };
    const Case cases[] = {
        {"the current one marked", writer::BuildInfoFile(1, {{"A.HLP", "a"}, {"C:\\HELP\\B.HLP", "b"}}),
         "  0  A.HLP          a\n* 1  C:\\HELP\\B.HLP  b\n"},
        {"control codes as the PC's glyphs, no title", writer::BuildInfoFile(0, {{"A.HLP", "\x1B[2J"}, {"B.HLP", ""}}),
         "* 0  A.HLP  \u2190[2J\n  1  B.HLP\n"},
        {"a header past the records", writer::BuildInfoFile(7, {{"A.HLP", "a"}}),
         "  0  A.HLP  a\nNo data file is current: the header names record 7.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(hc::ListInfoFile(c.info), c.text) << c.what;
    EXPECT_THROW(hc::ListInfoFile(writer::Bytes{'M', 'Z', 0, 0, 0}), std::invalid_argument);
}

}  // namespace
