// Name lookup and section load over an arbitrary data file and arbitrary
// names: no fault, no access outside what the program owns, no endless walk,
// and a loaded text always inside the text region.
//
// Input: a count of names, then each name as a length byte and its bytes,
// then the data file.
#include <cstring>

#include "core/copy.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "rig.h"
#include "viewer/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    constexpr unsigned MostNames = 4;
    const unsigned names = in.Byte() % (MostNames + 1);
    char name[MostNames][core::NameLength + 1] = {};
    for (unsigned n = 0; n < names; ++n) {
        auto bytes = in.Take(in.Byte() % (core::NameLength + 1));
        std::memcpy(name[n], bytes.data(), bytes.size());
    }
    fuzz::Rig rig;
    rig.OpenHelp(in.Rest());

    auto& self = core::Self();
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
    helpdb::CloseDataFile();
    return 0;
}
