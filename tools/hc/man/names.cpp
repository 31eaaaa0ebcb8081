// Which page a name leads to when several pages claim it.
#include <tuple>

#include "writer/cp866.h"
#include "writer/writer.h"

#include "hc/man/man.h"

namespace hc::man {

namespace {

// The section asked first, then how the page claims it, then the order of
// the pages (translated before untranslated, earlier folders first).
auto Rank(const Claim& c) { return std::tuple(c.asked, c.kind, c.exact, c.page); }

}  // namespace

void NameOwners::Add(Claim claim) {
    std::optional<std::string> bytes = cp866::FromUtf8(claim.name);
    if (!bytes || bytes->empty() || bytes->size() > MaxName) return;
    for (unsigned char c : *bytes)
        if (c < 0x20) return;
    std::string key = writer::UpperCased(*bytes);
    auto [it, fresh] = held_.try_emplace(key, claim);
    if (fresh)
        order_.push_back(key);
    else if (Rank(claim) < Rank(it->second))
        it->second = std::move(claim);
}

std::optional<std::size_t> NameOwners::Owner(const std::string& name) const {
    auto it = held_.find(writer::UpperCased(name));
    if (it == held_.end()) return std::nullopt;
    return it->second.page;
}

std::vector<std::vector<std::string>> NameOwners::ByPage(std::size_t pages) const {
    std::vector<std::vector<std::string>> names(pages);
    for (const std::string& key : order_) {
        const Claim& c = held_.at(key);
        if (c.page < pages) names[c.page].push_back(key);
    }
    return names;
}

}  // namespace hc::man
