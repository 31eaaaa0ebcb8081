// DOS file services over host folders: names without regard to case, `..`
// kept at the drive's root, read-only files, reading, writing and seeking,
// the handle limit, files that are not files, injected faults and critical
// errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/internal.h"
#include "rig/pc.h"
#include "place.h"

namespace {

using sim::Machine;
using simtest::Place;

// Gives each test a simulated PC whose drive C: is a host folder with three small files, and a
// loaded program to make the DOS calls. Open, Read and Write put paths and bytes into the
// machine's memory, call the platform:: services and fetch the results back from that memory. Text
// goes round DOS and reads the host file, which shows what really reached the disk. The tests set
// up faults through pc.controls and the critical error handler through pc.machine, then watch how
// the same calls behave.
class Files : public ::testing::Test {
protected:
    Files() {
        std::filesystem::create_directories(pc.folder / "Tools");
        pc.WriteFile("Tools/Help.Txt", Bytes("tools"));
        pc.WriteFile("ROOT.TXT", Bytes("root"));
        pc.WriteFile("data.bin", Bytes("0123456"));
        // Kept for the abort test, which expects this program to be the one that ended and its
        // memory block to be released.
        psp = pc.machine.LoadProgram("");
    }
    static std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
    std::string Text(std::string_view name) {
        auto bytes = pc.ReadFile(name);
        return {bytes.begin(), bytes.end()};
    }
    bool Open(std::string_view path, std::uint8_t mode, std::uint16_t& handle) {
        return platform::OpenFile(Place(pc.machine, path), mode, handle);
    }
    // Reads up to 64 bytes at the handle's position.
    std::string Read(std::uint16_t handle, std::uint16_t count = 64) {
        std::uint16_t done = 0;
        // A refused read gives a text of its own, because an empty string already means the end of
        // the file.
        if (!platform::ReadFile(handle, {0x0100, 0x9000}, count, done)) return "<error>";
        std::string s;
        for (std::uint16_t i = 0; i < done; ++i) s += static_cast<char>(pc.machine.Byte(0x9000, static_cast<std::uint16_t>(0x100 + i)));
        return s;
    }
    bool Write(std::uint16_t handle, std::string_view bytes, std::uint16_t& done) {
        // The bytes go to 9000:0200, while Read fills 9000:0100 with 64 bytes by default, so the
        // two buffers do not overlap.
        Place(pc.machine, bytes, {0x0200, 0x9000});
        return platform::WriteFile(handle, {0x0200, 0x9000}, static_cast<std::uint16_t>(bytes.size()), done);
    }

