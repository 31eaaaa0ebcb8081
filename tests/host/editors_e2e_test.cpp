// The vim, Emacs and tmux settings of doc/editors.md, taken from it as they
// stand and run for real: vim's K prints the section and its F1 opens the
// viewer, the Emacs command shows the section of the symbol at point, and
// tmux's binding opens the viewer in a popup on the word under the pane's
// cursor.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "host/pty_terminal.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;
using namespace test;

// The first block of code in that language in doc/editors.md.
std::string DocumentedBlock(const std::string& language) {
    std::ifstream in(std::string(VELKAR_SOURCE_DIR) + "/doc/editors.md");
    const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string fence = "```" + language + "\n";
    const std::size_t start = doc.find(fence);
    if (start == std::string::npos) return {};
    const std::size_t from = start + fence.size();
    return doc.substr(from, doc.find("```\n", from) - from);
}

class EditorHome : public rig::HelpFolder {
public:
    EditorHome() : HelpFolder("velkar-editors-") {
        writer::DataFileSource source;
        source.defaultText = "CONTENTS\r";
        source.sections = {{"FOPEN", "FOPEN\r Opens a file.\r", {}}};
        WriteHelpHome(source, "Help");
    }
    // The built velkar first on PATH, reading this home.
    Environment Velkar() const {
        return {{"PATH", VelkarFolder() + ":" + std::getenv("PATH")}, {"VELKAR_HOME", folder.string()},
                {"SHELL", "/bin/sh"}};
    }
};

std::string Screen(const PtyRun& run, int rows = 25) {
    std::string screen;
    for (int r = 0; r < rows; ++r) screen += run.Row(r) + "\n";
    return screen;
}

bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Editors, VimShowsTheSectionOnKAndTheViewerOnF1) {
    if (!Installed("vim")) GTEST_SKIP() << "vim is not installed (scripts/setup.sh installs it)";
    EditorHome home;
    const std::string vimrc = DocumentedBlock("vim");
    ASSERT_NE(vimrc.find("keywordprg"), std::string::npos) << "no vim settings in doc/editors.md";
    std::ofstream(home.folder / "vimrc") << vimrc;
    std::ofstream(home.folder / "main.c") << "int main(void) { FILE *f = fopen(name, \"r\"); }\n";
    PtyRun vim({"-u", (home.folder / "vimrc").string(), "-N", "-i", "NONE", "-n", (home.folder / "main.c").string()}, 25,
               80, home.Velkar(), nullptr, "vim");
    ASSERT_TRUE(vim.WaitForText("int main"));
    vim.Type("/fop\r");
    vim.Type("K");
    ASSERT_TRUE(vim.WaitForText("Opens a file.")) << Screen(vim);
    ASSERT_TRUE(vim.WaitForText("Press ENTER"));
    vim.Type("\r");
    ASSERT_TRUE(vim.WaitUntil([&] { return vim.Find("Opens a file.").row == -1; }));
    // A word without a section: what velkar says, and its status.
    vim.Type("0K");
    ASSERT_TRUE(vim.WaitForText("answers to \"int\"")) << Screen(vim);
    ASSERT_TRUE(vim.WaitForText("shell returned 1"));
    vim.Type("\r/fop\r");
    ASSERT_TRUE(vim.WaitUntil([&] { return vim.Find("shell returned").row == -1; }));

    vim.Type("\x1bOP");  // F1
    ASSERT_TRUE(vim.WaitUntil([&] { return vim.Find("Opens a file.").row == 3 && vim.Cell({1, 0}).chars[0] == U'╔'; }))
        << Screen(vim);
    vim.Type("\x1b[21~");  // F10
    ASSERT_TRUE(vim.WaitUntil([&] { return vim.Find("int main").row == 0; }));
    vim.Type(":q!\r");
    ASSERT_TRUE(vim.WaitForExit());
}

