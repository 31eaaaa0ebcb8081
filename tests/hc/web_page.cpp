/*
 * Reads an HTML page and its style sheet with regular expressions and rebuilds the 80-column grid
 * of cells they describe. The style sheet is first turned into a map from selector to colours and
 * generated content; the page's lines are then taken one by one, and each row is put together from
 * its elements, with the map giving the colours. Deviations from the expected layout are reported
 * as test failures, and reading goes on where it can. The patterns accept one fixed way of writing
 * the markup, so this is no general HTML or CSS parser.
 */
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
constexpr unsigned Columns = 80;

std::string Unescaped(std::string s) {
    // "&amp;" comes last: "&amp;lt;" must become "&lt;", and with the ampersand first it would go
    // on to become "<".
    for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::strlen(entity), c);
    return s;
}

// The pattern needs one capture group. No match and an empty match both give "".
std::string Group(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// The style sheet's rules by selector: colours and content.
struct Rule {
    std::string colours;
    std::string content;
};
// The selector is kept as written, so "a:hover,a:focus" is a single key. A later rule with the
// same selector replaces the earlier one whole.
std::map<std::string, Rule> Rules(const std::string& css) {
    std::map<std::string, Rule> rules;
    const std::regex rule(R"(([^{}\n]+)\{([^}]*)\})");
    for (auto it = std::sregex_iterator(css.begin(), css.end(), rule); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[2];
        Rule r;
        // The start or semicolon before "color:" keeps a property such as "background-color:" from
        // being taken for the text colour.
        const std::string fg = Group(body, "(?:^|;)color:(#[0-9a-f]{6})"), bg = Group(body, "background:(#[0-9a-f]{6})");
        // Colours are set when both are given; a rule with one of them counts as having none,
        // which the callers report where they need it.
        if (!fg.empty() && !bg.empty()) r.colours = fg + " on " + bg;
        r.content = Group(body, "content:\"([^\"]*)\"");
        rules[(*it)[1]] = r;
    }
    return rules;
}

}  // namespace

// The low four bits are the foreground and the high four the background, so 0x1F gives "#ffffff on
// #0000aa".
std::string PcColours(std::uint8_t attribute) {
    return std::string(Cga[attribute & 0x0F]) + " on " + Cga[attribute >> 4];
}

WebPage ReadWebPage(const writer::Bytes& html, const writer::Bytes& css) {
    return ReadWebPage(std::string(html.begin(), html.end()), std::string(css.begin(), css.end()));
}

WebPage ReadWebPage(const std::string& html, const std::string& css) {
    WebPage page;
    page.title = Unescaped(Group(html, "<title>([^<]*)</title>"));
    page.lang = Group(html, "<html lang=\"(\\w+)\">");
    page.viewport = Group(html, "<meta name=\"viewport\" content=\"([^\"]*)\">");
    page.styleSheet = Group(html, "<link rel=\"stylesheet\" href=\"([^\"]*)\">");

    // Not const, because operator[] adds an empty rule for a selector the sheet lacks; its empty
    // colours then fail the checks below.
    std::map<std::string, Rule> rules = Rules(css);
    page.selectedColours = rules["a:hover,a:focus"].colours;
    const std::string window = rules[".w"].colours;
    EXPECT_FALSE(window.empty()) << "no colours for the window";
    const Rule before = rules[".t p::before"], after = rules[".t p::after"];

    const std::size_t start = html.find("<div class=\"w\">\n"), end = html.rfind("</div>\n</body>");
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no window in the page";
        return page;
    }
    // 16 is the length of the opening tag with its line feed. The window's own closing tag is cut
    // off, so a "</div>" met in the loop can end the text block.
    const std::string body = html.substr(start + 16, end - start - 16);
    const std::regex line(R"re(^<p(?: class="(\w+)")?(?: lang="(\w+)")?>(.*)$)re");
    const std::regex element(R"re(<a href="([^"]*)">([^<]*)</a>|<i>([^<]*)</i>|([^<]+))re");
    bool inText = false;
    std::size_t from = 0;
    for (std::size_t to; (to = body.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string l = body.substr(from, to - from);
        if (l == "<div class=\"t\">") {
            inText = true;
            continue;
        }
        if (l == "</div>") {  // the text's end, where the style sheet draws the bottom line
            EXPECT_TRUE(inText);
            inText = false;
            const Rule& bottom = rules[".t::after"];
            std::vector<WebCell> row;
            // NextUtf8 moves i past the character it returns, so the loop has no step of its own.
            for (std::size_t i = 0; i < bottom.content.size();) row.push_back({cp866::NextUtf8(bottom.content, i), bottom.colours, ""});
            EXPECT_EQ(row.size(), Columns) << "the bottom line";
            page.rows.push_back(std::move(row));
            // An empty entry keeps rowLangs in step with rows.
            page.rowLangs.emplace_back();
            continue;
        }
        std::smatch m;
        if (!std::regex_match(l, m, line)) {
            ADD_FAILURE() << "not a row: " << l;
            continue;
        }
        const std::string cssClass = m[1], content = m[3];
        EXPECT_EQ(inText, cssClass.empty()) << "a text row is one of the text, and only it: " << l;
        // Rows of the text have no class and take the window's colours; the others take those of
        // their class.
        const std::string base = cssClass.empty() ? window : rules["." + cssClass].colours;
        EXPECT_FALSE(base.empty()) << "no colours for class " << cssClass;
        const std::string links = cssClass.empty() ? rules["a"].colours : rules["." + cssClass + " a"].colours;
        std::vector<WebCell> row;
        if (inText) {
            std::size_t i = 0;
            row.push_back({cp866::NextUtf8(before.content, i), before.colours, ""});
            row.push_back({U' ', window, ""});  // the margin
        }
        std::size_t read = 0;
        for (auto it = std::sregex_iterator(content.begin(), content.end(), element); it != std::sregex_iterator(); ++it) {
            const std::smatch& e = *it;
            // The iterator skips what it cannot match, so each element must begin where the last
            // one ended. In "<b>x" the first match is "b>x" at 1 while read is 0, which is
            // reported.
            EXPECT_EQ(std::size_t(e.position()), read) << "not an element at " << read << " of " << l;
            read = std::size_t(e.position() + e.length());
            std::string colours = base, href, text;
            if (e[1].matched) {
                EXPECT_FALSE(links.empty()) << "no colours for links in " << l;
                colours = links, href = e[1], text = e[2];
            } else if (e[3].matched) {
                colours = rules["i"].colours, text = e[3];
            } else {
                text = e[4];
            }
            // Entities are resolved after the split into elements, so an escaped "<" cannot be
            // taken for a tag. The href stays as written.
            text = Unescaped(text);
            for (std::size_t i = 0; i < text.size();) row.push_back({cp866::NextUtf8(text, i), colours, href});
        }
        // Catches unmatched characters after the last element, which the check in the loop cannot
        // see.
        EXPECT_EQ(read, content.size()) << l;
        // The rest of the row is blanks of its colours, to the right side.
        const unsigned width = inText ? Columns - 1 : Columns;
        EXPECT_LE(row.size(), width) << l;
        while (row.size() < width) row.push_back({U' ', base, ""});
        if (inText) {
            std::size_t i = 0;
            row.push_back({cp866::NextUtf8(after.content, i), after.colours, ""});
        }
        page.rows.push_back(std::move(row));
        page.rowLangs.push_back(m[2]);
    }
    return page;
}

}  // namespace test