    rig::Pc pc;
    std::uint16_t psp = 0;
};

TEST_F(Files, NamesAreFoundWithoutRegardToCaseAndDotDotStopsAtTheRoot) {
    struct Case {
        const char* path;
        const char* content;  // nullptr: the open fails
    };
    // For example, C:\TOOLS\..\..\TOOLS\.\HELP.TXT goes up to the root, stays there at the second
    // `..`, enters TOOLS again and ignores the `.`.
    static constexpr Case cases[] = {
        {"C:\\TOOLS\\HELP.TXT", "tools"},
        {"c:\\tools\\help.txt", "tools"},
        {"\\Tools\\..\\root.txt", "root"},
        {"C:\\..\\..\\ROOT.TXT", "root"},
        {"C:\\TOOLS\\..\\..\\TOOLS\\.\\HELP.TXT", "tools"},
        {"HELP.TXT", "tools"},      // relative to the current directory
        {"..\\ROOT.TXT", "root"},
        {"C:\\HELP.TXT", nullptr},
        {"C:\\NOWHERE\\HELP.TXT", nullptr},
        {"C:\\TOOLS", nullptr},     // a directory is no file
        {"D:\\ROOT.TXT", nullptr},  // no such drive
    };
    // Gives the two relative paths their start: HELP.TXT is found in \TOOLS, and ..\ROOT.TXT one
    // level up.
    pc.machine.SetCurrentDirectory('C', "\\TOOLS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::uint16_t handle = 0;
        bool opened = Open(c.path, platform::ReadOnly, handle);
        ASSERT_EQ(opened, c.content != nullptr);
        if (!opened) continue;
        // DOS keeps handles 0 to 4 for the standard devices, so a file's handle starts at 5.
        EXPECT_GE(handle, 5);
        EXPECT_EQ(Read(handle), c.content);
        EXPECT_TRUE(platform::CloseFile(handle));
    }
    // Holds only if the failed opens took no handle either.
    EXPECT_EQ(pc.machine.OpenHandles(), 0u);
}

// Of several host spellings of one DOS name, the first in byte order is the
// file: the one in upper case where the folder has it.
TEST_F(Files, OfSeveralSpellingsTheFirstInByteOrderIsTheFile) {
    struct Case {
        std::vector<const char*> spellings;
        const char* opened;
    };
    const Case cases[] = {
        {{"notes.txt", "Notes.txt", "NOTES.TXT"}, "NOTES.TXT"},
        {{"notes.txt", "Notes.txt"}, "Notes.txt"},
        {{"notes.txt"}, "notes.txt"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(pc.folder / "Spell");
        // Each file contains its own name, so the bytes read tell which spelling was opened. Upper
        // case letters come before lower case ones in byte order: NOTES.TXT sorts before Notes.txt
        // at the second letter, and that before notes.txt at the first.
        for (const char* name : c.spellings) pc.WriteFile(std::string("Spell/") + name, Bytes(name));
        std::uint16_t handle = 0;
        ASSERT_TRUE(Open("C:\\SPELL\\notes.TXT", platform::ReadOnly, handle)) << c.opened;
        EXPECT_EQ(Read(handle), c.opened);
        platform::CloseFile(handle);
        // Without this the next case would still find NOTES.TXT from the first one and open that.
        std::filesystem::remove_all(pc.folder / "Spell");
    }
}

TEST_F(Files, ReadOnlyFilesRefuseWriting) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool opens;
    };
    static constexpr Case cases[] = {
        {"C:\\ROOT.TXT", platform::ReadOnly, true},   {"C:\\ROOT.TXT", platform::WriteOnly, false},
        {"C:\\ROOT.TXT", platform::ReadWrite, false}, {"C:\\DATA.BIN", platform::ReadOnly, true},
        {"C:\\DATA.BIN", platform::WriteOnly, false}, {"C:\\DATA.BIN", platform::ReadWrite, false},
        {"C:\\TOOLS\\HELP.TXT", platform::ReadWrite, true},
    };
    // The path is spelled differently from the one opened below, so the mark has to follow the DOS
    // name, without regard to case.
    pc.controls.SetReadOnly("C:\\root.txt");
    std::filesystem::permissions(pc.folder / "data.bin", std::filesystem::perms::owner_read);  // the host's own read-only
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        std::uint16_t handle = 0;
        EXPECT_EQ(Open(c.name, c.mode, handle), c.opens);
        if (c.opens) platform::CloseFile(handle);
    }
    // Only the mark on ROOT.TXT is lifted; the open below shows that the refusal came from the
    // mark and left nothing behind.
    pc.controls.SetReadOnly("C:\\ROOT.TXT", false);
    std::uint16_t handle = 0;
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadWrite, handle));
}

