// A page laid out in an earlier run: what its layout looked up, recorded as
// it was made, checked against the answers now, and its coded parts added as
// AddParts adds texts.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

// Only the relation to the page itself is kept, not the index, so the answer still compares equal
// when pages are numbered differently: with self 5, an owner of 5 gives Itself and 9 gives
// Elsewhere.
Leads LeadsOf(const std::optional<std::size_t>& page, std::size_t self) {
    if (!page) return Leads::Nowhere;
    return *page == self ? Leads::Itself : Leads::Elsewhere;
}

// Each name once, where it was first looked up: a page names some pages
// on many of its lines.
void KeepFirst(std::vector<std::pair<std::string, Leads>>& owners) {
    std::unordered_set<std::string> seen;
    // The set holds copies of the names because erase_if moves the pairs while it runs; insert
    // reports false for a repeat, which is then erased.
    std::erase_if(owners, [&](const auto& o) { return !seen.insert(o.first).second; });
}

}  // namespace

PageHead HeadOf(std::string_view rendered) {
    Page page = ReadPageHead(rendered);
    return {rendered.size(), std::hash<std::string_view>{}(rendered), page.lines.empty(), std::move(page.title),
            std::move(page.titleSection), std::move(page.names)};
}

// The recording functions hold `this` and references to both lookups, which is why the class
// cannot be copied. A lookup that is empty stays empty here, so a layout can still test for it.
Lookups::Lookups(const Owner& owner, const InfoNode& info, std::size_t self) {
    if (owner)
        recordingOwner_ = [this, &owner, self](const std::string& name) {
            std::optional<std::size_t> page = owner(name);
            owners_.emplace_back(name, LeadsOf(page, self));
            return page;
        };
    if (info)
        recordingInfo_ = [this, &info](const std::string& manual, const std::string& node) {
            std::optional<std::string> name = info(manual, node);
            nodes_.push_back({manual, node, name});
            return name;
        };
}

void Lookups::Into(LaidOut& laid) const {
    laid.withNodes = static_cast<bool>(recordingInfo_);
    laid.owners = owners_;
    KeepFirst(laid.owners);
    // A page names few nodes.
    laid.nodes.clear();
    for (const LaidOut::Node& node : nodes_)
        if (std::find(laid.nodes.begin(), laid.nodes.end(), node) == laid.nodes.end()) laid.nodes.push_back(node);
}

bool StillHolds(const LaidOut& kept, const std::vector<std::string>& names, const std::string& base,
                const std::vector<std::string>& under, std::size_t self, const Owner& owner, const InfoNode& info) {
    // The cheap comparisons come before any lookup. A page laid out without Info nodes recorded
    // none, so the loop over nodes would pass it; withNodes catches that case.
    if (kept.names != names || kept.base != base || kept.under != under || kept.withNodes != static_cast<bool>(info))
        return false;
    for (const auto& [name, leads] : kept.owners)
        if (!owner || LeadsOf(owner(name), self) != leads) return false;
    // Calling `info` is sound here: Into records nodes only along with withNodes, which was just
    // found equal to whether `info` is set.
    for (const LaidOut::Node& node : kept.nodes)
        if (info(node.manual, node.node) != node.name) return false;
    return true;
}

std::vector<LaidOut::CodedPart> CodeParts(const std::vector<Part>& parts, const std::string& base) {
    std::vector<LaidOut::CodedPart> coded;
    for (const Part& part : parts)
        coded.push_back({part.name, writer::CodeSection(part.text, "section " + (part.name.empty() ? base : part.name))});
    return coded;
}

void AddLaidOut(writer::DataFileBuilder& builder, const LaidOut& laid) {
    for (std::size_t k = 0; k < laid.parts.size(); ++k) {
        std::vector<std::string> all = k == 0 ? laid.names : std::vector<std::string>{};
        if (!laid.parts[k].name.empty()) all.push_back(laid.parts[k].name);
        // Stays -1 until a free name takes the text; later free names are added to that same
        // section. With WRITE taken and WRITE(2) free, the text goes in under WRITE(2). A part
        // with no free name is not added.
        int index = -1;
        for (const std::string& name : all) {
            if (builder.Names().Find(name) != writer::NameTree::None) continue;
            if (index < 0)
                index = builder.AddCoded(name, laid.parts[k].text);
            else
                builder.AddName(name, index);
        }
    }
}

}  // namespace hc::man
