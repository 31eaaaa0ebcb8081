// Commands run as a user would type them, for the tests of the installed tree.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace packagingtest {

struct Ran {
    int status = -1;
    std::string output;  // standard output and error
};

// A command line through /bin/sh, with no input and a bound on its time.
inline Ran Shell(const std::string& command, int seconds = 120) {
    Ran ran;
    FILE* pipe = ::popen(("timeout " + std::to_string(seconds) + " sh -c '" + command + "' </dev/null 2>&1").c_str(), "r");
    if (!pipe) return ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Debian package of a build folder, made by its cpack into `folder`;
// empty when none was made (`ran` says why).
inline std::filesystem::path DebianPackage(const std::string& cpack, const std::string& build,
                                           const std::filesystem::path& folder, Ran& ran) {
    ran = Shell(cpack + " -G DEB --config " + build + "/CPackConfig.cmake -B " + folder.string());
    if (ran.status != 0) return {};
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".deb") return e.path();
    return {};
}

}  // namespace packagingtest
