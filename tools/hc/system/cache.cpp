// The rendered man pages kept between runs of --system, each compressed, in
// one file: "VELKAR rendered pages 1\n", then a record a page (its path,
// size, time of change and text), every number little-endian.
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "writer/writer.h"

#include "hc/system/system.h"

namespace hc::system {

namespace {

constexpr std::string_view Magic = "VELKAR rendered pages 1\n";
constexpr std::uint32_t MostText = 64u << 20;  // a page's text longer than this is damage

std::int64_t Changed(const fs::path& path, std::error_code& ec) {
    const fs::file_time_type t = fs::last_write_time(path, ec);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads numbers and strings off the file; any read past its end sets `bad`.
struct Reader {
    std::string_view in;
    bool bad = false;
    std::uint64_t Number(int bytes) {
        if (in.size() < static_cast<std::size_t>(bytes)) {
            bad = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
        in.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    std::string_view Bytes(std::uint64_t n) {
        if (in.size() < n) {
            bad = true;
            return {};
        }
        std::string_view b = in.substr(0, n);
        in.remove_prefix(n);
        return b;
    }
};

// A kept page's text, expanded; false when it does not expand to its length.
bool Unpack(const RenderCache::Entry& e, std::string& text) {
    text.resize(e.length);
    uLongf out = static_cast<uLongf>(e.length);
    return uncompress(reinterpret_cast<Bytef*>(text.data()), &out, reinterpret_cast<const Bytef*>(e.packed.data()),
                      static_cast<uLong>(e.packed.size())) == Z_OK &&
           out == e.length;
}

bool Pack(const std::string& text, RenderCache::Entry& e) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    e.packed.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(e.packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    e.packed.resize(size);
    e.length = text.size();
    return true;
}

}  // namespace

RenderCache::RenderCache(fs::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!std::string_view(bytes).starts_with(Magic)) return;
    Reader r{std::string_view(bytes).substr(Magic.size())};
    while (!r.in.empty() && !r.bad) {
        const std::string path(r.Bytes(r.Number(4)));
        Entry e;
        e.size = r.Number(8);
        e.changed = static_cast<std::int64_t>(r.Number(8));
        e.length = r.Number(4);
        e.packed = r.Bytes(r.Number(4));
        if (r.bad || e.length > MostText) break;
        entries_[path] = std::move(e);
    }
    if (r.bad || !r.in.empty()) entries_.clear();  // damaged: start again
}

std::vector<man::Rendered> RenderCache::Render(const std::vector<fs::path>& pages, unsigned jobs,
                                               std::chrono::milliseconds limit, const man::Progress& progress) {
    std::vector<man::Rendered> result(pages.size());
    std::vector<fs::path> toRender;
    std::vector<std::size_t> slot;
    std::unordered_map<std::string, Entry> now;
    std::vector<Entry> fresh(pages.size());
    std::vector<char> same(pages.size());  // not vector<bool>: set on several threads
    man::ForEach(pages.size(), [&](std::size_t i) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(pages[i], ec);
        const std::int64_t changed = ec ? 0 : Changed(pages[i], ec);
        fresh[i] = {ec ? 0 : size, changed, 0, {}};
        const auto it = entries_.find(pages[i].string());
        same[i] = !ec && it != entries_.end() && it->second.size == size && it->second.changed == changed &&
                  Unpack(it->second, result[i].text);
    });
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (same[i]) {
            const std::string key = pages[i].string();
            now[key] = std::move(entries_[key]);
            continue;
        }
        toRender.push_back(pages[i]);
        slot.push_back(i);
    }
    kept = pages.size() - toRender.size();
    rendered = toRender.size();
    std::vector<man::Rendered> made = man::RenderPages(toRender, jobs, limit, progress);
    for (std::size_t k = 0; k < made.size(); ++k) {
        const std::size_t i = slot[k];
        if (made[k].failure.empty() && Pack(made[k].text, fresh[i])) now[pages[i].string()] = std::move(fresh[i]);
        result[i] = std::move(made[k]);
    }
    // All kept and none dropped: the file already holds what Save would write.
    changed_ = !toRender.empty() || now.size() != entries_.size();
    entries_ = std::move(now);
    return result;
}

void RenderCache::Save() const {
    if (!changed_) return;
    std::string out(Magic);
    for (const auto& [path, e] : entries_) {
        Put(out, path.size(), 4);
        out += path;
        Put(out, e.size, 8);
        Put(out, static_cast<std::uint64_t>(e.changed), 8);
        Put(out, e.length, 4);
        Put(out, e.packed.size(), 4);
        out += e.packed;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    writer::WriteFileAtomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

}  // namespace hc::system
