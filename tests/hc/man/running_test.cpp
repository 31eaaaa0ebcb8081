// How man is run: a page whose formatter never ends is stopped with every
// program it started, the sandbox is left out only for pages the system
// installed, and folders of the search path are found wherever they are
// and whatever their names start with.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "man_fixture.h"

namespace {

namespace fs = std::filesystem;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ManRun : public ::testing::Test, protected mantest::ManFolder {};

// The processes whose current folder is `folder`: man and what it started
// run in the folder above the page's section folder.
std::vector<std::string> RunningIn(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code gone;
        if (fs::read_symlink(it->path() / "cwd", gone) == folder) found.push_back(it->path().filename().string());
    }
    return found;
}

// Waits a while for `done`, which may take a moment on a busy machine.
template <typename Done>
bool Within(std::chrono::seconds limit, Done done) {
    for (auto end = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST_F(ManRun, APageThatNeverEndsIsStoppedWithWhatItStartedAndTheOthersAreImported) {
    Page("fopen.3", "fopen \\- open a stream", ".SH DESCRIPTION\nOpens.\n");
    Page("loop.3", "loop \\- never ends", ".SH DESCRIPTION\n.while 1 .nr x +1\n");
    hc::man::Options options;
    options.sections = {"3"};
    options.searchPath = std::vector<fs::path>{root / "man"};
    options.pageLimit = std::chrono::seconds(5);  // room for the other page on a busy machine
    const hc::Compiled c = hc::man::Import(options);
    ASSERT_FALSE(c.Failed());
    const auto sections = Sections(c);
    EXPECT_TRUE(sections.contains("FOPEN"));
    EXPECT_FALSE(sections.contains("LOOP"));
    const bool named = std::any_of(c.diagnostics.begin(), c.diagnostics.end(), [](const hc::Diagnostic& d) {
        return d.kind == hc::Diagnostic::Kind::Warning && Holds(d.file, "loop.3") && Holds(d.message, "limit of 5 s");
    });
    EXPECT_TRUE(named);
    // The formatter's own programs end too, not only man; killed ones may
    // take a moment to go.
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return RunningIn(root / "man").empty(); }))
        << testing::PrintToString(RunningIn(root / "man"));
}

TEST_F(ManRun, AnImportEndedByASignalEndsTheFormattersItRuns) {
    Page("loop.3", "loop \\- never ends", ".SH DESCRIPTION\n.while 1 .nr x +1\n");
    const std::string data = (root / "MAN.HLP").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("MANPATH", (root / "man").c_str(), 1);
        execl(VELKAR_HC_PROGRAM, VELKAR_HC_PROGRAM, "--man", "3", "-o", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const bool started = Within(std::chrono::seconds(30), [&] { return !RunningIn(root / "man").empty(); });
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << "the formatter never ran";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "it dies of the signal, as before";
    EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return RunningIn(root / "man").empty(); }))
        << testing::PrintToString(RunningIn(root / "man"));
    EXPECT_FALSE(fs::exists(data));
}

// Pages in a folder of the build tree, which as root is root's alone all
// the way up (a temporary folder is everyone's).
class ManSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::current_path() / ("sandbox-" + std::to_string(getpid()));
        fs::create_directories(folder / "man3");
        fs::permissions(folder, fs::perms(0755));
        fs::permissions(folder / "man3", fs::perms(0755));
        if (getuid() != 0 || !hc::man::InstalledBySystem(Page("control.3", 0644, 0)))
            GTEST_SKIP() << "needs root, under folders writable by root alone";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path Page(const std::string& name, unsigned mode, uid_t owner) {
        const fs::path page = folder / "man3" / name;
        std::ofstream(page) << ".TH X 3\n";
        fs::permissions(page, fs::perms(mode));
        if (chown(page.c_str(), owner, 0) != 0) ADD_FAILURE() << "chown " << page;
        return page;
    }
    fs::path folder;
};

TEST_F(ManSandbox, OnlyAPageOfRootsThatRootAloneMayWriteIsTheSystems) {
    const uid_t nobody = 65534;
    const struct {
        const char* name;
        unsigned mode;
        uid_t owner;
        bool system;
    } cases[] = {
        {"plain.3", 0644, 0, true},
        {"readonly.3", 0444, 0, true},
        {"everyones.3", 0666, 0, false},
        {"groups.3", 0664, 0, false},
        {"nobodys.3", 0644, nobody, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(hc::man::InstalledBySystem(Page(k.name, k.mode, k.owner)), k.system) << k.name;
    // A folder anyone may write to makes every page in it anyone's.
    const fs::path page = Page("open.3", 0644, 0);
    fs::permissions(folder / "man3", fs::perms(0777));
    EXPECT_FALSE(hc::man::InstalledBySystem(page));
}

// man's own search path ($MANPATH), read with the current folder changed.
class ManPathElements : public ManRun {
protected:
    void SetUp() override {
        saved = fs::current_path();
        if (const char* manpath = std::getenv("MANPATH")) savedManpath = manpath;
    }
    void TearDown() override {
        fs::current_path(saved);
        if (savedManpath)
            setenv("MANPATH", savedManpath->c_str(), 1);
        else
            unsetenv("MANPATH");
    }
    fs::path saved;
    std::optional<std::string> savedManpath;
};

TEST_F(ManPathElements, RelativeFoldersAndFoldersStartingWithADashAreRead) {
    for (const char* element : {"rel", "-dash", "--help"}) {
        const fs::path folder = root / element / "man3";
        fs::create_directories(folder);
        const std::string name = std::string("in") + (element + std::strspn(element, "-"));
        std::ofstream(folder / (name + ".3")) << ".TH X 3\n.SH NAME\n" << name << " \\- a page\n";
    }
    fs::current_path(root);
    setenv("MANPATH", "rel:-dash:--help", 1);
    hc::man::Options options;
    options.sections = {"3"};
    const hc::Compiled c = hc::man::Import(options);
    ASSERT_FALSE(c.Failed());
    const auto sections = Sections(c);
    for (const char* name : {"INREL", "INDASH", "INHELP"}) EXPECT_TRUE(sections.contains(name)) << name;
    for (const auto& d : c.diagnostics) ADD_FAILURE() << d.Format();
}

}  // namespace
