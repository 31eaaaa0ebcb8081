// velkar-helpbox LAYOUT HEADER: codes the built-in help box's layout and
// writes the header the viewer compiles it from.
// velkar-helpbox --check LAYOUT HEADER: fails when HEADER is not what the
// layout gives now.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "helpbox.h"

namespace {

int Usage() {
    std::fputs("usage: velkar-helpbox [--check] LAYOUT HEADER\n", stderr);
    // Status 2 marks a bad command line; failures while coding, checking or writing return 1.
    return 2;
}

// Reads in binary so line ends compare byte for byte. A file that cannot be opened gives an empty
// string, which never equals the generated text, so --check reports a missing header as stale.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name: 3 means two paths, 4 is accepted only with --check first,
    // which shifts both paths by one.
    const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
    if (argc != 3 && !check) return Usage();
    const std::string layout = argv[check ? 2 : 1];
    const std::string header = argv[check ? 3 : 2];
    try {
        const helpbox::Bytes text = helpbox::ReadLayout(layout);
        const helpbox::Bytes coded = helpbox::Encode(text);
        // Runs before the header is opened, so a failed round trip leaves the existing file
        // untouched.
        if (helpbox::Decode(coded) != text) {
            std::fputs("velkar-helpbox: the coding does not give the layout back\n", stderr);
            return 1;
        }
        const std::string wanted = helpbox::HeaderText(coded);
        if (check) {
            if (Slurp(header) == wanted) return 0;
            std::fprintf(stderr, "velkar-helpbox: %s is stale; rebuild the target helpbox-header\n", header.c_str());
            return 1;
        }
        // Binary mode keeps each newline a single byte, matching what --check later compares.
        std::ofstream out(header, std::ios::binary | std::ios::trunc);
        out << wanted;
        if (!out) {
            std::fprintf(stderr, "velkar-helpbox: cannot write %s\n", header.c_str());
            return 1;
        }
        std::printf("%s: %zu coded bytes for %u\n", header.c_str(), coded.size(), helpbox::TextSize);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkar-helpbox: %s\n", e.what());
        return 1;
    }
}
