// Where Info files are and what they hold: the search path, the manuals in
// it, and a file's bytes expanded by the library of its compression.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "hc/texinfo/texinfo.h"

namespace hc::texinfo {

namespace {

// Where the system's Info readers look when INFOPATH does not say.
const char* const UsualFolders[] = {"/usr/local/share/info", "/usr/share/info"};

// The endings a manual's file may have after ".info", plain first.
const char* const Compressions[] = {"", ".gz", ".xz", ".bz2"};

// Each expander below reuses one output buffer of this many bytes (65536) on the stack, so the
// size of the result need not be known beforehand.
constexpr std::size_t Chunk = 1 << 16;

// Never returns, so callers need no branch after it. The std::runtime_error it throws is the type
// ReadManuals catches to leave out one manual and go on.
[[noreturn]] void Fail(const fs::path& path, const std::string& why) {
    throw std::runtime_error("cannot read " + path.string() + ": " + why);
}

// Inflates piece by piece until the last gzip member ends. Empty input makes no progress, so
// inflate returns an error status and the call fails instead of giving an empty string.
std::string Gunzip(const std::string& in, const fs::path& path) {
    z_stream z{};
    // 15 is the largest window zlib allows; adding 32 makes it detect a gzip or zlib header by
    // itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) Fail(path, "zlib failed to start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    int status = Z_OK;
    char buffer[Chunk];
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        // Appended before the status is looked at, because the call that returns Z_STREAM_END
        // usually delivers the last bytes as well.
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_STREAM_END && z.avail_in > 0) status = inflateReset(&z);  // another gzip member
        if (status != Z_OK && status != Z_STREAM_END) break;
        // Input used up with room left in the buffer means nothing more can come. With a full
        // buffer, output may still be pending, so the loop goes round again.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            status = Z_DATA_ERROR;  // cut short
            break;
        }
    }
    // Must come before Fail, which throws and would otherwise leak zlib's state.
    inflateEnd(&z);
    if (status != Z_STREAM_END) Fail(path, "not whole gzip data");
    return out;
}

std::string Unxz(const std::string& in, const fs::path& path) {
    lzma_stream x = LZMA_STREAM_INIT;
    // UINT64_MAX sets no memory limit. LZMA_CONCATENATED decodes streams that follow one another
    // as one text, and then LZMA_STREAM_END comes only after LZMA_FINISH has been given.
    if (lzma_stream_decoder(&x, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) Fail(path, "liblzma failed to start");
    x.next_in = reinterpret_cast<const uint8_t*>(in.data());
    x.avail_in = in.size();
    std::string out;
    lzma_ret status = LZMA_OK;
    std::uint8_t buffer[Chunk];
    while (status == LZMA_OK) {
        x.next_out = buffer;
        x.avail_out = sizeof buffer;
        // The first call gets the whole input with LZMA_RUN; once it is consumed, LZMA_FINISH says
        // that no more follows. For data cut short, liblzma then returns LZMA_BUF_ERROR, which
        // ends the loop.
        status = lzma_code(&x, x.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - x.avail_out);
    }
    lzma_end(&x);
    if (status != LZMA_STREAM_END) Fail(path, "not whole xz data");
    return out;
}

std::string Bunzip(const std::string& in, const fs::path& path) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) Fail(path, "libbz2 failed to start");
    b.next_in = const_cast<char*>(in.data());
    b.avail_in = static_cast<unsigned>(in.size());
    std::string out;
    int status = BZ_OK;
    char buffer[Chunk];
    while (status == BZ_OK) {
        b.next_out = buffer;
        b.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&b);
        out.append(buffer, sizeof buffer - b.avail_out);
        // libbz2 keeps returning BZ_OK when it has no input left, so without this test a truncated
        // file would loop forever.
        if (status == BZ_OK && b.avail_in == 0 && b.avail_out != 0) break;  // cut short
    }
    BZ2_bzDecompressEnd(&b);
    if (status != BZ_STREAM_END) Fail(path, "not whole bzip2 data");
    return out;
}

bool EndsWith(const std::string& s, std::string_view end) { return s.size() >= end.size() && s.ends_with(end); }

}  // namespace