// What the program tried last and could not open, in host terms: the host
// explains a failed start with it.
TEST_F(Files, OpensThatFailedSinceTheLastSuccessAreKeptWithTheirHostFiles) {
    std::uint16_t handle = 0;
    ASSERT_FALSE(Open("c:\\tools\\gone.hlp", platform::ReadOnly, handle));
    ASSERT_FALSE(Open("C:\\NOWHERE\\X.HLP", platform::ReadOnly, handle));
    ASSERT_FALSE(Open("D:\\X.HLP", platform::ReadOnly, handle));
    // The file exists, but 7 is no access mode: DOS answers with error 12, invalid access code.
    ASSERT_FALSE(Open("C:\\ROOT.TXT", 7, handle));
    struct Expected {
        const char* dosPath;
        std::filesystem::path hostPath;
        std::uint16_t error;
    };
    // Error 2 means that only the file is missing, 3 that the path or the drive is. Parts not
    // found on the host stay in upper case, as in the DOS name: `gone.hlp` becomes GONE.HLP, while
    // the existing folder keeps its spelling `Tools`.
    const Expected expected[] = {
        {"C:\\TOOLS\\GONE.HLP", pc.folder / "Tools" / "GONE.HLP", 2},  // existing parts as the host spells them
        {"C:\\NOWHERE\\X.HLP", pc.folder / "NOWHERE" / "X.HLP", 3},
        {"D:\\X.HLP", {}, 3},  // no drive D: mapped
        {"C:\\ROOT.TXT", pc.folder / "ROOT.TXT", 12},
    };
    // A reference, so the checks further down see the list change with later opens without
    // fetching it again.
    const auto& failed = pc.machine.OpensFailed();
    ASSERT_EQ(failed.size(), std::size(expected));
    for (std::size_t i = 0; i < failed.size(); ++i) {
        EXPECT_EQ(failed[i].dosPath, expected[i].dosPath);
        EXPECT_EQ(failed[i].hostPath, expected[i].hostPath);
        EXPECT_EQ(failed[i].error, expected[i].error);
    }
    // Only the latest few are kept; a success forgets them all.
    ASSERT_FALSE(Open("C:\\GONE.TXT", platform::ReadOnly, handle));
    // The fifth failure pushes out the oldest one: the size stays at four, GONE.HLP has left the
    // front and GONE.TXT is at the back.
    ASSERT_EQ(failed.size(), std::size(expected));
    EXPECT_EQ(failed.back().dosPath, "C:\\GONE.TXT");
    EXPECT_EQ(failed.front().dosPath, "C:\\NOWHERE\\X.HLP");
    ASSERT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, handle));
    EXPECT_TRUE(failed.empty());
    platform::CloseFile(handle);
}

TEST_F(Files, ReadWriteAndSeekFromTheStart) {
    std::uint16_t handle = 0, done = 0;
    ASSERT_TRUE(Open("C:\\DATA.BIN", platform::ReadWrite, handle));
    EXPECT_EQ(Read(handle, 3), "012");
    ASSERT_TRUE(platform::SeekFile(handle, 2));
    // Written at position 2, "abc" replaces "234" and leaves the pointer at 5, in front of "56".
    ASSERT_TRUE(Write(handle, "abc", done));
    EXPECT_EQ(done, 3);
    EXPECT_EQ(Read(handle), "56");  // the pointer moved past the bytes written
    EXPECT_EQ(Read(handle), "");    // at the end: nothing, no error
    // The file has 7 bytes, so position 9 is past its end. The seek itself succeeds, and the write
    // then fills bytes 7 and 8 with zeros.
    ASSERT_TRUE(platform::SeekFile(handle, 9));
    ASSERT_TRUE(Write(handle, "z", done));
    ASSERT_TRUE(platform::CloseFile(handle));
    // The length is given because the zeros inside the literal would otherwise end the string
    // after "01abc56".
    EXPECT_EQ(Text("data.bin"), std::string("01abc56\0\0z", 10));
    EXPECT_FALSE(platform::CloseFile(handle));  // closed twice
    EXPECT_EQ(Read(handle), "<error>");
}

