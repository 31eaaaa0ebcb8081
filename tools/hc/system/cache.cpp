// The rendered man pages kept between runs of --system, in one file:
// "VELKAR rendered pages 3\n", the stamp of the heads and layouts, then a
// record a page: its path, size, time of change and compressed text, its
// head, and what laying it out made, when it was laid out; last the CRC-32
// of all before it. Numbers are little-endian, texts their length in four
// bytes and their bytes.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "writer/writer.h"

#include "hc/system/system.h"

namespace hc::system {

namespace {

// Loads the kept pages at construction, reuses in Render those whose size and time of change still
// match, and renders the rest. Render also rebuilds the table from page index to entry, so Text,
// LaidOut and KeepLayout work only after it and with the indexes of its last list. Page texts stay
// compressed in memory and are expanded one at a time. Heads and layouts are taken from the file
// only under an equal stamp, and Save writes only when something changed.
constexpr std::string_view Magic = "VELKAR rendered pages 3\n";
// Unpack allocates the stated length before it expands anything, so this bounds what a length read
// from the file can ask for.
constexpr std::uint32_t MostText = 64u << 20;  // a page's text longer than this is damage

// Nanoseconds since the file clock's own epoch, which need not be that of the system clock; the
// value serves only to be compared for equality. On failure ec is set and the number means
// nothing.
std::int64_t Changed(const fs::path& path, std::error_code& ec) {
    const fs::file_time_type t = fs::last_write_time(path, ec);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Lowest byte first: 0x1234 in two bytes is appended as 34 12. Higher bytes are dropped, so the
// width must fit the value.
void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, std::string_view text) {
    Put(out, text.size(), 4);
    out += text;
}

void PutTexts(std::string& out, const std::vector<std::string>& texts) {
    Put(out, texts.size(), 4);
    for (const std::string& text : texts) PutText(out, text);
}

// Reads numbers and strings off the file; any read past its end sets `bad`.
struct Reader {
    // A view, not a copy: the bytes of the file must outlive the reader. Each read cuts what it
    // took off the front.
    std::string_view in;
    // Stays set once set, so a caller may read a whole record and test it once at the end.
    bool bad = false;
    std::uint64_t Number(int bytes) {
        if (in.size() < static_cast<std::size_t>(bytes)) {
            bad = true;
            return 0;
        }
        std::uint64_t v = 0;
        // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and
        // fill all the higher bits.
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
        in.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    // The length is compared before anything is cut, and a failed read takes nothing. The view
    // returned points into the file's bytes.
    std::string_view Bytes(std::uint64_t n) {
        if (in.size() < n) {
            bad = true;
            return {};
        }
        std::string_view b = in.substr(0, n);
        in.remove_prefix(n);
        return b;
    }
    std::string Text() { return std::string(Bytes(Number(4))); }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        // Testing bad ends the loop at the first read past the end, so a damaged count of billions
        // does not add billions of empty texts.
        for (std::uint64_t n = Number(4); n > 0 && !bad; --n) texts.push_back(Text());
        return texts;
    }
};

// What the layouts depend on besides the pages: the program that made them
// (its file's size and time) and the language. Empty when the program's
// file cannot be known: no layout is kept then.
std::string Stamp(const std::string& language) {
    // /proc/self/exe leads to the running program's file and stat follows it, so replacing the
    // program by a build of another size or time changes the stamp.
    struct stat program {};
    if (::stat("/proc/self/exe", &program) != 0) return {};
    return std::to_string(program.st_size) + " " + std::to_string(program.st_mtim.tv_sec) + "." +
           std::to_string(program.st_mtim.tv_nsec) + " " + language;
}

// The size is left out because it equals the length of the entry's text, which ReadHead is given.
// Both functions must keep the same order and widths.
void PutHead(std::string& out, const man::PageHead& head) {
    Put(out, head.hash, 8);
    Put(out, head.empty, 1);
    PutText(out, head.title);
    PutText(out, head.titleSection);
    PutTexts(out, head.names);
}

man::PageHead ReadHead(Reader& r, std::size_t size) {
    man::PageHead head;
    head.size = size;
    head.hash = static_cast<std::size_t>(r.Number(8));
    head.empty = r.Number(1) != 0;
    head.title = r.Text();
    head.titleSection = r.Text();
    head.names = r.Texts();
    return head;
}

// crc32_z takes a length of size_t's width, so one call covers the whole file where crc32 would be
// held to an unsigned int.
std::uint32_t Crc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// ReadLayout mirrors this field by field. The stamp does not guard the format, since a layout is
// parsed even when its stamp differs; a new order or width therefore needs a new Magic.
void PutLayout(std::string& out, const man::LaidOut& laid) {
    PutTexts(out, laid.names);
    PutText(out, laid.base);
    PutTexts(out, laid.under);
    Put(out, laid.withNodes, 1);
    Put(out, laid.owners.size(), 4);
    for (const auto& [name, leads] : laid.owners) {
        PutText(out, name);
        Put(out, static_cast<std::uint8_t>(leads), 1);
    }
    Put(out, laid.nodes.size(), 4);
    for (const man::LaidOut::Node& node : laid.nodes) {
        PutText(out, node.manual);
        PutText(out, node.node);
        // The flag keeps a node without a name apart from one whose name is empty; the text is
        // written in both cases.
        Put(out, node.name.has_value(), 1);
        PutText(out, node.name.value_or(""));
    }
    Put(out, laid.lacking.size(), 4);
    for (char32_t c : laid.lacking) Put(out, c, 4);
    PutTexts(out, laid.unresolved);
    Put(out, laid.parts.size(), 4);
    for (const man::LaidOut::CodedPart& part : laid.parts) {
        PutText(out, part.name);
        Put(out, part.text.lengthWord, 2);
        PutText(out, std::string_view(reinterpret_cast<const char*>(part.text.bytes.data()), part.text.bytes.size()));
    }
}

man::LaidOut ReadLayout(Reader& r) {
    man::LaidOut laid;
    laid.names = r.Texts();
    laid.base = r.Text();
    laid.under = r.Texts();
    laid.withNodes = r.Number(1) != 0;
    for (std::uint64_t n = r.Number(4); n > 0 && !r.bad; --n) {
        std::string name = r.Text();
        const std::uint64_t leads = r.Number(1);
        // Checked before the cast, so that no value beyond the enumeration is kept: bad makes the
        // constructor drop all entries. This relies on Elsewhere being the highest value.
        if (leads > static_cast<std::uint8_t>(man::Leads::Elsewhere)) r.bad = true;
        laid.owners.emplace_back(std::move(name), static_cast<man::Leads>(leads));
    }
    for (std::uint64_t n = r.Number(4); n > 0 && !r.bad; --n) {
        man::LaidOut::Node node;
        node.manual = r.Text();
        node.node = r.Text();
        const bool named = r.Number(1) != 0;
        // Read whatever the flag says, because PutLayout writes a text even for a missing name.
        std::string name = r.Text();
        if (named) node.name = std::move(name);
        laid.nodes.push_back(std::move(node));
    }
    for (std::uint64_t n = r.Number(4); n > 0 && !r.bad; --n) laid.lacking.push_back(static_cast<char32_t>(r.Number(4)));
    laid.unresolved = r.Texts();
    for (std::uint64_t n = r.Number(4); n > 0 && !r.bad; --n) {
        man::LaidOut::CodedPart part;
        part.name = r.Text();
        part.text.lengthWord = static_cast<std::uint16_t>(r.Number(2));
        const std::string_view bytes = r.Bytes(r.Number(4));
        part.text.bytes.assign(bytes.begin(), bytes.end());
        laid.parts.push_back(std::move(part));
    }
    return laid;
}

// A kept page's text, expanded; false when it does not expand to its length.
bool Unpack(const RenderCache::Entry& e, std::string& text) {
    // uncompress must be told the room it has: out goes in as the capacity and comes back as the
    // bytes written. A text that expands to fewer bytes than recorded is therefore refused as
    // well.
    text.resize(e.length);
    uLongf out = static_cast<uLongf>(e.length);
    return uncompress(reinterpret_cast<Bytef*>(text.data()), &out, reinterpret_cast<const Bytef*>(e.packed.data()),
                      static_cast<uLong>(e.packed.size())) == Z_OK &&
           out == e.length;
}

bool Pack(const std::string& text, RenderCache::Entry& e) {
    // compressBound gives the worst case, so the buffer suffices for incompressible text too; the
    // second resize cuts it to what was used. After a failure the entry is unusable and Render
    // does not keep it.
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

RenderCache::RenderCache(fs::path file, const std::string& language)
    : file_(std::move(file)), stamp_(Stamp(language)) {
    // Opened at the end so that tellg gives the size. A file that cannot be opened or read leaves
    // the cache empty, and every page is then rendered.
    std::ifstream in(file_, std::ios::binary | std::ios::ate);
    if (!in) return;
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;
    // The length test also keeps the subtraction of the four checksum bytes from reaching into the
    // Magic.
    if (!std::string_view(bytes).starts_with(Magic) || bytes.size() < Magic.size() + 4) return;
    const std::string_view body = std::string_view(bytes).substr(0, bytes.size() - 4);
    // The checksum is compared before any record is parsed.
    if (Reader{std::string_view(bytes).substr(body.size())}.Number(4) != Crc(body)) return;  // damaged
    Reader r{body.substr(Magic.size())};
    const bool sameLayouts = !stamp_.empty() && r.Text() == stamp_;
    while (!r.in.empty() && !r.bad) {
        std::string path = r.Text();
        Entry e;
        e.size = r.Number(8);
        e.changed = static_cast<std::int64_t>(r.Number(8));
        e.length = r.Number(4);
        e.packed = r.Text();
        if (r.Number(1)) {
            // Parsed even when it will not be used, since the reader has to move past it to the
            // next field; the same holds for the layout below.
            man::PageHead head = ReadHead(r, e.length);
            if (sameLayouts) e.head = std::move(head);
        }
        if (r.Number(1)) {
            man::LaidOut laid = ReadLayout(r);
            if (sameLayouts) e.laid = std::move(laid);
        }
        // Tested before storing, so a record cut short never becomes an entry.
        if (r.bad || e.length > MostText) break;
        entries_[std::move(path)] = std::move(e);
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
    std::vector<char> same(pages.size());      // not vector<bool>: set on several threads
    std::vector<char> headRead(pages.size());
    // A kept page is read only when its head was not kept with it.
    man::ForEach(pages.size(), [&](std::size_t i) {
        // Runs for several pages at once: each call writes its own slots, and entries_ is searched
        // but neither grown nor shrunk. A path is expected once in pages, or two calls would share
        // an entry.
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(pages[i], ec);
        const std::int64_t changed = ec ? 0 : Changed(pages[i], ec);
        fresh[i].size = ec ? 0 : size;
        fresh[i].changed = changed;
        const auto it = entries_.find(pages[i].string());
        // Equality is asked for, not "newer": a page replaced by an older file of the same size is
        // rendered again too.
        if (ec || it == entries_.end() || it->second.size != size || it->second.changed != changed) return;
        Entry& e = it->second;
        if (!e.head) {
            std::string text;
            // A text that does not expand leaves same unset, so the page is rendered anew like a
            // changed one.
            if (!Unpack(e, text)) return;
            e.head = man::HeadOf(text);
            headRead[i] = true;
        }
        result[i].head = e.head;
        same[i] = true;
    });
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (same[i]) {
            const std::string key = pages[i].string();
            // Moving empties the entry but leaves its key in entries_, whose size therefore still
            // counts what was loaded when changed_ is worked out below.
            now[key] = std::move(entries_[key]);
            continue;
        }
        toRender.push_back(pages[i]);
        // Leads from a place in toRender back to one in pages: with pages a, b, c and only b kept,
        // toRender is a, c and slot is 0, 2.
        slot.push_back(i);
    }
    kept = pages.size() - toRender.size();
    rendered = toRender.size();
    laidOut = 0;
    std::vector<man::Rendered> made = man::RenderPages(toRender, jobs, limit, progress);
    std::vector<char> packed(made.size());
    man::ForEach(made.size(), [&](std::size_t k) {
        const std::size_t i = slot[k];
        // A failed page gets no entry and so is tried again next run. One that cannot be
        // compressed is not kept either, but its text stays in the result.
        if (!made[k].failure.empty() || !Pack(made[k].text, fresh[i])) return;
        fresh[i].head = man::HeadOf(made[k].text);
        made[k].head = fresh[i].head;
        // Swapping with an empty string releases the memory, which clear() need not do; from here
        // on the text is had through Text.
        std::string().swap(made[k].text);
        packed[k] = true;
    });
    // Tells pages dropped from pages added: with 10 entries loaded, 9 still matching and none
    // added, 9 - 0 differs from 10 and the file is written again.
    std::size_t added = 0;
    for (std::size_t k = 0; k < made.size(); ++k) {
        const std::size_t i = slot[k];
        if (packed[k]) {
            now[pages[i].string()] = std::move(fresh[i]);
            ++added;
        }
        result[i] = std::move(made[k]);
    }
    // None added and none dropped: the file already holds what Save would
    // write, unless a page is laid out anew or was read for its head. A page
    // that fails again adds nothing.
    changed_ = added > 0 || now.size() - added != entries_.size() ||
               (!stamp_.empty() && std::find(headRead.begin(), headRead.end(), true) != headRead.end());
    // Entries of pages not in this list go away here. The pointers below are taken afterwards and
    // hold until the next Render, as elements of an unordered_map do not move.
    entries_ = std::move(now);
    byPage_.assign(pages.size(), nullptr);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (const auto it = entries_.find(pages[i].string()); it != entries_.end()) byPage_[i] = &it->second;
    return result;
}

std::string RenderCache::Text(std::size_t page) const {
    std::string text;
    // Before Render the table is empty, and a page that was not kept has a null pointer; both end
    // in the exception, just like a text that does not expand.
    const Entry* e = page < byPage_.size() ? byPage_[page] : nullptr;
    if (!e || !Unpack(*e, text))
        throw std::system_error(EIO, std::generic_category(), "a kept page cannot be read back from " + file_.string());
    return text;
}

// Gives the layout away rather than copying it, so a second call for the page returns nothing. It
// must come back through KeepLayout to be in the next file written.
std::optional<man::LaidOut> RenderCache::LaidOut(std::size_t page) {
    Entry* e = page < byPage_.size() ? byPage_[page] : nullptr;
    if (!e || !e->laid) return std::nullopt;
    std::optional<man::LaidOut> laid = std::move(e->laid);
    // A moved-from optional still has a value; without the reset, Save would write the emptied
    // layout as if it were real.
    e->laid.reset();
    return laid;
}

// A layout made anew is counted even if it cannot be kept. One handed back with anew false is
// stored without making Save write the file.
void RenderCache::KeepLayout(std::size_t page, man::LaidOut&& laid, bool anew) {
    if (anew) ++laidOut;
    Entry* e = page < byPage_.size() ? byPage_[page] : nullptr;
    if (!e || stamp_.empty()) return;
    e->laid = std::move(laid);
    if (anew) changed_ = true;
}

void RenderCache::Save() const {
    if (!changed_) return;
    std::string out(Magic);
    PutText(out, stamp_);
    for (const auto& [path, e] : entries_) {
        PutText(out, path);
        Put(out, e.size, 8);
        Put(out, static_cast<std::uint64_t>(e.changed), 8);
        Put(out, e.length, 4);
        PutText(out, e.packed);
        // The flag and the line after it must use the same condition, or the reader would lose its
        // place. Layouts need no test of the stamp, since none is stored while it is empty.
        Put(out, e.head.has_value() && !stamp_.empty(), 1);
        if (e.head && !stamp_.empty()) PutHead(out, *e.head);
        Put(out, e.laid.has_value(), 1);
        if (e.laid) PutLayout(out, *e.laid);
    }
    // The checksum is computed before Put appends to the text, so it covers everything but itself.
    Put(out, Crc(out), 4);
    std::error_code ec;
    // The error is ignored: a file name without a folder has an empty parent path, and the write
    // below can still succeed.
    fs::create_directories(file_.parent_path(), ec);
    writer::WriteFileAtomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

}  // namespace hc::system
