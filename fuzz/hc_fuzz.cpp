// The help compiler over arbitrary source: no crash, no read or write outside
// its buffers, and whatever it compiles is a well-formed data file whose
// sections come back unchanged through the decompiler and a second compile,
// and each of them gets a web page.
#include <string_view>

#include "common.h"
#include "hc/hc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const hc::Compiled first = hc::Compile(source, "fuzz.src");
    if (first.Failed()) {
        if (!first.data.empty()) fuzz::Finding("a failed compile wrote a data file");
        return 0;
    }
    if (first.data.empty()) fuzz::Finding("a compile without errors wrote no data file");
    // Both throw for a malformed data file: that is a finding too.
    const auto sections = hc::ReadSections(first.data);
    if (hc::HtmlPages(first.data, "").size() != sections.size() + 2) fuzz::Finding("a section has no web page");
    const hc::Compiled again = hc::Compile(hc::Decompile(first.data), "decompiled.src");
    if (again.Failed()) fuzz::Finding("decompiled source does not compile");
    const auto after = hc::ReadSections(again.data);
    if (after.size() != sections.size()) fuzz::Finding("the round trip changed the number of sections");
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (after[i].name != sections[i].name || after[i].text != sections[i].text)
            fuzz::Finding("the round trip changed a section");
    return 0;
}
