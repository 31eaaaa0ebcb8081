// The socket through which velkar inside the monitored program reaches the
// monitor: private to its user, one request and one answer per connection.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/monitor/presence.h"

namespace {

using host::monitor::PresenceServer;

std::string TempBase() { return ::testing::TempDir(); }

TEST(Presence, TheSocketLiesInAFolderOnlyItsUserReaches) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    const std::string path = server.SocketPath();
    // The server picks the folder's name below the base, so the test finds it by cutting the
    // socket's path at its last slash.
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    server.Close();
    EXPECT_NE(::stat(folder.c_str(), &st), 0);  // gone with the server
}

TEST(Presence, AChildsTailIsRunAndAnswered) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    std::string asked;
    // RunInMonitor waits for its answer, so the monitor's side needs a thread of its own. The poll
    // gives up after 10 seconds, and a failed ASSERT leaves only this lambda, not the test.
    std::thread monitor([&] {
        pollfd p{server.Fd(), POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 10000), 0);
        auto request = server.Accept();
        ASSERT_TRUE(request);
        asked = request->tail;
        PresenceServer::Answer(*request, 0, std::string("  VELKAR \xe3\xa4\xa0\xab\xa5\xad.\r\n") + std::string(70000, 'x'));
    });
    auto run = host::monitor::RunInMonitor(server.SocketPath(), " /D");
    // Joining first makes it certain that the thread has finished writing `asked` before it is
    // read here.
    monitor.join();
    EXPECT_EQ(asked, " /D");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 0);
    // The first line is 18 bytes: 9 up to the blank after VELKAR, 6 letters of one byte each, the
    // full stop and CR LF. The 70000 after it show that a long answer arrives whole.
    EXPECT_EQ(run->output.size(), 18u + 70000u);
    EXPECT_EQ(run->output.substr(0, 9), "  VELKAR ");
}

TEST(Presence, NoMonitorNoAnswer) {
    EXPECT_FALSE(host::monitor::RunInMonitor(TempBase() + "/no-such-socket", " /D"));
}

TEST(Presence, AMalformedRequestIsRefused) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server.SocketPath().c_str());
    // The connection waits in the socket's queue, so one thread can connect and write before the
    // server accepts.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, "HELLO\n", 6), 6);
    pollfd p{server.Fd(), POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 10000), 0);
    EXPECT_FALSE(server.Accept());
    char c;
    // A read of 0 is the end of the stream; a byte of an answer would give 1, and an error -1.
    EXPECT_EQ(::read(fd, &c, 1), 0);  // closed without an answer
    ::close(fd);
}

// Another user's process (root reaches any folder) is refused by the server.
TEST(Presence, AnotherUsersRequestIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // The monitor, as the user nobody.
        ::close(pipeFds[0]);
        // The group goes first, since after setuid the process no longer has the right to change
        // it. Exit codes 2 to 5 name the step that failed, 1 means the request was accepted and 0
        // that it was refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        PresenceServer server;
        std::string error;
        if (!server.Open("/tmp", error)) ::_exit(3);
        const std::string path = server.SocketPath() + "\n";
        if (::write(pipeFds[1], path.data(), path.size()) != ssize_t(path.size())) ::_exit(4);
        pollfd p{server.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) ::_exit(5);
        ::_exit(server.Accept() ? 1 : 0);
    }
    ::close(pipeFds[1]);
    // If the child ends early, the pipe closes and the loop stops with what it has, because the
    // parent has closed its own writing end.
    std::string path;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(pipeFds[0]);
    // The child's side refuses the monitor of another user too.
    EXPECT_FALSE(host::monitor::RunInMonitor(path, " /D"));
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
