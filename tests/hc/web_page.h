// A page that velkar-hc --html wrote, read back with its style sheet as the
// grid of cells a browser shows: each cell's glyph, its colours and the link
// it belongs to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writer/writer.h"

namespace test {

struct WebCell {
    char32_t glyph = 0;
    std::string colours;  // "#rrggbb on #rrggbb"
    std::string href;     // empty outside links
};
struct WebPage {
    std::string title;
    std::string lang;                // of the page
    std::string viewport;            // the viewport meta tag's content
    std::string styleSheet;          // the file the page takes its style from
    std::string selectedColours;     // of a link under the pointer or with the focus
    std::vector<std::vector<WebCell>> rows;
    std::vector<std::string> rowLangs;  // of each row, where it has its own
};

// Fails the test (and returns what it has read) when the page is not laid
// out as the pages are: the window's rows, each of runs of text, links and
// accents, its text rows between the sides its style sheet draws.
WebPage ReadWebPage(const std::string& html, const std::string& css);
WebPage ReadWebPage(const writer::Bytes& html, const writer::Bytes& css);

// The colours an attribute shows on the PC: foreground, then background.
std::string PcColours(std::uint8_t attribute);

}  // namespace test
