// Data file back to source: what it compiles to again is the same sections,
// for our own files and for texts of any bytes; malformed files are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "hc/hc.h"
#include "rig/help_folder.h"
#include "writer/writer.h"

namespace {

void ExpectSameSections(const writer::Bytes& original, const std::string& what) {
    std::string source = hc::Decompile(original);
    hc::Compiled again = hc::Compile(source, "decompiled.src");
    for (const auto& d : again.diagnostics)
        if (d.kind == hc::Diagnostic::Kind::Error) ADD_FAILURE() << what << ": " << d.Format() << "\n" << source;
    ASSERT_FALSE(again.data.empty()) << what;
    auto before = hc::ReadSections(original), after = hc::ReadSections(again.data);
    ASSERT_EQ(after.size(), before.size()) << what;
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name) << what;
        EXPECT_EQ(after[i].text, before[i].text) << what << ", section " << before[i].name;
    }
}

TEST(Decompile, CompileDecompileCompileKeepsTheSections) {
    const char* source =
        "; a guide\n"
        "#default Contents\n"
        "See [FOPEN], [fclose] and {what matters}.\n"
        "  indented \\x41 \\c06 \\[not a link\\] \\\\ end \\&\n"
        "\n"
        "# FOPEN | fopen: open a stream\n"
        "```\n"
        "#include <stdio.h>\n"
        "FILE *fopen(const char *name, const char *mode); { } [ ]\n"
        "```\n"
        "Ёжик \u263A \u2666, {a [FCLOSE] b}\n"
        "# FCLOSE\n"
        "ab\\\n"
        "cd\n"
        "\\&\n"
        "# EMPTY |\n"
        "# TAIL |\n"
        "no line end\\\n";
    hc::Compiled first = hc::Compile(source, "guide.src");
    ASSERT_FALSE(first.Failed());
    ExpectSameSections(first.data, "bundled-like source");
}

TEST(Decompile, WritesAccentsHoldingLinksAsTheyAreWritten) {
    static constexpr const char* accents[] = {"{a [B] c}", "{a [B]}", "{[B] c}", "{[B]}", "{a [B] c [B] d}"};
    for (const char* accent : accents) {
        hc::Compiled first = hc::Compile(std::string("#default D\n") + accent + "\n# B\n", "t.src");
        ASSERT_FALSE(first.Failed()) << accent;
        std::string source = hc::Decompile(first.data);
        EXPECT_NE(source.find(std::string("\n") + accent + "\n"), std::string::npos) << accent << ":\n" << source;
        ExpectSameSections(first.data, accent);
    }
}

// Texts of any bytes, with long rows, marks anywhere, codes 00h and FFh,
// blanks at line ends and no final line end.
std::string AnyText(std::mt19937& rng, std::size_t size) {
    static constexpr std::uint8_t common[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0D, 0x0D, 0x00, 0xFF, ' ', ' ',
                                              '#',  ';',  '`',  '[',  ']',  '{',  '}',  '\\', '|',  '0', 'a'};
    std::string t;
    while (t.size() < size) {
        if (rng() % 3 == 0)
            t += static_cast<char>(common[rng() % std::size(common)]);
        else
            t += static_cast<char>(rng() % 256);
    }
    return t;
}

TEST(Decompile, ReproducesTextsOfAnyBytes) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        writer::DataFileSource source;
        source.defaultText = AnyText(rng, rng() % 200);
        const char* names[] = {"A", "AB", "B", "\x8F\x90", " X ", "Q|\\"};
        for (const char* name : names) source.sections.push_back({name, AnyText(rng, rng() % 400)});
        ExpectSameSections(writer::BuildDataFile(source), "round " + std::to_string(round));
    }
}

TEST(Decompile, WritesTheDefaultHeadingAfterABar) {
    // A heading that starts with a bar or a blank is still the heading.
    for (const char* heading : {"Contents", "| a bar", " a blank"}) {
        writer::Bytes file = writer::BuildDataFile({std::string("\x05") + heading + "\x04\rtext\r", writer::Storage::Stored, {}});
        std::string source = hc::Decompile(file);
        EXPECT_NE(source.find("\n#default | "), std::string::npos) << source;
        ExpectSameSections(file, heading);
    }
}

TEST(Decompile, ReadsTheExampleTreeInOrder) {
    writer::DataFileSource source{"dflt", writer::Storage::Smallest,
                                  {{"AK", "ak"}, {"ADE", "ade"}, {"B", "b"}}};
    auto sections = hc::ReadSections(writer::BuildDataFile(source));
    ASSERT_EQ(sections.size(), 4u);
    const char* names[] = {"", "AK", "ADE", "B"};
    const char* texts[] = {"dflt", "ak", "ade", "b"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sections[i].name, names[i]);
        EXPECT_EQ(sections[i].text, texts[i]);
    }
}

