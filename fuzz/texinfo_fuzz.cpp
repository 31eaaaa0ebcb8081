// The Texinfo reader over an arbitrary Info file (its parts read as the
// same bytes): no crash, no read or write outside its buffers, and the
// manual it reads always makes a well-formed data file.
#include <string>

#include "common.h"
#include "hc/hc.h"
#include "hc/texinfo/texinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    hc::texinfo::Manual manual = hc::texinfo::ParseManual("fuzz", file, [&](const std::string&) { return file; });
    for (const auto& [anchor, node] : manual.anchors)
        if (node >= manual.nodes.size()) fuzz::Finding("an anchor in no node");
    for (const hc::texinfo::Node& node : manual.nodes) {
        const hc::texinfo::Body body = hc::texinfo::ParseBody(node.text);
        for (const hc::texinfo::Link& link : body.links)
            if (link.line >= body.lines.size() || link.from >= link.to || link.to > body.lines[link.line].size())
                fuzz::Finding("a link outside its line");
    }
    std::vector<hc::texinfo::Manual> manuals;
    if (!manual.nodes.empty()) manuals.push_back(std::move(manual));
    const hc::Compiled compiled = hc::texinfo::Build(std::move(manuals));
    if (compiled.Failed()) fuzz::Finding("a node the data file cannot hold");
    // Throws for a malformed data file: that is a finding too.
    hc::ReadSections(compiled.data);
    return 0;
}
