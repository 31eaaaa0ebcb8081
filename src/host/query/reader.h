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

// A section once, with every name that reaches it (man pages have many).
struct NamedSection {
    std::vector<std::string> names;  // code page 866, upper case, in the order of the tree
    std::string_view text;           // as LookUp loads it, until the visit returns
};

// What Open opens of the InfoFile: its current data file, or only its list
// of data files, for a walk of each of them with UseDataFile (so that a
// current one that cannot be opened stops no more than itself).
enum class Opening { CurrentDataFile, ListOnly };

class HelpReader {
public:
    // The InfoFile's current data file, or the one file. Null when it cannot
    // be opened, with what the user can do about it in `problem` (text in
    // the locale's character set).
    static std::unique_ptr<HelpReader> Open(const HelpSource& source, std::string& problem,
                                            Opening opening = Opening::CurrentDataFile);
    ~HelpReader();
    HelpReader(const HelpReader&) = delete;
    HelpReader& operator=(const HelpReader&) = delete;

    // The InfoFile's data files (one for a file alone), the one it names
    // current, and a switch to another of them that leaves the InfoFile as
    // it is.
    unsigned DataFileCount() const;
    unsigned CurrentDataFile() const { return current_; }
    bool UseDataFile(unsigned index);
    // The InfoFile made to name this data file current, as F9 does in the
    // viewer: false when the InfoFile cannot be written.
    bool MakeCurrent(unsigned index);
    // The data file in use (or the last one UseDataFile tried) in messages:
    // its DOS path and title, or the file's own path; in a list: its title,
    // else that path. Text in the locale's character set.
    const std::string& Label() const { return label_; }
    const std::string& Caption() const { return caption_; }
    // The host file of the data file in use; empty when none is open.
    const std::filesystem::path& DataFilePath() const { return dataFilePath_; }

    // The section the viewer's lookup of `name` (code page 866, any case,
    // cut to the 64 characters the viewer takes) shows.
    std::optional<LoadedSection> LookUp(std::string_view name);
    // Every name a lookup reaches (code page 866, upper case), in the order
    // of the tree, until `visit` returns false.
    bool ForEachName(const std::function<bool(std::string_view name)>& visit);
    // Each section that a name reaches, once, in the order of the tree (of
    // its first name), until `visit` returns false.
    bool ForEachSection(const std::function<bool(const NamedSection& section)>& visit);

    // Why the last call failed: the data file could not be read.
    const std::string& Problem() const { return problem_; }

private:
    struct WalkContext;
    static bool Visit(const char* name, std::uint16_t length, void* context);

    explicit HelpReader(const HelpSource& source);
    void LoadCopy();
    bool OpenFromInfoFile(Opening opening, std::string& problem);
    bool OpenRecord(Opening opening, std::string& problem);
    void LabelRecord();
    void CloseDataFile();
    bool OpenAlone(const std::filesystem::path& file, std::string& problem);
    std::string InfoFileName() const;
    bool LookUpName(std::string_view name);
    std::string_view TextAsLoaded() const;
    bool ReadFailed();

    HelpSource source_;
    std::unique_ptr<sim::Machine> machine_;
    unsigned dataFiles_ = 0;
    unsigned current_ = 0;
    bool dataFileOpen_ = false;
    std::filesystem::path dataFilePath_;
    std::uint16_t textEnd_ = 0;  // of the section last loaded, as helpdb returns it
    std::string label_, caption_;
    std::string problem_;
    // The default section's SectionDescriptor, as the lookup of the empty
    // name records it: a lookup that ends on another one found a name.
    std::optional<std::string> defaultDescriptor_;
};

}  // namespace host::query