TEST(Decompile, RefusesMalformedFiles) {
    writer::Bytes good = writer::BuildDataFile({"d", writer::Storage::Stored, {{"A", "a", writer::Storage::Stored}}});
    auto withLong = [&](std::size_t at, std::uint32_t v) {
        writer::Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        writer::Bytes file;
    };
    const Case cases[] = {
        {"too short", writer::Bytes(20, 0)},
        {"a sibling past the end", withLong(6 + 7, 5000)},
        {"a child that loops to the root", withLong(6 + 11, 6)},
        {"a text past the end", withLong(6 + 1, 5000)},
    };
    for (const Case& c : cases) EXPECT_THROW(hc::Decompile(c.file), std::runtime_error) << c.what;
}

// A crafted file: a chain of name nodes, each the only child of the one
// before, every one naming the same text. Only the first 64 characters of a
// name are ever looked up, and the text is one.
writer::Bytes NameChain(std::uint32_t nodes, std::size_t textSize) {
    constexpr std::uint32_t First = 6, Node = 15;
    const std::uint32_t text = First + Node * nodes;
    writer::Bytes f;
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(text, 4), put(textSize, 2);
    for (std::uint32_t i = 0; i < nodes; ++i) {
        f.push_back('A');
        put(text, 4), put(textSize, 2), put(0, 4), put(i + 1 < nodes ? First + Node * (i + 1) : 0, 4);
    }
    for (std::size_t i = 0; i < textSize; ++i) f.push_back(i % 40 == 39 ? '\r' : 'x');
    return f;
}

TEST(CraftedFile, AChainOfNamesSharingATextIsReadAsFarAsTheViewerReachesIt) {
    const writer::Bytes chain = NameChain(5000, 100);
    const hc::StoredSections sections(chain);
    ASSERT_EQ(sections.Size(), 1u + 64u);
    EXPECT_EQ(sections.Name(64), std::string(64, 'A'));
    EXPECT_EQ(sections.Text(64), sections.Text(1));
}

struct Ended {
    int status = -1;  // the exit status; -1 when it did not exit
    long peakKilobytes = 0;
};
// The program run to its end, its output dropped, within `addressSpace`
// bytes when given.
Ended RunProgram(const std::vector<std::string>& args, rlim_t addressSpace = RLIM_INFINITY) {
    std::vector<char*> argv{const_cast<char*>(VELKAR_HC_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const struct rlimit limit {addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &limit);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Such a chain of 0.6 MB once took gigabytes, as every node kept its name
// and a copy of the text. Now the memory is a small multiple of the file's
// size, over what the program takes to start.
TEST(CraftedFile, AChainOfNamesSharingATextTakesLittleMemory) {
    rig::HelpFolder home("velkar-chain-");
    const writer::Bytes chain = NameChain(40000, 16383);
    home.WriteFile("CHAIN.HLP", chain);
    const std::string file = (home.folder / "CHAIN.HLP").string();
    // What starting takes differs between builds (the sanitizers' far more).
    const long start = RunProgram({"--version"}).peakKilobytes;
    const long bound = start + 64 * 1024 + 16 * long(chain.size() / 1024);
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"--decompile", {"--decompile", file, "-o", (home.folder / "chain.src").string()}},
        {"--html", {"--html", (home.folder / "web").string(), file}},
    };
    for (const Case& c : cases) {
        const Ended run = RunProgram(c.args);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_LT(run.peakKilobytes, bound) << c.what << ": KiB at the peak";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.folder / "web"), {}), 64 + 4)
        << "a page for each name of at most 64 characters, the default, the index, the style sheet and the list";
}

// A file bigger than the memory the program may take is refused with a
// message, not ended by the C++ runtime. (AddressSanitizer reserves more
// address space than any such limit allows.)
TEST(CraftedFile, OneTooBigForTheMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space stops AddressSanitizer first";
#else
    constexpr rlim_t Limit = 256u << 20;
    rig::HelpFolder home("velkar-big-");
    const std::filesystem::path file = home.folder / "BIG.HLP";
    std::ofstream(file).close();
    std::filesystem::resize_file(file, 2 * Limit);  // a sparse file: nothing written to the disk
    const std::string out = (home.folder / "big.src").string();
    const Ended run = RunProgram({"--decompile", file.string(), "-o", out}, Limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
#endif
}

}  // namespace
