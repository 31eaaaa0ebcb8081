// The web pages of an arbitrary data file: no crash, no read or write
// outside the buffers, memory that stays within the fuzzer's limits, and
// either a refusal of the file or a page for each section it reaches, each
// under its own name, whose links all lead to pages written with it.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common.h"
#include "hc/hc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::size_t sections = 0;
    try {
        sections = hc::StoredSections(file).Size();
    } catch (const std::runtime_error&) {
        return 0;  // not a well-formed data file: refused
    }
    std::set<std::string> files;
    std::vector<std::string> links;
    hc::HtmlPages(file, "T", [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        if (!files.insert(name).second) fuzz::Finding("two pages of one name");
        const std::string page(bytes.begin(), bytes.end());
        // A page's text has its '<' escaped: this is a link.
        constexpr std::string_view Link = "<a href=\"";
        for (std::size_t at = 0; (at = page.find(Link, at)) != std::string::npos;) {
            at += Link.size();
            links.push_back(page.substr(at, page.find('"', at) - at));
        }
    });
    if (files.size() != sections + 2) fuzz::Finding("a section has no page, or a page no section");
    for (const std::string& link : links)
        if (!files.count(link)) fuzz::Finding("a link leads to no page");
    return 0;
}