// A FIFO, a socket or a device in a drive folder is refused at once, in
// every access mode, as DOS refuses what is no file: an open that waited
// for a peer would freeze the program.
TEST_F(Files, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo((pc.folder / "FIFO.HLP").c_str(), 0666), 0);
    // The device is reached through a symbolic link, so the refusal depends on what the link leads
    // to, not on the link itself.
    fs::create_symlink("/dev/null", pc.folder / "DEVICE.HLP");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (pc.folder / "SOCKET.HLP").string();
    // sun_path is a fixed array; the strict comparison leaves room for the terminating zero that
    // strcpy adds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Were the open to wait for the FIFO's other end, this end unblocks it,
    // and the test fails instead of hanging.
    std::promise<void> done;
    // Wakes every two seconds until the promise is set. Opening a FIFO for reading and writing at
    // once does not wait on Linux and provides both ends, so it releases an open stuck in either
    // direction.
    std::thread unblock([opened = done.get_future(), fifo = pc.folder / "FIFO.HLP"]() mutable {
        while (opened.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    // Use only EXPECT checks from here to the join. An ASSERT would leave the function while the
    // thread is still joinable, and destroying such a thread ends the whole test process.
    for (const char* name : {"C:\\FIFO.HLP", "C:\\DEVICE.HLP", "C:\\SOCKET.HLP"})
        for (std::uint8_t mode : {platform::ReadOnly, platform::WriteOnly, platform::ReadWrite}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            std::uint16_t handle = 0;
            EXPECT_FALSE(Open(name, mode, handle));
            // After a failed call the DOS error code is left in AX.
            EXPECT_EQ(pc.machine.cpu().ax, 5);  // access denied
        }
    // Must come before the join, since the thread's loop ends only when the future is ready.
    done.set_value();
    unblock.join();
    ::close(socket);
    EXPECT_EQ(pc.machine.OpenHandles(), 0u);
}

TEST_F(Files, TheHandleLimitRefusesFurtherOpens) {
    pc.controls.SetFreeHandles(2);
    std::uint16_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, a));
    // Opening the same file again takes a second handle with a number of its own.
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, b));
    EXPECT_NE(a, b);
    EXPECT_FALSE(Open("C:\\ROOT.TXT", platform::ReadOnly, c));
    EXPECT_EQ(pc.machine.OpenHandles(), 2u);
    // Gives one of the two places back, so the open that was just refused now succeeds.
    platform::CloseFile(a);
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, c));
}

TEST_F(Files, InjectedFaultsHitOnlyTheCallsAndPathsNamed) {
    std::uint16_t info = 0, data = 0;
    ASSERT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, info));
    ASSERT_TRUE(Open("C:\\DATA.BIN", platform::ReadOnly, data));
    // Fails the next two reads of paths containing "data", whatever the case: C:\DATA.BIN matches.
    // Reads of other files pass and do not use up the count.
    pc.controls.FailNext(sim::FileOp::Read, 2, "data");
    // With no count and no path given, this hits one seek, on whichever file comes first.
    pc.controls.FailNext(sim::FileOp::Seek);
    // Drops the two opens above from the log, so that calls[0] is the first read below.
    pc.controls.FileCalls().clear();

    EXPECT_EQ(Read(info, 2), "ro");
    EXPECT_EQ(Read(data, 2), "<error>");
    EXPECT_EQ(Read(data, 2), "<error>");
    // The failed reads did not move the pointer: the first successful one still starts at byte 0.
    EXPECT_EQ(Read(data, 2), "01");
    EXPECT_FALSE(platform::SeekFile(info, 0));
    EXPECT_TRUE(platform::SeekFile(info, 0));

    const auto& calls = pc.controls.FileCalls();
    // Four reads and two seeks: calls that were made to fail are logged as well, with a count of
    // 0.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].path, "C:\\ROOT.TXT");
    EXPECT_EQ(calls[0].count, 2u);
    EXPECT_EQ(calls[1].op, sim::FileOp::Read);
    EXPECT_EQ(calls[1].count, 0u);
    EXPECT_EQ(calls[3].count, 2u);
    EXPECT_EQ(calls[4].op, sim::FileOp::Seek);

    pc.controls.FailNext(sim::FileOp::Open, 1, "ROOT");
    std::uint16_t h = 0;
    // This open does not match "ROOT", so the fault stays in wait for the next one.
    EXPECT_TRUE(Open("C:\\DATA.BIN", platform::ReadOnly, h));
    EXPECT_FALSE(Open("C:\\ROOT.TXT", platform::ReadOnly, h));
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, h));
}

// The program's own machine keeps no log of its file calls, which would grow
// for as long as a resident copy runs; the calls are served the same.
TEST_F(Files, AMachineThatKeepsNoLogServesTheCallsTheSame) {
    std::uint16_t h = 0;
    ASSERT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, h));
    ASSERT_FALSE(pc.controls.FileCalls().empty());
    // Turning the log off also empties it: the open above was recorded, and the next line finds
    // nothing.
    pc.controls.KeepFileCalls(false);
    EXPECT_TRUE(pc.controls.FileCalls().empty());
    EXPECT_EQ(Read(h, 2), "ro");
    EXPECT_TRUE(platform::SeekFile(h, 0));
    EXPECT_EQ(Read(h, 2), "ro");
    platform::CloseFile(h);
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, h));
    EXPECT_TRUE(pc.controls.FileCalls().empty());
}

