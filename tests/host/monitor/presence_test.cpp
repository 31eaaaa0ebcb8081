// The socket through which velkar inside the monitored program reaches the
// monitor: private to its user, one request and one answer per connection,
// read without ever waiting for a client, and the folders of dead monitors
// cleared away.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/monitor/presence.h"
#include "host/pty_terminal.h"

namespace {

namespace fs = std::filesystem;
using host::monitor::PresenceServer;
using Clock = PresenceServer::Clock;

std::string TempBase() { return ::testing::TempDir(); }

// Polls and serves until `done` holds of the requests whole so far, or the patience ends.
template <typename Done>
std::vector<PresenceServer::Request> ServeUntil(PresenceServer& server, Done done) {
    std::vector<PresenceServer::Request> requests;
    const auto deadline = Clock::now() + test::Patience;
    while (!done(requests) && Clock::now() < deadline) {
        pollfd fds[PresenceServer::MostPollFds];
        ::poll(fds, server.PollFds(fds), 50);
        // Served even when the poll timed out: the 50 ms limit lets a condition that no descriptor
        // signals be looked at again.
        for (auto& r : server.Serve(Clock::now())) requests.push_back(r);
    }
    return requests;
}

std::vector<PresenceServer::Request> ServeUntilRequest(PresenceServer& server) {
    return ServeUntil(server, [](const auto& requests) { return !requests.empty(); });
}

// The caller closes the descriptor. A Unix stream connection succeeds once it is queued on the
// listening socket, so a test can connect first and serve afterwards on the same thread.
int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

void Send(int fd, std::string_view bytes) {
    // MSG_NOSIGNAL turns a closed peer into a failed send, which the assertion reports; SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Whether the server has closed the connection, without an answer; the
// request it left unread makes it a reset.
bool ClosedWithoutAnswer(int fd) {
    pollfd p{fd, POLLIN, 0};
    // With no time to wait, a connection that is open and silent gives 0 here and counts as not
    // closed.
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    // A byte received (n == 1) is the start of an answer, so the result is false.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(Presence, TheSocketLiesInAFolderOnlyItsUserReaches) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    const std::string path = server.SocketPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: all for the owner, none for
    // group or others.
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
    // RunInMonitor blocks until it is answered, so the server needs a thread of its own. `asked`
    // is written there and read only after the join.
    std::thread monitor([&] {
        auto requests = ServeUntilRequest(server);
        ASSERT_EQ(requests.size(), 1u);
        asked = requests[0].tail;
        // Bytes above 7Fh and the CR LF must come through unconverted, and the answer is longer
        // than 65535 bytes, so a 16-bit length or a single short read would show.
        PresenceServer::Answer(requests[0], 0, std::string("  VELKAR \xe3\xa4\xa0\xab\xa5\xad.\r\n") + std::string(70000, 'x'));
    });
    auto run = host::monitor::RunInMonitor(server.SocketPath(), " /D");
    monitor.join();
    EXPECT_EQ(asked, " /D");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 0);
    // 18 is the first line: 9 bytes up to the second space, 6 high bytes, the full stop, CR and
    // LF.
    EXPECT_EQ(run->output.size(), 18u + 70000u);
    EXPECT_EQ(run->output.substr(0, 9), "  VELKAR ");
}

TEST(Presence, NoMonitorNoAnswer) {
    EXPECT_FALSE(host::monitor::RunInMonitor(TempBase() + "/no-such-socket", " /D"));
}

TEST(Presence, AMalformedRequestIsRefused) {
    // An unknown word, a second line after the first, and 604 bytes with no newline, which must be
    // refused without waiting for the line to end.
    const std::string cases[] = {"HELLO\n", "RUN /D\nRUN /R\n", "RUN " + std::string(600, 'x')};
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    for (const auto& request : cases) {
        SCOPED_TRACE(request.substr(0, 20));
        const int fd = Connect(server.SocketPath());
        Send(fd, request);
        EXPECT_TRUE(ServeUntil(server, [&](const auto&) { return ClosedWithoutAnswer(fd); }).empty());
        // Asked again because ServeUntil also returns when its patience ends. A reset is reported
        // once and then reads as end of file; both count as closed.
        EXPECT_TRUE(ClosedWithoutAnswer(fd));
        ::close(fd);
    }
}

// A request that comes a few bytes at a time is gathered across passes, and
// another client is served meanwhile.
TEST(Presence, ARequestInPiecesHoldsUpNoOtherClient) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    const int slow = Connect(server.SocketPath());
    const int quick = Connect(server.SocketPath());
    Send(slow, "RUN /");
    Send(quick, "RUN /R\n");
    // The unfinished "RUN /" is already waiting on the other connection, yet only the quick
    // client's request comes out.
    auto requests = ServeUntilRequest(server);
    ASSERT_EQ(requests.size(), 1u);
    // The tail is what follows "RUN ", without the newline.
    EXPECT_EQ(requests[0].tail, "/R");
    PresenceServer::Answer(requests[0], 0, "");
    // Completes the piece kept from the earlier passes: "RUN /" and "D\n" make "RUN /D\n", with
    // the tail "/D".
    Send(slow, "D\n");
    requests = ServeUntilRequest(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tail, "/D");
    PresenceServer::Answer(requests[0], 0, "");
    ::close(slow);
    ::close(quick);
}

