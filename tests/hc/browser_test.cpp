// The bundled help as web pages in a real browser (headless Chromium): every
// link of every page leads to a page that loads, and a page's screenshot
// shows the viewer's colours where its frame, margin, text, links and
// accents are.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "web_page.h"

namespace {

namespace fs = std::filesystem;

// Output hands this limit to `timeout` for each command it runs, the exporter and convert
// included. A command cut off ends with a nonzero status, so the caller's status check fails
// instead of the test hanging.
constexpr int BrowserSeconds = 60;
constexpr int ShotWidth = 1000, ShotHeight = 1000;

// The browser named by VELKAR_CHROMIUM, else the first chromium on PATH.
std::string FindChromium() {
    // A variable that is set but empty falls through to PATH. A value that is set is returned as
    // it stands, with no check that it can be run.
    if (const char* set = std::getenv("VELKAR_CHROMIUM"); set && *set) return set;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        for (const char* name : {"chromium", "chromium-browser"})
            if (fs::path p = fs::path(d) / name; ::access(p.c_str(), X_OK) == 0) return p.string();
    return "";
}

// Single quotes keep the shell that popen starts from splitting or expanding the text. The text
// must hold no single quote of its own, since none is escaped.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Standard output of a command, bounded in time; its exit status in `status`.
std::string Output(const std::string& command, int& status) {
    // If popen fails, `status` keeps the caller's value, which is why callers start it at -1.
    std::string out;
    FILE* pipe = ::popen(("timeout " + std::to_string(BrowserSeconds) + " " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // This is the wait status, not the bare exit code: an exit with 1 arrives as 256 on Linux.
    // Compare it only with 0.
    status = ::pclose(pipe);
    return out;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own directory and browser profile, named by process id and test name, so
// tests running side by side do not share either.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        chromium = FindChromium();
        if (chromium.empty())
            GTEST_SKIP() << "chromium is missing (Debian package chromium, or VELKAR_CHROMIUM): the pages are not "
                            "tried in a browser";
        dir = fs::temp_directory_path() /
              ("hc-browser-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left a directory behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped, and then `dir` was never set.
        if (!dir.empty()) fs::remove_all(dir);
    }

    // The bundled data file's pages, written by the program itself.
    fs::path Export(const fs::path& dataFile) {
        // STDIO.HLP is exported to STDIO under the test's directory. The link check builds its
        // frame addresses from that last path component.
        const fs::path web = dir / dataFile.stem();
        int status = -1;
        Output(Quoted(VELKAR_HC_PROGRAM) + " --html " + Quoted(web.string()) + " " + Quoted(dataFile.string()), status);
        EXPECT_EQ(status, 0) << dataFile;
        return web;
    }

    std::string Run(const std::string& options, const fs::path& page) {
        std::string command = Quoted(chromium) +
                              " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --user-data-dir=" +
                              Quoted((dir / "profile").string());
        if (::geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
        int status = -1;
        std::string out = Output(command + " " + options + " " + Quoted("file://" + page.string()), status);
        EXPECT_EQ(status, 0) << command;
        return out;
    }

    std::string chromium;
    fs::path dir;
};

// One document holds every page in a frame and, once they have loaded,
// writes down each link whose target is not one of them.
TEST_F(Browser, EveryLinkOfTheBundledHelpLeadsToAPage) {
    unsigned exported = 0;
    for (const auto& e : fs::directory_iterator(VELKAR_BUNDLED_DIR)) {
        if (e.path().extension() != ".HLP") continue;
        SCOPED_TRACE(e.path().filename().string());
        ++exported;
        const fs::path web = Export(e.path());
        std::vector<std::string> files;
        for (const auto& page : fs::directory_iterator(web))
            if (page.path().extension() == ".html") files.push_back(page.path().filename().string());
        ASSERT_GT(files.size(), 2u);

        std::string check = "<!DOCTYPE html>\n<html><body>\n";
        // The addresses are relative to the check page, which is therefore written beside the
        // export directory and not inside it.
        for (const std::string& f : files) check += "<iframe src=\"" + web.filename().string() + "/" + f + "\"></iframe>\n";
        // The window's load event comes after the frames have loaded. A frame counts as loaded
        // only if it holds an element of class `w`, so a browser error page does not pass for a
        // page. Links are compared as absolute addresses, fragment included, so a link with a `#`
        // part would be reported even if its page loaded.
        check += R"(<script>
window.addEventListener('load', () => {
  const frames = [...document.querySelectorAll('iframe')];
  const loaded = new Set();
  for (const f of frames)
    if (f.contentDocument && f.contentDocument.querySelector('.w')) loaded.add(f.contentWindow.location.href);
  const bad = [];
  let links = 0;
  for (const f of frames)
    for (const a of f.contentDocument ? f.contentDocument.querySelectorAll('a') : []) {
      ++links;
      if (!loaded.has(a.href)) bad.push(f.getAttribute('src') + ' to ' + a.getAttribute('href'));
    }
  const p = document.createElement('p');
  p.id = 'result';
  p.textContent = 'pages ' + loaded.size + ' links ' + links + ' unresolved ' + bad.length + ': ' + bad.join(', ');
  document.body.appendChild(p);
});
</script>
</body></html>
)";
        const fs::path checkPage = dir / (web.filename().string() + "-check.html");
        // The temporary stream closes at the end of this statement, so the page is complete on
        // disk before the browser opens it.
        std::ofstream(checkPage) << check;

        // Without the file access flag the script could not look into the frames, as file pages
        // count as separate origins. The virtual time budget lets the load handler add its result
        // before the DOM is dumped.
        const std::string dom = Run("--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom", checkPage);
        std::smatch m;
        // The dump contains the script's source too, but there `pages ` is followed by a quote and
        // not by digits, so only the result paragraph matches.
        ASSERT_TRUE(std::regex_search(dom, m, std::regex("pages (\\d+) links (\\d+) unresolved (\\d+):([^<]*)")))
            << dom.substr(0, 2000);
        EXPECT_EQ(std::stoul(m[1]), files.size()) << "pages that loaded";
        EXPECT_GT(std::stoul(m[2]), 2 * files.size()) << "links beyond those of the status lines";
        EXPECT_EQ(m[3], "0") << m[4];
    }
    // Guards against a loop that found no data files and so checked nothing.
    EXPECT_EQ(exported, 2u);
}

struct Image {
    int width = 0, height = 0;
    // Three bytes a pixel, rows from the top without padding: at width 1000, pixel (5, 2) starts
    // at byte (2 * 1000 + 5) * 3 = 6015.
    std::string rgb;
    std::string Colour(int x, int y) const {
        char hex[8];
        // Read as unsigned, because a negative char would be widened and print as eight hex
        // digits.
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * width + x) * 3;
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", p[0], p[1], p[2]);
        return hex;
    }
};

// A PNG through ImageMagick's convert, as a binary PPM.
Image ReadPng(const fs::path& png) {
    Image image;
    int status = -1;
    const std::string ppm = Output(std::string(VELKAR_CONVERT) + " " + Quoted(png.string()) + " -depth 8 ppm:-", status);
    EXPECT_EQ(status, 0);
    std::istringstream in(ppm);
    std::string magic;
    int depth = 0;
    in >> magic >> image.width >> image.height >> depth;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to equal a blank or a newline.
    in.get();
    EXPECT_EQ(magic, "P6");
    image.rgb = ppm.substr(std::size_t(in.tellg()));
    EXPECT_EQ(image.rgb.size(), std::size_t(image.width) * image.height * 3);
    return image;
}

TEST_F(Browser, AScreenshotShowsTheViewersColoursInPlace) {
    ASSERT_FALSE(std::string(VELKAR_CONVERT).empty()) << "convert is missing (Debian package imagemagick)";
    const fs::path web = Export(fs::path(VELKAR_BUNDLED_DIR) / "STDIO.HLP");
    const fs::path page = web / "s-FOPEN.html";
    // The page is read twice: here as cells from its HTML and style sheet, below as pixels from
    // the browser. The cells say which colours to expect where.
    const test::WebPage cells = test::ReadWebPage(Slurp(page), Slurp(web / "velkar.css"));
    ASSERT_GT(cells.rows.size(), 25u);

    Run("--hide-scrollbars --window-size=" + std::to_string(ShotWidth) + "," + std::to_string(ShotHeight) +
            " --screenshot=" + Quoted((dir / "shot.png").string()),
        page);
    const Image shot = ReadPng(dir / "shot.png");
    ASSERT_EQ(shot.width, ShotWidth);

    // The window is what the page's background colour covers.
    const std::string blue = test::PcColours(0x1F).substr(11);  // behind the frame and the text
    // The bounds start inside out, so if no pixel matches, `left` stays greater than `right` and
    // the assertion below fails.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.Colour(x, y) == blue) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_LT(left, right) << "no window in the screenshot";
    ASSERT_LT(bottom + 1, shot.height) << "the page is taller than the screenshot";
    // Kept as fractions, since a cell need not be a whole number of pixels wide. With 723 pixels,
    // a cell is 9.0375 wide and column 1 covers x from 9 to 17.
    const double cellWidth = (right - left + 1) / 80.0, cellHeight = (bottom - top + 1) / double(cells.rows.size());

    // The colours of a cell's pixels, by how many there are.
    auto colours = [&](unsigned row, unsigned column) {
        std::map<std::string, int> seen;
        for (int y = int(top + row * cellHeight); y < int(top + (row + 1) * cellHeight); ++y)
            for (int x = int(left + column * cellWidth); x < int(left + (column + 1) * cellWidth); ++x)
                ++seen[shot.Colour(x, y)];
        return seen;
    };
    // The frame and the margin where the viewer has them, and the first cell
    // of text, link and accent that shows a glyph: the cell's background
    // fills most of it, and its glyph has pixels of its foreground.
    struct Probe {
        std::string what;
        unsigned row, column;
        std::uint8_t attribute;
    };
    const unsigned last = unsigned(cells.rows.size() - 1);
    std::vector<Probe> probes = {{"corner", 1, 0, 0x1F},      {"frame line", 2, 0, 0x1F},   {"margin", 2, 1, 0x1B},
                                 {"right side", 2, 79, 0x1F}, {"bottom line", last, 40, 0x1F},
                                 {"bottom corner", last, 79, 0x1F}};
    // Each search stops at its first hit, when `probes` has grown by one. It leaves out the frame,
    // the margin and blank cells, which would show no foreground.
    for (const auto& [what, attribute] : {std::pair{"text", 0x1B}, {"link", 0x1E}, {"accent", 0x1D}}) {
        const std::size_t before = probes.size();
        for (unsigned r = 2; r + 1 < cells.rows.size() && probes.size() == before; ++r)
            for (unsigned c = 2; c < 79 && probes.size() == before; ++c)
                if (cells.rows[r][c].glyph != U' ' && cells.rows[r][c].colours == test::PcColours(attribute))
                    probes.push_back({what, r, c, std::uint8_t(attribute)});
        EXPECT_EQ(probes.size(), before + 1) << "no " << what << " on the page";
    }
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what + " at row " + std::to_string(p.row) + ", column " + std::to_string(p.column));
        const test::WebCell& cell = cells.rows[p.row][p.column];
        // Checked before the pixels, so a wrong colour in the style sheet is told apart from a
        // wrong rendering.
        ASSERT_EQ(cell.colours, test::PcColours(p.attribute));
        // A colour pair is one string, with the foreground in its first seven characters and the
        // background from position 11.
        const std::string foreground = cell.colours.substr(0, 7), background = cell.colours.substr(11);
        const std::map<std::string, int> seen = colours(p.row, p.column);
        const auto most = std::max_element(seen.begin(), seen.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(most->first, background);
        if (cell.glyph == U' ')
            EXPECT_EQ(seen.size(), 1u) << "a blank cell is all background";
        else
            EXPECT_TRUE(seen.count(foreground)) << "no pixel of " << foreground;
    }
}

}  // namespace