TEST_F(Files, ADriveNotReadyAsksTheCriticalErrorHandlerInForce) {
    std::uint16_t handle = 0;
    pc.controls.SetDriveNotReady('C');
    EXPECT_FALSE(Open("C:\\ROOT.TXT", platform::ReadOnly, handle));  // the default answers fail
    EXPECT_EQ(pc.machine.CriticalErrorPrompts(), 1u);

    // A handler of the program's own: the door is closed, then retry.
    unsigned asked = 0;
    std::uint8_t drive = 0xFF, code = 0xFF;
    // Stands in for an INT 24h handler. It is entered with the drive number in AL, counted from 0
    // for A:, and the error code in the low byte of DI. It leaves its answer in AL, where 1 means
    // retry, so the drive has to be read before the answer overwrites it.
    sim::FarPtr own = pc.machine.AddRoutine([&](Machine& m) {
        ++asked;
        drive = sim::Lo(m.cpu().ax);
        code = sim::Lo(m.cpu().di);
        sim::Controls(m).SetDriveNotReady('C', false);
        sim::SetLo(m.cpu().ax, 1);
        return m.Iret();
    });
    pc.machine.SetVector(0x24, own);
    EXPECT_TRUE(Open("C:\\ROOT.TXT", platform::ReadOnly, handle));
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(drive, 2);  // C:
    EXPECT_EQ(code, 2);   // drive not ready
    // Still 1 from the first open: the program's own handler answered this time, so the default
    // one was not asked.
    EXPECT_EQ(pc.machine.CriticalErrorPrompts(), 1u);

    // Retry while the fault stays is not endless.
    pc.controls.SetDriveNotReady('C');
    pc.machine.SetVector(0x24, pc.machine.AddRoutine([](Machine& m) {
        sim::SetLo(m.cpu().ax, 1);
        return m.Iret();
    }));
    // The handler answers retry each time and the drive never becomes ready, so the call returns
    // only because the number of retries is bounded.
    EXPECT_FALSE(Open("C:\\ROOT.TXT", platform::ReadOnly, handle));
}

TEST_F(Files, WritesToAWriteProtectedDiskFollowTheAnswer) {
    struct Case {
        std::uint8_t answer;
        bool reportsSuccess;
    };
    static constexpr Case cases[] = {{0, true}, {3, false}};  // ignore, fail
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        pc.machine.defaultCriticalAnswer = c.answer;
        pc.controls.SetWriteProtected('C');
        std::uint16_t handle = 0, done = 0;
        ASSERT_TRUE(Open("C:\\DATA.BIN", platform::ReadWrite, handle));  // opening touches nothing
        // With ignore, the program is told that the write succeeded although no byte reached the
        // disk; with fail it sees the error. The file's content is the same after both.
        EXPECT_EQ(Write(handle, "xy", done), c.reportsSuccess);
        platform::CloseFile(handle);
        EXPECT_EQ(Text("data.bin"), "0123456");
    }
    pc.controls.SetWriteProtected('C', false);
    std::uint16_t handle = 0, done = 0;
    ASSERT_TRUE(Open("C:\\DATA.BIN", platform::WriteOnly, handle));
    EXPECT_TRUE(Write(handle, "xy", done));
    // Opening for writing does not shorten the file: only the first two bytes are replaced.
    EXPECT_EQ(Text("data.bin"), "xy23456");
}

TEST_F(Files, AbortEndsTheRunningProgram) {
    // 2 is the answer for abort.
    pc.machine.defaultCriticalAnswer = 2;
    pc.controls.SetDriveNotReady('C');
    std::uint16_t handle = 0;
    // Abort does not return to the caller: the exception leaves through Open, and FAIL is reached
    // only if the call came back.
    try {
        Open("C:\\ROOT.TXT", platform::ReadOnly, handle);
        FAIL() << "the program went on";
    } catch (const sim::ProgramEnded& ended) {
        EXPECT_EQ(ended.kind, sim::RunResult::Kind::Aborted);
        EXPECT_EQ(ended.psp, psp);
    }
    EXPECT_FALSE(pc.machine.BlockAllocated(psp));
    // The count of DOS calls in progress must go back to 0 even though this call was left by an
    // exception.
    EXPECT_EQ(pc.machine.InDos(), 0);
}

}  // namespace

