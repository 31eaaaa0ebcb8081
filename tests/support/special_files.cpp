// FIFOs, endless devices and links to them, and bounded runs in a child.
#include "support/special_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace support {

namespace fs = std::filesystem;

void MakeSpecialFile(SpecialFile kind, const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    const fs::path fifo = path.string() + ".fifo";
    switch (kind) {
    case SpecialFile::Fifo:
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + path.string());
        return;
    case SpecialFile::LinkToFifo:
        fs::remove(fifo, ec);
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + fifo.string());
        fs::create_symlink(fifo, path);
        return;
    case SpecialFile::Device:
        // What /dev/zero is; without the right to make one, /dev/zero itself.
        if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", path);
        return;
    case SpecialFile::LinkToDevice: fs::create_symlink("/dev/zero", path); return;
    }
}

int RunBounded(const std::function<int()>& run, unsigned seconds) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(run());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace support
