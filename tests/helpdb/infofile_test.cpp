// The InfoFile: its header, the current record, the data file it names with
// the fallback beside the program, and the header written back.
#include "helpdb/helpdb_fixture.h"

#include <filesystem>

namespace {

using helpdbtest::HelpDb;
namespace work = core::work;

class InfoFile : public HelpDb {
protected:
    // The first byte of the open data file, which tells the files apart.
    std::uint8_t DataFileMark() {
        std::uint16_t got = 0;
        EXPECT_TRUE(platform::ReadFile(copy::Self().helpdb.dataFileHandle, core::WorkPtr(0), 1, got));
        return got == 1 ? core::WorkView().Byte(0) : 0;
    }
    void Put(const std::string& name, std::uint8_t mark) {
        auto parent = std::filesystem::path(name).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(pc.folder / parent);
        pc.WriteFile(name, {mark});
    }
    static std::string WorkString(std::uint16_t at) {
        std::string s;
        for (std::uint8_t c; (c = core::WorkView().Byte(at)) != 0; ++at) s += char(c);
        return s;
    }
};

TEST_F(InfoFile, HeaderIsReadAndTheFileLeftAtTheSaveArea) {
    auto info = writer::BuildInfoFile(2, {{"A", "a"}, {"B", "b"}, {"C", "c"}});
    info[5] = 0xA5;
    pc.WriteFile("VELKAR.INI", info);
    LoadCopy();
    ASSERT_TRUE(helpdb::OpenInfoFile());
    const auto& h = copy::Self().helpdb.infoHeader;
    EXPECT_EQ(std::string(h.magic, h.magic + 3), "ELF");
    EXPECT_EQ(h.current, 2);
    EXPECT_EQ(h.count, 3);
    std::uint16_t got = 0;
    ASSERT_TRUE(platform::ReadFile(copy::Self().helpdb.infoFileHandle, core::WorkPtr(0), 1, got));
    EXPECT_EQ(core::WorkView().Byte(0), 0xA5);
}

TEST_F(InfoFile, OpenFailsWithNothingLeftOpen) {
    struct Case {
        const char* what;
        void (*spoil)(rig::Pc&);
    };
    static const Case cases[] = {
        {"missing", [](rig::Pc& pc) { std::filesystem::remove(pc.folder / "VELKAR.INI"); }},
        {"read-only", [](rig::Pc& pc) { pc.controls.SetReadOnly("C:\\VELKAR.INI"); }},
        {"header cut short", [](rig::Pc& pc) { pc.WriteFile("VELKAR.INI", {'E', 'L', 'F', 0}); }},
        {"read error", [](rig::Pc& pc) { pc.controls.FailNext(sim::FileOp::Read, 1, "VELKAR.INI"); }},
    };
    for (const auto& c : cases) {
        rig::Pc fresh;
        fresh.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        c.spoil(fresh);
        rig::LoadStartedCopy(fresh);
        EXPECT_FALSE(helpdb::OpenInfoFile()) << c.what;
        EXPECT_EQ(fresh.machine.OpenHandles(), 0u) << c.what;
    }
}

TEST_F(InfoFile, CurrentRecordNamesTheDataFile) {
    for (std::uint8_t current : {0, 2}) {
        pc.WriteInfo({{"C:\\ZERO.HLP", "Zero"}, {"C:\\ONE.HLP", "One"}, {"C:\\TWO.HLP", std::string(77, 'T')}},
                     current);
        Put("ZERO.HLP", '0');
        Put("ONE.HLP", '1');
        Put("TWO.HLP", '2');
        LoadCopy();
        ASSERT_TRUE(helpdb::OpenInfoFile());
        ASSERT_TRUE(helpdb::OpenDataFile());
        EXPECT_EQ(pc.machine.OpenHandles(), 1u) << "the InfoFile is closed";
        EXPECT_EQ(WorkString(work::Record), current ? "C:\\TWO.HLP" : "C:\\ZERO.HLP");
        EXPECT_EQ(WorkString(work::RecordTitle), current ? std::string(77, 'T') : "Zero");
        EXPECT_EQ(DataFileMark(), current ? '2' : '0');
        helpdb::CloseDataFile();
        EXPECT_EQ(pc.machine.OpenHandles(), 0u);
    }
}

TEST_F(InfoFile, DataFileIsLookedForBesideTheProgram) {
    struct Case {
        const char* what;
        const char* path;
        std::vector<std::pair<const char*, char>> files;
        char opened;  // 0: none can be opened
    };
    const Case cases[] = {
        {"own path", "C:\\HELP\\TC.HLP", {{"HELP/TC.HLP", 'H'}, {"TOOLS/TC.HLP", 'T'}}, 'H'},
        {"other drive", "D:\\HELP\\TC.HLP", {{"TOOLS/TC.HLP", 'T'}}, 'T'},
        {"missing folder", "C:\\HELP\\TC.HLP", {{"TOOLS/TC.HLP", 'T'}}, 'T'},
        {"no folder, current one first", "TC.HLP", {{"TC.HLP", 'R'}, {"TOOLS/TC.HLP", 'T'}}, 'R'},
        {"no folder, then beside", "TC.HLP", {{"TOOLS/TC.HLP", 'T'}}, 'T'},
        {"drive without folder", "A:TC.HLP", {{"TOOLS/TC.HLP", 'T'}}, 0},
        {"nowhere", "C:\\HELP\\TC.HLP", {}, 0},
    };
    for (const auto& c : cases) {
        rig::Pc fresh;
        std::filesystem::create_directories(fresh.folder / "TOOLS");
        fresh.WriteInfo({{c.path, "Title"}}, 0, "TOOLS/VELKAR.INI");
        for (auto [name, mark] : c.files) {
            auto parent = std::filesystem::path(name).parent_path();
            if (!parent.empty()) std::filesystem::create_directories(fresh.folder / parent);
            fresh.WriteFile(name, {std::uint8_t(mark)});
        }
        auto& db = rig::LoadStartedCopy(fresh, "C:\\TOOLS\\VELKAR.EXE").helpdb;
        db.dataFileHandle = 0x77;
        ASSERT_TRUE(helpdb::OpenInfoFile()) << c.what;
        EXPECT_EQ(helpdb::OpenDataFile(), c.opened != 0) << c.what;
        if (c.opened) {
            std::uint16_t got = 0;
            ASSERT_TRUE(platform::ReadFile(db.dataFileHandle, core::WorkPtr(0), 1, got)) << c.what;
            EXPECT_EQ(core::WorkView().Byte(0), c.opened) << c.what;
        } else {
            EXPECT_EQ(db.dataFileHandle, 0x77) << c.what;
            EXPECT_EQ(fresh.machine.OpenHandles(), 0u) << c.what;
        }
        EXPECT_EQ(std::string(db.programDirectory, 9), "C:\\TOOLS\\") << c.what;
        EXPECT_EQ(db.appendPosition, 9) << c.what;
    }
}

TEST_F(InfoFile, EachFallbackNameReplacesTheLast) {
    Put("TOOLS/TC.HLP", 'T');
    Put("TOOLS/LONGNAME.HLP", 'L');
    LoadCopy("C:\\TOOLS\\VELKAR.EXE");
    for (auto [path, mark] : {std::pair{"D:\\LONGNAME.HLP", 'L'}, std::pair{"D:\\TC.HLP", 'T'}}) {
        pc.WriteInfo({{path, "Title"}}, 0, "TOOLS/VELKAR.INI");
        ASSERT_TRUE(helpdb::OpenInfoFile());
        ASSERT_TRUE(helpdb::OpenDataFile()) << path;
        EXPECT_EQ(DataFileMark(), mark) << path;
        helpdb::CloseDataFile();
    }
}

TEST_F(InfoFile, PathFieldWithoutItsZeroByteEndsAtItsLastByte) {
    // 49 characters, then a byte that should have been the zero.
    const std::string path = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\TCXXXX.HLP";
    ASSERT_EQ(path.size(), helpdb::RecordPathSize - 1);
    auto info = writer::BuildInfoFile(0, {{path, "Title"}});
    info[helpdb::RecordsOffset + helpdb::RecordPathSize - 1] = 'X';
    pc.WriteFile("VELKAR.INI", info);
    Put("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/TCXXXX.HLP", 'P');
    LoadCopy();
    ASSERT_TRUE(helpdb::OpenInfoFile());
    ASSERT_TRUE(helpdb::OpenDataFile());
    EXPECT_EQ(DataFileMark(), 'P');
    EXPECT_EQ(WorkString(work::RecordTitle), "Title");
}

TEST_F(InfoFile, RecordOrFileErrorsCloseTheInfoFile) {
    struct Case {
        const char* what;
        sim::FileOp op;
        bool truncate;
    };
    static const Case cases[] = {
        {"record cut short", sim::FileOp::Read, true},
        {"seek error", sim::FileOp::Seek, false},
        {"read error", sim::FileOp::Read, false},
        {"close error", sim::FileOp::Close, false},
    };
    for (const auto& c : cases) {
        rig::Pc fresh;
        auto info = writer::BuildInfoFile(1, {{"C:\\A.HLP", "A"}, {"C:\\B.HLP", "B"}});
        if (c.truncate) info.resize(info.size() - 10);
        fresh.WriteFile("VELKAR.INI", info);
        fresh.WriteFile("A.HLP", {'A'});
        fresh.WriteFile("B.HLP", {'B'});
        rig::LoadStartedCopy(fresh);
        ASSERT_TRUE(helpdb::OpenInfoFile()) << c.what;
        if (!c.truncate) fresh.controls.FailNext(c.op, 1, "VELKAR.INI");
        EXPECT_FALSE(helpdb::OpenDataFile()) << c.what;
        if (c.op != sim::FileOp::Close) {
            EXPECT_EQ(fresh.machine.OpenHandles(), 0u) << c.what;
        }
    }
}

TEST_F(InfoFile, HeaderWrittenBackChangesOnlyTheHeader) {
    auto info = writer::BuildInfoFile(0, {{"C:\\A.HLP", "A"}, {"C:\\B.HLP", "B"}});
    info[100] = 0x3C;
    pc.WriteFile("VELKAR.INI", info);
    LoadCopy();
    ASSERT_TRUE(helpdb::OpenInfoFile());
    copy::Self().helpdb.infoHeader.current = 1;
    helpdb::WriteInfoHeader();
    platform::CloseFile(copy::Self().helpdb.infoFileHandle);
    auto after = pc.ReadFile("VELKAR.INI");
    info[3] = 1;
    EXPECT_EQ(after, info);
}

}  // namespace