// Reads go through sector buffers: whatever the position and count, the
// bytes are the file's, also after a write through the same or another
// handle and after the file changed between a close and an open.
TEST_F(Files, BufferedReadsGiveTheFileAsItIs) {
    std::vector<std::uint8_t> content(1300);
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes equal offsets in different sectors
    // differ. Byte 0 is 0 and byte 512 is 2, so data from the wrong sector is noticed.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    pc.WriteFile("BIG.BIN", content);
    auto readAt = [&](std::uint16_t handle, std::uint32_t position, std::uint16_t count) {
        std::uint16_t done = 0;
        EXPECT_TRUE(platform::SeekFile(handle, position));
        if (!platform::ReadFile(handle, {0x0100, 0x9000}, count, done)) return std::vector<std::uint8_t>{};
        std::vector<std::uint8_t> got(done);
        for (std::uint16_t i = 0; i < done; ++i) got[i] = pc.machine.Byte(0x9000, static_cast<std::uint16_t>(0x100 + i));
        return got;
    };
    // Cuts the range at the end of the file: 15 bytes from 1290 give the last 10, and a position
    // of 1300 or 5000 gives none. It refers to `content`, so the changes made to that below count
    // here too.
    auto expected = [&](std::uint32_t position, std::uint16_t count) {
        std::size_t from = std::min<std::size_t>(position, content.size());
        std::size_t to = std::min<std::size_t>(from + count, content.size());
        return std::vector<std::uint8_t>(content.begin() + from, content.begin() + to);
    };
    struct Case {
        std::uint32_t position;
        std::uint16_t count;
    };
    // Chosen around the 512-byte sector edges: 505+15 and 511+2 cross one, 0+512 fills a sector
    // exactly, and 1000+600 crosses 1024 and is cut to 300 bytes. The last case goes back to the
    // start after reads past the end.
    static constexpr Case cases[] = {
        {0, 15},    {500, 15},   {505, 15},  {511, 2},    {0, 512},   {1, 512},  {0, 513},
        {1000, 600}, {1290, 15}, {1299, 1},  {1300, 15},  {5000, 15}, {20, 0},   {6, 15},
    };
    std::uint16_t ro = 0, rw = 0;
    ASSERT_TRUE(Open("C:\\BIG.BIN", platform::ReadOnly, ro));
    for (const Case& c : cases)
        EXPECT_EQ(readAt(ro, c.position, c.count), expected(c.position, c.count)) << c.position << "+" << c.count;

    ASSERT_TRUE(Open("C:\\BIG.BIN", platform::ReadWrite, rw));
    // Reads the range before writing to it, so that bytes buffered for this handle would be out of
    // date after the write.
    EXPECT_EQ(readAt(rw, 500, 15), expected(500, 15));
    ASSERT_TRUE(platform::SeekFile(rw, 505));
    std::uint16_t done = 0;
    ASSERT_TRUE(Write(rw, "WRITTEN", done));
    // The seven bytes cover 505 to 511, right up to the sector edge, so the reads of 500 to 514
    // below combine changed and unchanged bytes.
    std::copy_n("WRITTEN", 7, content.begin() + 505);
    // This handle last read from the first sector, before the write: bytes still held from then
    // would show here.
    EXPECT_EQ(readAt(ro, 500, 15), expected(500, 15));
    EXPECT_EQ(readAt(rw, 500, 15), expected(500, 15));
    ASSERT_TRUE(platform::CloseFile(rw));
    ASSERT_TRUE(platform::CloseFile(ro));

    // The file shrinks from 1300 bytes to 40 while no handle is open. A buffer or a length kept
    // from before would give other bytes, or more than the 10 that remain at position 30.
    content.assign(40, 'n');
    pc.WriteFile("BIG.BIN", content);
    ASSERT_TRUE(Open("C:\\BIG.BIN", platform::ReadOnly, ro));
    EXPECT_EQ(readAt(ro, 0, 15), expected(0, 15));
    EXPECT_EQ(readAt(ro, 30, 15), expected(30, 15));
    ASSERT_TRUE(platform::CloseFile(ro));
}