TEST(Presence, AClientOutOfTimeIsDropped) {
    PresenceServer server;
    std::string error;
    ASSERT_TRUE(server.Open(TempBase(), error)) << error;
    const int fd = Connect(server.SocketPath());
    Send(fd, "RUN /");
    // The time is handed to Serve, so the test moves past the deadline without sleeping.
    const auto arrived = Clock::now();
    EXPECT_TRUE(server.Serve(arrived).empty());
    // The patience counts from the pass that took the connection, so all of it is still left.
    EXPECT_EQ(server.MillisecondsToDeadline(arrived),
              std::chrono::duration_cast<std::chrono::milliseconds>(PresenceServer::RequestPatience).count());
    EXPECT_TRUE(server.Serve(arrived + PresenceServer::RequestPatience / 2).empty());
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // still connected, nothing said
    // Reaching the deadline exactly is already too late.
    EXPECT_TRUE(server.Serve(arrived + PresenceServer::RequestPatience).empty());
    // With no client left there is no deadline; -1 is also poll's timeout for waiting without end.
    EXPECT_EQ(server.MillisecondsToDeadline(arrived), -1);
    EXPECT_TRUE(ClosedWithoutAnswer(fd));
    ::close(fd);
}

// Another user's process (root reaches any folder) is refused by the server.
TEST(Presence, AnotherUsersRequestIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // The first pipe brings the socket's path to the parent; the second carries no data, and only
    // its closing tells the child to stop.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // The monitor, as the user nobody, serving until the parent closes its pipe.
        ::close(toParent[0]);
        ::close(toChild[1]);
        // The group goes first: once the user is no longer root, setgid would be refused. Each
        // failure has its own exit code, which the parent's last check prints.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        PresenceServer server;
        std::string error;
        if (!server.Open("/tmp", error)) ::_exit(3);
        const std::string path = server.SocketPath() + "\n";
        if (::write(toParent[1], path.data(), path.size()) != ssize_t(path.size())) ::_exit(4);
        const auto deadline = Clock::now() + test::Patience;
        while (Clock::now() < deadline) {
            pollfd fds[1 + PresenceServer::MostPollFds] = {{toChild[0], POLLIN, 0}};
            ::poll(fds, 1 + server.PollFds(fds + 1), 50);
            // A request that gets this far was accepted from another user, which fails the test
            // with code 1.
            if (!server.Serve(Clock::now()).empty()) ::_exit(1);
            // Any event counts, since closing the parent's end arrives as a hangup and not as
            // data.
            if (fds[0].revents) ::_exit(0);
        }
        ::_exit(5);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    // Read up to the newline, or to end of file if the child left early; that works because the
    // parent has closed its own write end.
    std::string path;
    char c;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(toParent[0]);
    // The child's side refuses the monitor of another user too.
    EXPECT_FALSE(host::monitor::RunInMonitor(path, " /D"));
    // A connection of ours is closed by the server as soon as it is taken.
    const int fd = Connect(path);
    pollfd p{fd, POLLIN, 0};
    // Nothing was sent, so only the server's closing can wake this poll.
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    ::close(fd);
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Folders under the base, as killed monitors and others leave them.
class SocketBase : public rig::HelpFolder {
public:
    SocketBase() : HelpFolder("velkar-base-") {}

    fs::path Folder(const std::string& name, fs::perms mode) {
        const fs::path path = folder / name;
        fs::create_directory(path);
        // Set explicitly, because the mode create_directory gives depends on the umask.
        fs::permissions(path, mode);
        return path;
    }
    // A socket file that nobody listens on any more.
    static void DeadSocket(const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding creates the file, and closing the descriptor does not remove it, so a later
        // connect finds the file but is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    static void Age(const fs::path& path) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 3600;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        // Without following links, so that ageing a link changes the link's own times and not its
        // target's.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

TEST(Presence, FoldersOfDeadMonitorsAreRemovedAndNothingElse) {
    constexpr auto Private = fs::perms::owner_all;
    SocketBase base;
    PresenceServer live;
    std::string error;
    ASSERT_TRUE(live.Open(base.folder, error)) << error;
    const fs::path liveFolder = fs::path(live.SocketPath()).parent_path();

    const fs::path dead = base.Folder("velkar-dead01", Private);
    SocketBase::DeadSocket(dead / "monitor");
    const fs::path empty = base.Folder("velkar-empty1", Private);
    // Like the dead one, but never aged below: its recent time alone keeps it.
    const fs::path young = base.Folder("velkar-young1", Private);
    SocketBase::DeadSocket(young / "monitor");
    const fs::path open = base.Folder("velkar-open01", Private | fs::perms::group_read | fs::perms::group_exec);
    SocketBase::DeadSocket(open / "monitor");
    const fs::path holding = base.Folder("velkar-hold01", Private);
    SocketBase::DeadSocket(holding / "monitor");
    // A file besides the socket: neither it nor its folder may go.
    std::ofstream(holding / "notes") << "kept";
    const fs::path target = base.Folder("elsewhere", Private);
    SocketBase::DeadSocket(target / "monitor");
    const fs::path link = base.folder / "velkar-link01";
    fs::create_directory_symlink(target, link);
    // Private, empty and old like `empty`, but with nine characters after the prefix where the
    // others have six.
    const fs::path otherName = base.Folder("velkar-something", Private);

    // Done after the folders are filled, since adding an entry renews a folder's time. The live
    // folder is aged too, so its age cannot be what saves it.
    for (const fs::path& p : {dead, empty, open, holding, target, otherName, liveFolder}) SocketBase::Age(p);
    SocketBase::Age(link);
    host::monitor::RemoveStaleFolders(base.folder);

    struct Case {
        fs::path path;
        bool kept;
    };
    const Case cases[] = {
        {dead, false},     {empty, false},  {young, true},     {open, true},     {holding / "notes", true},
        {target / "monitor", true},         {link, true},      {otherName, true}, {live.SocketPath(), true},
    };
    // symlink_status looks at the link itself, so a removed link is noticed even though its target
    // remains.
    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.kept) << c.path;
    ::close(Connect(live.SocketPath()));  // the live monitor still listens
}

}  // namespace
