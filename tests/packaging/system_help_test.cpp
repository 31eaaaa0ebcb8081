// The help of the system's manuals for all users, as the Debian package
// keeps it current: what the package declares (triggers, maintainer
// scripts, the daily timer, SYSTEM.HLP in the installed list), and the
// refresh script the package manager and the timer call, called here on a
// man folder and an Info folder of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "shell.h"

namespace {

namespace fs = std::filesystem;
using packagingtest::Ran;
using packagingtest::Shell;
using packagingtest::Slurp;

const fs::path Script = fs::path(SOURCE_DIR) / "packaging/system-help/refresh-system-help";

class SystemHelpPackage : public testing::Test {
protected:
    SystemHelpPackage()
        : root(fs::temp_directory_path() / ("velkar-system-help-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root);
        fs::create_directories(root / "man/man1");
        fs::create_directories(root / "info");
        Page("lister", "list files");
        std::ofstream(root / "info/tools.info") << "This is tools.info.\n\x1F\nFile: tools.info,  Node: Top,  Up: (dir)\n\n"
                                                   "Tools\n*****\n";
    }
    ~SystemHelpPackage() override { fs::remove_all(root); }

    void Page(const std::string& name, const std::string& what) {
        std::ofstream(root / "man/man1" / (name + ".1")) << ".TH " << name << " 1 2024-01-01 test\n.SH NAME\n"
                                                         << name << " \\- " << what << "\n.SH DESCRIPTION\nText.\n";
    }
    // The refresh script with the package's cache folder and velkar-hc here.
    std::string Refresh(const std::string& args = "") const {
        return "env MANPATH=" + (root / "man").string() + " INFOPATH=" + (root / "info").string() +
               " VELKAR_SYSTEM_CACHE=" + (root / "cache").string() + " VELKAR_HC=" PROGRAMS_DIR "/velkar-hc " +
               Script.string() + " " + args;
    }
    fs::path root;
};

TEST_F(SystemHelpPackage, TheRefreshScriptWritesTheSystemHelpAndRendersOnlyWhatChanged) {
    Ran first = Shell(Refresh());
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("1 man pages (1 rendered, 0 kept"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("1 Texinfo manuals"), std::string::npos) << first.output;
    EXPECT_TRUE(fs::exists(root / "cache/SYSTEM.HLP"));
    EXPECT_TRUE(fs::exists(root / "cache/SYSTEM.HLS"));  // the search file beside it
    // The viewer names the command that refreshes it: this script, as root.
    const std::string folders = Slurp(root / "cache/.SYSTEM.HLP.folders");
    EXPECT_EQ(folders.substr(0, folders.find('\n')), "sudo " + fs::canonical(Script).string());

    Page("sorter", "sort lines");
    Ran second = Shell(Refresh());
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("2 man pages (1 rendered, 1 kept"), std::string::npos) << second.output;
}

TEST_F(SystemHelpPackage, ARefreshAskedForWhileOneRunsIsLeftToThatOne) {
    fs::create_directories(root / "cache");
    // Another refresh holds the lock: this one returns at once, and leaves
    // word for the other to go round once more.
    Ran ran = Shell("flock " + (root / "cache/.lock").string() + " " + Refresh() + "; echo status $?");
    EXPECT_NE(ran.output.find("status 0"), std::string::npos) << ran.output;
    EXPECT_TRUE(fs::exists(root / "cache/.again"));
    EXPECT_FALSE(fs::exists(root / "cache/SYSTEM.HLP"));
}

TEST_F(SystemHelpPackage, InTheBackgroundItReturnsAtOnceAndTheHelpFollows) {
    Ran ran = Shell(Refresh("--background"));
    ASSERT_EQ(ran.status, 0) << ran.output;
    // However loaded the machine, the file comes; how soon is not the test's.
    // Once the files are being put in place, the script's lock is held
    // until it ends.
    for (int i = 0; i < 1200 && !fs::exists(root / "cache/.SYSTEM.HLP.folders"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Shell("flock " + (root / "cache/.lock").string() + " true");
    EXPECT_TRUE(fs::exists(root / "cache/SYSTEM.HLP")) << Slurp(root / "cache/refresh.log");
}

TEST_F(SystemHelpPackage, TheBackgroundRefreshHoldsNoDescriptorOfItsCaller) {
    // A velkar-hc that waits until it is told to go on: the refresh is still
    // running when the caller's pipe (open on descriptor 7) is read to its end.
    const fs::path hc = root / "waiting-hc";
    std::ofstream(hc) << "#!/bin/sh\nwhile [ ! -e " << (root / "go").string() << " ]; do sleep 0.1; done\n";
    fs::permissions(hc, fs::perms::owner_all, fs::perm_options::add);
    const std::string refresh = "env VELKAR_SYSTEM_CACHE=" + (root / "cache").string() + " VELKAR_HC=" + hc.string() +
                                " " + Script.string() + " --background";
    Ran ran = Shell("(" + refresh + " 7>&1) | timeout 60 cat; echo cat $?");
    EXPECT_NE(ran.output.find("cat 0"), std::string::npos) << ran.output;
    EXPECT_FALSE(fs::exists(root / "go"));
    std::ofstream(root / "go") << "";
    for (int i = 0; i < 1200 && !fs::exists(root / "cache/.lock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Shell("flock " + (root / "cache/.lock").string() + " true");
}

TEST_F(SystemHelpPackage, ThePackageDeclaresTheTriggersTheTimerAndTheSystemHelp) {
    Ran ran;
    const fs::path deb = packagingtest::DebianPackage(CPACK_COMMAND, BUILD_DIR, root, ran);
    ASSERT_FALSE(deb.empty()) << ran.output;
    ASSERT_EQ(Shell("dpkg-deb -e " + deb.string() + " " + (root / "control").string()).status, 0);
    ASSERT_EQ(Shell("dpkg-deb -x " + deb.string() + " " + (root / "tree").string()).status, 0);

    EXPECT_EQ(Slurp(root / "control/triggers"), "interest-noawait /usr/share/man\ninterest-noawait /usr/share/info\n");
    const std::string postinst = Slurp(root / "control/postinst");
    EXPECT_NE(postinst.find("triggered)\n    \"$refresh\" --background"), std::string::npos) << postinst;
    EXPECT_NE(postinst.find("configure)"), std::string::npos) << postinst;
    EXPECT_NE(Slurp(root / "control/postrm").find("rm -rf /var/cache/velkar"), std::string::npos);
    for (const char* script : {"postinst", "postrm"})
        EXPECT_EQ(Shell("sh -n " + (root / "control" / script).string()).status, 0) << script;

    const fs::path units = root / "tree/usr/lib/systemd/system";
    const std::string service = Slurp(units / "velkar-system-help.service");
    for (const char* line : {"ExecStart=/usr/libexec/velkar/refresh-system-help\n", "Nice=19\n", "IOSchedulingClass=idle\n"})
        EXPECT_NE(service.find(line), std::string::npos) << line << service;
    EXPECT_NE(Slurp(units / "velkar-system-help.timer").find("OnCalendar=daily\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "tree/usr/libexec/velkar/refresh-system-help"));

    const fs::path help = root / "tree/usr/share/velkar";
    EXPECT_EQ(fs::read_symlink(help / "SYSTEM.HLP"), "/var/cache/velkar/SYSTEM.HLP");
    Ran list = Shell(PROGRAMS_DIR "/velkar-hc --info " + (help / "VELKAR.INI").string() + " --list");
    EXPECT_NE(list.output.find("SYSTEM.HLP  Man pages and manuals of this system"), std::string::npos) << list.output;
    // The tree installed by hand lists only the bundled help.
    Ran pristine = Shell(PROGRAMS_DIR "/velkar-hc --info " PRISTINE_INFO " --list");
    EXPECT_EQ(pristine.output.find("SYSTEM.HLP"), std::string::npos) << pristine.output;
}

}  // namespace
