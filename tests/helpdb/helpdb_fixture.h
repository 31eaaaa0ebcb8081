// A loaded copy that has not run, with a data file open, for calling the
// help database's operations directly and reading the WorkArea afterwards;
// what the loads record goes to `recorded` in place of the viewer's history.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "rig/data_file.h"
#include "rig/pc.h"

namespace helpdbtest {

namespace work = core::work;

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// File offset of the node that ends the path `name` in a writer's tree.
inline std::uint32_t NodeOffset(const std::vector<std::uint8_t>& file, const std::string& name) {
    std::uint32_t at = 6;
    for (std::size_t i = 0;; ) {
        while (file.at(at) != static_cast<std::uint8_t>(name[i])) {
            at = Get32(file, at + 7);
            if (at == 0) throw std::logic_error("no node for " + name);
        }
        if (++i == name.size()) return at;
        at = Get32(file, at + 11);
    }
}

using Descriptor = std::vector<std::uint8_t>;

// The descriptors LoadSection has recorded, oldest first: each as it lay at
// 1F40h when LoadSection had it recorded.
inline std::vector<Descriptor> recorded;
inline void Record() {
    Descriptor d;
    for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i) d.push_back(core::WorkView().Byte(work::Descriptor + i));
    recorded.push_back(d);
}

// The text's end as the last load through these returned it.
inline std::uint16_t textEnd = helpdb::NoSection;
inline std::uint16_t LookUpName() { return textEnd = helpdb::LookUpName(Record); }
inline std::uint16_t LoadSection() { return textEnd = helpdb::LoadSection(Record); }

class HelpDb : public ::testing::Test {
protected:
    HelpDb() {
        pc.WriteInfo({{"C:\\HELP.HLP", "Help"}});
        recorded.clear();
    }

    void LoadCopy(const char* programPath = "C:\\VELKAR.EXE") {
        rig::LoadStartedCopy(pc, programPath);
        loaded_ = true;
    }
    // A fresh copy opens the new data file; the last one's is closed first.
    void OpenHelp(const std::vector<std::uint8_t>& dataFile) {
        if (loaded_) helpdb::CloseDataFile();
        pc.WriteFile("HELP.HLP", dataFile);
        LoadCopy();
        ASSERT_TRUE(helpdb::OpenInfoFile());
        ASSERT_TRUE(helpdb::OpenDataFile());
    }
    void SetName(const std::string& name) {
        ASSERT_LE(name.size(), core::NameLength);
        std::strcpy(copy::Self().nameBuffer, name.c_str());
    }
    static std::uint16_t TextEnd() { return textEnd; }
    static std::string Text() {
        std::string s;
        for (std::uint32_t at = work::TextStart; at <= TextEnd(); ++at) s += char(core::WorkView().Byte(at));
        return s;
    }
    static std::string Work(std::uint16_t from, std::uint16_t count) {
        std::string s;
        for (std::uint16_t i = 0; i < count; ++i) s += char(core::WorkView().Byte(from + i));
        return s;
    }
    std::vector<std::uint32_t> ReadCounts() {
        std::vector<std::uint32_t> counts;
        for (const auto& call : pc.controls.FileCalls())
            if (call.op == sim::FileOp::Read) counts.push_back(call.count);
        return counts;
    }

    rig::Pc pc;

private:
    bool loaded_ = false;
};

}  // namespace helpdbtest
