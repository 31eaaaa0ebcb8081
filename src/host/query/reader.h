// A data file read by the program's own help database, on a simulated PC of
// its own and with no terminal: the lookup, the loading and expansion and the
// walk of the name tree are the viewer's code, so what the tools that print,
// list or search help find is what the viewer shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {
class Machine;
}

namespace host::query {

// Where the help is: the InfoFile's data files, or one data file alone.
struct HelpSource {
    std::filesystem::path home;                        // drive C:, with VELKAR.INI
    std::vector<std::pair<char, std::string>> drives;  // further drives the InfoFile's paths name
    std::optional<std::filesystem::path> file;         // this data file, no InfoFile
};

// A section as the viewer loads it: code page 866 with the text's marks, its
// first link mark made an accent mark.
struct LoadedSection {
    std::string text;
    bool named = false;  // false: no name matched, and this is the default section
};

class HelpReader {
public:
    // The InfoFile's current data file, or the one file. Null when it cannot
    // be opened, with what the user can do about it in `problem` (text in
    // the locale's character set).
    static std::unique_ptr<HelpReader> Open(const HelpSource& source, std::string& problem);
    ~HelpReader();
    HelpReader(const HelpReader&) = delete;
    HelpReader& operator=(const HelpReader&) = delete;

    // The InfoFile's data files (one for a file alone), and a switch to
    // another of them that leaves the InfoFile as it is.
    unsigned DataFileCount() const;
    bool UseDataFile(unsigned index);
    // The current data file in messages: its title and DOS path, or the
    // file's own path.
    const std::string& Label() const { return label_; }

    // The section the viewer's lookup of `name` (code page 866, any case,
    // cut to the 64 characters the viewer takes) shows.
    std::optional<LoadedSection> LookUp(std::string_view name);
    // Every name a lookup reaches (code page 866, upper case), in the order
    // of the tree, until `visit` returns false.
    bool ForEachName(const std::function<bool(std::string_view name)>& visit);
    // The same with each name's section text, as LookUp loads it.
    bool ForEachSection(const std::function<bool(std::string_view name, std::string_view text)>& visit);

    // Why the last call failed: the data file could not be read.
    const std::string& Problem() const { return problem_; }

private:
    struct WalkContext;
    static bool Visit(const char* name, std::uint16_t length, void* context);

    explicit HelpReader(const HelpSource& source);
    void LoadCopy();
    bool OpenFromInfoFile(std::string& problem);
    bool OpenRecord(std::string& problem);
    bool OpenAlone(const std::filesystem::path& file, std::string& problem);
    std::string InfoFileName() const;
    bool LookUpName(std::string_view name);
    std::string TextAsLoaded() const;
    bool ReadFailed();

    HelpSource source_;
    std::unique_ptr<sim::Machine> machine_;
    unsigned dataFiles_ = 0;
    std::string label_;
    std::string problem_;
    // The default section's SectionDescriptor, as the lookup of the empty
    // name records it: a lookup that ends on another one found a name.
    std::optional<std::string> defaultDescriptor_;
};

}  // namespace host::query
