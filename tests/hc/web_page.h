// A page that velkar-hc --html wrote, read back as the grid of cells it
// shows: each cell's glyph, its colours and the link it belongs to.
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
    std::string selectedColours;  // of a link under the pointer or with the focus
    std::vector<std::vector<WebCell>> rows;
};

// Fails the test (and returns what it has read) when the page is not laid
// out as the pages are: rows of elements of one class each.
WebPage ReadWebPage(const std::string& html);
WebPage ReadWebPage(const writer::Bytes& html);

// The colours an attribute shows on the PC: foreground, then background.
std::string PcColours(std::uint8_t attribute);

}  // namespace test