TEST(Editors, EmacsShowsTheSectionOfTheSymbolAtPoint) {
    if (!Installed("emacs")) GTEST_SKIP() << "emacs is not installed (scripts/setup.sh installs it)";
    EditorHome home;
    const std::string lisp = DocumentedBlock("elisp");
    ASSERT_NE(lisp.find("velkar-at-point"), std::string::npos) << "no Emacs command in doc/editors.md";
    std::ofstream(home.folder / "velkar.el") << lisp;
    // Point in the middle of "fopen"; the buffer the command fills, printed.
    std::ofstream(home.folder / "run.el")
        << "(with-temp-buffer (insert \"x = fopen(name);\") (goto-char 7) (velkar-at-point))\n"
           "(princ (with-current-buffer \"*VELKAR*\" (buffer-string)))\n";
    std::string environment;
    for (const auto& [name, value] : home.Velkar()) environment += name + "='" + value + "' ";
    const fs::path out = home.folder / "out";
    const std::string command = environment + "LANG=C.UTF-8 emacs --batch -Q -l " + (home.folder / "velkar.el").string() +
                                " -l " + (home.folder / "run.el").string() + " >" + out.string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(printed.find("FOPEN\n Opens a file.\n"), std::string::npos) << printed;
}

// The popup is as large as the viewer's page, or 24 rows where the terminal
// has no more: then the frame's bottom line is left off.
TEST(Editors, TmuxOpensTheViewerInAPopupOnTheWordUnderTheCursor) {
    if (!Installed("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    EditorHome home;
    const std::string binding = DocumentedBlock("tmux");
    ASSERT_NE(binding.find("display-popup"), std::string::npos) << "no tmux binding in doc/editors.md";
    std::ofstream(home.folder / "tmux.conf") << binding;
    // A pane whose cursor stands in the middle of "fopen", and stays there
    // whatever reaches it.
    std::ofstream(home.folder / "pane.sh") << "stty -echo; printf 'x = fopen(name);\\033[1;8H'; exec sleep 60\n";
    struct Case {
        int rows, columns;
        bool bottomLine;
    };
    const Case cases[] = {{25, 80, true}, {24, 80, false}, {30, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        // A server of its own, outside any tmux the tests run in, its socket
        // in the test's folder: gone at the end.
        struct Server {
            std::string socket;
            ~Server() { std::system(("tmux -S " + socket + " kill-server >/dev/null 2>&1").c_str()); }
        } server{(home.folder / ("tmux-" + std::to_string(c.rows))).string()};
        PtyRun tmux({"-u", "TMUX", "tmux", "-S", server.socket, "-f", (home.folder / "tmux.conf").string(),
                     "new-session", "sh " + (home.folder / "pane.sh").string()},
                    c.rows, c.columns, home.Velkar(), nullptr, "env");
        ASSERT_TRUE(tmux.WaitUntil([&] {
            const VTermPos cursor = tmux.Cursor();
            return tmux.Find("x = fopen(name);").row == 0 && cursor.row == 0 && cursor.col == 7;
        }));
        // The prefix, then F1. Keys that come while the client still waits
        // for the terminal's answers to its questions may go to the pane:
        // pressed again then.
        auto shown = [&] { return tmux.Find("Opens a file.").row > 0; };
        bool popup = false;
        for (int tries = 0; tries < 5 && !popup; ++tries) {
            tmux.Type("\x02\x1bOP");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            popup = tmux.WaitUntil([&] { return shown() || std::chrono::steady_clock::now() > until; }) && shown();
        }
        ASSERT_TRUE(popup) << Screen(tmux, c.rows);
        // The page's top left corner, from the text's place on row 3, column 3.
        const VTermPos text = tmux.Find("Opens a file.");
        const VTermPos page = {text.row - 3, text.col - 3};
        auto at = [&](int row, int column) { return row < c.rows ? tmux.Cell({row, column}).chars[0] : 0u; };
        EXPECT_TRUE(tmux.WaitUntil([&] {
            return at(page.row + 1, page.col) == U'╔' && at(page.row + 1, page.col + 79) == U'╗' &&
                   (at(page.row + 24, page.col) == U'╚') == c.bottomLine;
        })) << Screen(tmux, c.rows);
        EXPECT_EQ(tmux.Find(" Help ").row, page.row + 1);
        tmux.Type("\x1b[21~");  // F10 leaves the viewer, and the popup closes
        EXPECT_TRUE(tmux.WaitUntil([&] {
            return tmux.Find("Opens a file.").row == -1 && tmux.Find("VELKAR").row == -1 &&
                   tmux.Find("x = fopen(name);").row == 0;
        })) << Screen(tmux, c.rows);
    }
}

}  // namespace
