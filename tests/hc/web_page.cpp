#include "web_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "writer/cp866.h"

namespace test {

namespace {

// The CGA palette, an external reference.
constexpr const char* Cga[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string Unescaped(std::string s) {
    for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::strlen(entity), c);
    return s;
}

}  // namespace

std::string PcColours(std::uint8_t attribute) {
    return std::string(Cga[attribute & 0x0F]) + " on " + Cga[attribute >> 4];
}

WebPage ReadWebPage(const writer::Bytes& html) { return ReadWebPage(std::string(html.begin(), html.end())); }

WebPage ReadWebPage(const std::string& html) {
    WebPage page;
    std::smatch m;
    if (std::regex_search(html, m, std::regex("<title>([^<]*)</title>"))) page.title = Unescaped(m[1]);

    std::map<std::string, std::string> classes;
    const std::regex rule(R"(\.(\w+)\{color:(#[0-9a-f]{6});background:(#[0-9a-f]{6})\})");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), rule); it != std::sregex_iterator(); ++it)
        classes[(*it)[1]] = (*it)[2].str() + " on " + (*it)[3].str();
    if (std::regex_search(html, m, std::regex(R"(a:hover,a:focus\{color:(#[0-9a-f]{6});background:(#[0-9a-f]{6}))")))
        page.selectedColours = m[1].str() + " on " + m[2].str();

    const std::size_t start = html.find("<pre>"), end = html.find("</pre>");
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no <pre> in the page";
        return page;
    }
    const std::string screen = html.substr(start + 5, end - start - 5);
    const std::regex element(R"re(<(span|a) class="(\w+)"(?: href="([^"]*)")?>([^<]*)</(span|a)>)re");
    for (std::size_t from = 0, to; (to = screen.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = screen.substr(from, to - from);
        std::vector<WebCell> row;
        std::size_t read = 0;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), element); it != std::sregex_iterator(); ++it) {
            const std::smatch& e = *it;
            EXPECT_EQ(std::size_t(e.position()), read) << "not an element at " << read << " of " << line;
            EXPECT_EQ(e[1], e[5]) << line;
            EXPECT_EQ(e[1] == "a", e[3].matched) << line;
            EXPECT_TRUE(classes.count(e[2])) << "no colours for class " << e[2];
            read = std::size_t(e.position() + e.length());
            const std::string text = Unescaped(e[4]);
            for (std::size_t i = 0; i < text.size();) row.push_back({cp866::NextUtf8(text, i), classes[e[2]], e[3]});
        }
        EXPECT_EQ(read, line.size()) << line;
        page.rows.push_back(std::move(row));
    }
    return page;
}

}  // namespace test
