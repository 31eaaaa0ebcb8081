// Name lookup and section load over an arbitrary data file and arbitrary
// names: no fault, no access outside what the program owns, no endless walk,
// and a loaded text always inside the text region. Then the walk of all
// names: each name it lists is one whose lookup ends on the section it
// gives.
//
// Input: a count of names, then each name as a length byte and its bytes,
// then the data file.
#include <cstring>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"

namespace {

// The descriptor at WorkArea 1F40h when LoadSection was about to load it.
std::uint8_t recorded[helpdb::DescriptorSize];
void Record() {
    const core::WorkView area;
    for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i)
        recorded[i] = area.Byte(static_cast<std::uint16_t>(core::work::Descriptor + i));
}

// Enough for any tree a fuzz input holds, few enough to stay quick.
constexpr std::uint32_t MostNodes = 4096;

bool CheckName(const char* name, std::uint16_t length, void*) {
    if (length == 0 || length > core::NameLength || std::strlen(name) != length)
        fuzz::Finding("the walk gave a name the NameBuffer cannot hold");
    std::uint8_t given[helpdb::DescriptorSize];
    {
        const core::WorkView area;
        for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i)
            given[i] = area.Byte(static_cast<std::uint16_t>(core::work::Descriptor + i));
    }
    auto& self = copy::Self();
    std::memcpy(self.nameBuffer, name, length + 1u);
    // A file too short to read the sections from fails the lookup as well.
    if (helpdb::LookUpName(Record) && std::memcmp(recorded, given, sizeof given) != 0)
        fuzz::Finding("a name the walk lists leads the lookup elsewhere");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    constexpr unsigned MostNames = 4;
    const unsigned names = in.Byte() % (MostNames + 1);
    char name[MostNames][core::NameLength + 1] = {};
    for (unsigned n = 0; n < names; ++n) {
        auto bytes = in.Take(in.Byte() % (core::NameLength + 1));
        std::memcpy(name[n], bytes.data(), bytes.size());
    }
    fuzz::Pc pc;
    pc.OpenHelp(in.Rest());

    auto& self = copy::Self();
    for (unsigned n = 0; n < (names ? names : 1); ++n) {
        std::memcpy(self.nameBuffer, name[n], sizeof name[n]);
        self.viewer.pageTop = 0;
        if (!viewer::LookUpAndShow()) continue;
        const auto& v = self.viewer;
        if (v.textEnd < core::work::TextStart - 1 || v.textEnd > core::work::TextRegionEnd)
            fuzz::Finding("a loaded text ends outside the text region");
        if (v.pageTop != core::work::TextStart) fuzz::Finding("a found section is not shown from its top");
        if (std::memcmp(self.nameBuffer, name[n], sizeof name[n]) != 0) fuzz::Finding("the lookup changed the name");
    }
    helpdb::NameWalk walk;
    helpdb::WalkNames(walk, CheckName, nullptr, MostNodes);
    helpdb::CloseDataFile();
    return 0;
}