// The ending of the name alone chooses the expander; the bytes are not examined. Any other name
// gives the bytes as they stand.
std::string ReadInfoFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(path, std::strerror(errno));
    const std::string name = path.filename().string();
    if (EndsWith(name, ".gz")) return Gunzip(bytes, path);
    if (EndsWith(name, ".xz")) return Unxz(bytes, path);
    if (EndsWith(name, ".bz2")) return Bunzip(bytes, path);
    return bytes;
}

std::vector<fs::path> SearchPath() {
    std::vector<fs::path> folders;
    // Keeps the first position of a folder named twice. Paths are compared as written, so "/a" and
    // "/a/" count as two.
    auto add = [&](const fs::path& p) {
        if (std::find(folders.begin(), folders.end(), p) == folders.end()) folders.push_back(p);
    };
    const char* env = std::getenv("INFOPATH");
    if (!env || !*env) {
        for (const char* f : UsualFolders) add(f);
        return folders;
    }
    const std::string list = env;
    for (std::size_t from = 0;;) {
        // An item runs from `from` to the next colon or the end. For "/opt/info:" the first item
        // is 0 to 9; then from and colon are both 10, an empty item, which adds the usual folders.
        const std::size_t colon = std::min(list.find(':', from), list.size());
        if (colon == from)
            for (const char* f : UsualFolders) add(f);
        else
            add(list.substr(from, colon - from));
        // Tested after the item is added, so that an empty item behind a trailing colon still
        // counts.
        if (colon == list.size()) break;
        from = colon + 1;
    }
    return folders;
}

std::optional<std::string> ManualName(const std::string& file) {
    std::string name = file;
    for (const char* c : Compressions)
        if (*c && EndsWith(name, c)) {
            // Only one ending is taken off: "coreutils.info.gz" becomes "coreutils.info", and the
            // plain ending "" is skipped by the test above.
            name.resize(name.size() - std::strlen(c));
            break;
        }
    // "find.info-1": a part of a split manual.
    const std::size_t info = name.rfind(".info");
    if (info == std::string::npos || info == 0) return std::nullopt;
    // ".info" is 5 characters and must end the name. In "find.info-1" it starts at 4, and 4 + 5 is
    // 9, not 11, so the part is refused.
    if (info + 5 != name.size()) return std::nullopt;
    return name.substr(0, info);
}

std::vector<fs::path> FindManuals(const std::vector<fs::path>& searchPath, const std::vector<std::string>& names,
                                  std::vector<std::string>& missing) {
    std::vector<fs::path> found;
    std::set<std::string> seen;
    // The first path taken for a manual wins, so callers must offer paths in order of preference.
    auto take = [&](const std::string& manual, const fs::path& path) {
        if (seen.insert(manual).second) found.push_back(path);
    };
    if (names.empty()) {
        for (const fs::path& folder : searchPath) {
            // A folder that cannot be opened sets this and yields no entries, so it is passed over
            // silently.
            std::error_code ec;
            // Gathered and sorted folder by folder: directory order is unspecified, while one sort
            // over all folders would lose the precedence of the earlier ones.
            std::vector<std::pair<std::string, fs::path>> here;
            for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
                std::error_code fileEc;
                if (!e.is_regular_file(fileEc)) continue;
                if (std::optional<std::string> manual = ManualName(e.path().filename().string()))
                    here.emplace_back(*manual, e.path());
            }
            // Plain before compressed for the same manual, as the endings list them.
            std::sort(here.begin(), here.end());
            for (const auto& [manual, path] : here) take(manual, path);
        }
        return found;
    }
    for (const std::string& name : names) {
        bool got = false;
        // Folders are the outer loop, so a compressed manual in an earlier folder beats a plain
        // one in a later folder.
        for (const fs::path& folder : searchPath) {
            for (const char* c : Compressions) {
                const fs::path path = folder / (name + ".info" + c);
                std::error_code ec;
                if (fs::is_regular_file(path, ec)) {
                    take(name, path);
                    // Set even when take drops a name asked twice, so that the repeat is not
                    // reported as missing.
                    got = true;
                    break;
                }
            }
            if (got) break;
        }
        if (!got) missing.push_back(name);
    }
    return found;
}

}  // namespace hc::texinfo
