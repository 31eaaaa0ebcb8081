#include "host/query/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "copy/copy.h"
#include "core/state.h"
#include "core/workarea.h"
#include "helpdb/helpdb.h"
#include "host/charset.h"
#include "host/explain.h"
#include "platform/sim/machine.h"
#include "startup/startup.h"

namespace host::query {

namespace {

namespace fs = std::filesystem;
namespace work = core::work;

// More nodes than the tree of any help holds (15 MB of them): a walk that
// gets so far has met offsets that form a cycle.
constexpr std::uint32_t MostNodes = 1u << 20;

// A DOS path holds at most 128 bytes; the file alone is C:\ and its name.
constexpr std::size_t MostNameBytes = 120;

constexpr char Backslash = '\\';

// The current SectionDescriptor: what a name of the walk leads to, and what
// LoadSection loads.
std::string Descriptor() {
    const core::WorkView area;
    std::string descriptor;
    for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i)
        descriptor += static_cast<char>(area.Byte(static_cast<std::uint16_t>(work::Descriptor + i)));
    return descriptor;
}

void SetDescriptor(std::string_view descriptor) {
    const core::WorkView area;
    for (std::uint16_t i = 0; i < helpdb::DescriptorSize; ++i)
        area.SetByte(static_cast<std::uint16_t>(work::Descriptor + i), static_cast<std::uint8_t>(descriptor[i]));
}

// What LoadSection was last about to load, as the viewer's history records it.
std::string recorded;
void Record() { recorded = Descriptor(); }

std::string Locale(std::string_view cp866Text) { return LocaleCharset().FromCp866Text(cp866Text); }

// A zero-terminated field of the WorkArea.
std::string WorkText(std::uint16_t at, std::uint16_t room) {
    const core::WorkView area;
    std::string text;
    for (std::uint16_t i = 0; i < room; ++i) {
        const std::uint8_t c = area.Byte(static_cast<std::uint16_t>(at + i));
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return s;
}

// Why DOS on the simulated PC could not name the file in its folder: DOS
// matches names without regard to case and takes a backslash for a folder.
std::string DosNameProblem(const fs::path& folder, const std::string& name) {
    if (name.find(Backslash) != std::string::npos) return "its name holds a backslash, which DOS takes for a folder";
    if (name.size() > MostNameBytes) return "its name is longer than a DOS path holds";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (other != name && AsciiUpper(other) == AsciiUpper(name))
            return "its folder holds " + other + " too, which DOS cannot tell from it";
    }
    return {};
}

}  // namespace

HelpReader::HelpReader(const HelpSource& source) : source_(source), machine_(std::make_unique<sim::Machine>()) {}

HelpReader::~HelpReader() = default;

std::unique_ptr<HelpReader> HelpReader::Open(const HelpSource& source, std::string& problem, Opening opening) {
    std::unique_ptr<HelpReader> reader(new HelpReader(source));
    const bool opened =
        source.file ? reader->OpenAlone(*source.file, problem) : reader->OpenFromInfoFile(opening, problem);
    if (!opened) return nullptr;
    return reader;
}

// A copy that has not run, given what its start-up gives it: the InfoFile
// beside the program, and the program's folder for data files that their
// records' paths miss.
void HelpReader::LoadCopy() {
    machine_->SetCurrentDrive('C');
    machine_->LoadProgram("", ProgramPath);
    startup::PrepareCopy(copy::Self());
}

bool HelpReader::OpenFromInfoFile(Opening opening, std::string& problem) {
    machine_->MapDrive('C', source_.home);
    for (const auto& [letter, folder] : source_.drives) machine_->MapDrive(letter, folder);
    LoadCopy();
    const bool read = helpdb::OpenInfoFileToRead();
    if (!read && !machine_->OpensFailed().empty()) {
        problem = ExplainUnopened(machine_->OpensFailed(), Home{source_.home, {}, {}, {}}).line +
                  ", or read one data file with --file FILE";
        return false;
    }
    if (!read || !helpdb::InfoHeaderUsable()) {
        if (read) helpdb::CloseInfoFile();
        problem = "the information file " + InfoFileName() +
                  " is not one VELKAR can read (its header is cut short or names no current data file); "
                  "velkar-hc --info " +
                  InfoFileName() + " --list tells more";
        return false;
    }
    dataFiles_ = helpdb::DataFileCount();
    current_ = helpdb::CurrentDataFile();
    if (opening == Opening::ListOnly) {
        helpdb::CloseInfoFile();
        return true;
    }
    return OpenRecord(Opening::CurrentDataFile, problem);
}

// The record's data file, from the open InfoFile, which this closes. A
// current one that cannot be opened is told as the viewer's start-up would
// tell it; another one of the list by its record.
bool HelpReader::OpenRecord(Opening opening, std::string& problem) {
    defaultDescriptor_.reset();
    const unsigned index = helpdb::CurrentDataFile();
    const bool opened = helpdb::OpenDataFile();
    const std::vector<sim::Machine::FailedOpen>& failed = machine_->OpensFailed();
    if (opened || !failed.empty()) LabelRecord();  // the record was read
    dataFileOpen_ = opened;
    dataFilePath_ = opened ? machine_->LastOpened() : fs::path();
    if (opened) return true;
    if (failed.empty())
        problem = "the information file " + InfoFileName() + " ends before the record of its data file " +
                  std::to_string(index);
    else if (opening == Opening::CurrentDataFile)
        problem = ExplainUnopened(failed, Home{source_.home, {}, {}, {}}).line;
    else
        problem = label_ + " cannot be opened: " + TriedOpens(failed);
    return false;
}

// From the record that OpenDataFile has read.
void HelpReader::LabelRecord() {
    const std::string path = Locale(WorkText(work::Record, helpdb::RecordPathSize));
    const std::string title = Locale(WorkText(work::RecordTitle, helpdb::RecordTitleSize));
    label_ = path + (title.empty() ? "" : " (\"" + title + "\")");
    caption_ = title.empty() ? path : title;
}

// The file's folder is drive C:, and the file is opened by its name there.
bool HelpReader::OpenAlone(const fs::path& file, std::string& problem) {
    const std::string shown = "--file " + file.string();
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        problem = shown + ": a folder, not a data file";
        return false;
    }
    if (!std::ifstream(file, std::ios::binary)) {
        problem = shown + ": " + std::strerror(errno);
        return false;
    }
    const fs::path folder = fs::absolute(file, ec).parent_path();
    const std::string name = file.filename().string();
    if (const std::string why = DosNameProblem(folder, name); !why.empty()) {
        problem = shown + ": the simulated PC cannot open it: " + why + "; copy it under another name";
        return false;
    }
    machine_->MapDrive('C', folder);
    LoadCopy();
    // Where OpenDataFile puts a record's path.
    const std::string dosPath = "C:\\" + name;
    {
        const core::WorkView area;
        for (std::size_t i = 0; i <= dosPath.size(); ++i)
            area.SetByte(static_cast<std::uint16_t>(work::Record + i),
                         i < dosPath.size() ? static_cast<std::uint8_t>(dosPath[i]) : 0);
    }
    if (!helpdb::OpenDataFileNamed(core::WorkPtr(work::Record))) {
        problem = shown + ": the simulated PC cannot open it as " + dosPath;
        return false;
    }
    dataFileOpen_ = true;
    dataFilePath_ = machine_->LastOpened();
    dataFiles_ = 1;
    label_ = caption_ = file.string();
    return true;
}

void HelpReader::CloseDataFile() {
    if (dataFileOpen_) helpdb::CloseDataFile();
    dataFileOpen_ = false;
}

unsigned HelpReader::DataFileCount() const { return dataFiles_; }

std::string HelpReader::InfoFileName() const { return (source_.home / "VELKAR.INI").string(); }

bool HelpReader::UseDataFile(unsigned index) {
    if (source_.file || index >= dataFiles_) {
        problem_ = "there is no data file " + std::to_string(index);
        return false;
    }
    CloseDataFile();
    if (!helpdb::OpenInfoFileToRead()) {
        problem_ = "the information file " + InfoFileName() + " cannot be read again";
        return false;
    }
    helpdb::SetCurrentDataFile(static_cast<std::uint8_t>(index));
    return OpenRecord(Opening::ListOnly, problem_);
}

bool HelpReader::MakeCurrent(unsigned index) {
    if (source_.file || index >= dataFiles_) {
        problem_ = "there is no data file " + std::to_string(index);
        return false;
    }
    CloseDataFile();
    if (!helpdb::OpenInfoFile()) {
        const Unopened unopened = ExplainUnopened(machine_->OpensFailed(), Home{source_.home, {}, {}, {}});
        problem_ = !unopened.line.empty() ? unopened.line
                                          : "the information file " + InfoFileName() + " cannot be read again";
        return false;
    }
    helpdb::SetCurrentDataFile(static_cast<std::uint8_t>(index));
    helpdb::WriteInfoHeader();
    current_ = index;
    return OpenRecord(Opening::CurrentDataFile, problem_);
}

// The name as the viewer takes it: at most the NameBuffer's 64 characters,
// upper-cased.
bool HelpReader::LookUpName(std::string_view name) {
    char* buffer = core::NameBuffer();
    const std::size_t length = std::min<std::size_t>(name.size(), core::NameLength);
    for (std::size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char>(helpdb::UpperCaseChar(static_cast<std::uint8_t>(name[i])));
    buffer[length] = 0;
    textEnd_ = helpdb::LookUpName(Record);
    return textEnd_ != helpdb::NoSection;
}

std::string_view HelpReader::TextAsLoaded() const {
    const std::uint16_t end = textEnd_;
    if (end < work::TextStart) return {};
    const std::uint8_t* text = machine_->Linear(core::WorkSegment() * 16u + work::TextStart);
    return std::string_view(reinterpret_cast<const char*>(text), end - work::TextStart + 1u);
}

std::optional<LoadedSection> HelpReader::LookUp(std::string_view name) {
    if (!defaultDescriptor_) {
        if (!LookUpName("")) {
            ReadFailed();
            return std::nullopt;
        }
        defaultDescriptor_ = recorded;
    }
    if (!LookUpName(name)) {
        ReadFailed();
        return std::nullopt;
    }
    return LoadedSection{std::string(TextAsLoaded()), recorded != *defaultDescriptor_};
}

struct HelpReader::WalkContext {
    const std::function<bool(std::string_view)>& visit;
};

bool HelpReader::Visit(const char* name, std::uint16_t length, void* context) {
    return static_cast<WalkContext*>(context)->visit(std::string_view(name, length));
}

bool HelpReader::ForEachName(const std::function<bool(std::string_view name)>& visit) {
    WalkContext context{visit};
    auto walk = std::make_unique<helpdb::NameWalk>();
    return helpdb::WalkNames(*walk, Visit, &context, MostNodes) || ReadFailed();
}

// The names first, each section's gathered by its descriptor; then each
// section loaded once.
bool HelpReader::ForEachSection(const std::function<bool(const NamedSection& section)>& visit) {
    std::vector<std::pair<std::string, NamedSection>> sections;  // by descriptor
    std::unordered_map<std::string, std::size_t> byDescriptor;
    if (!ForEachName([&](std::string_view name) {
            const auto [at, added] = byDescriptor.try_emplace(Descriptor(), sections.size());
            if (added) sections.emplace_back(at->first, NamedSection{});
            sections[at->second].second.names.emplace_back(name);
            return true;
        }))
        return false;
    for (auto& [descriptor, section] : sections) {
        SetDescriptor(descriptor);
        textEnd_ = helpdb::LoadSection(Record);
        if (textEnd_ == helpdb::NoSection) return ReadFailed();
        section.text = TextAsLoaded();
        if (!visit(section)) break;
    }
    return true;
}

bool HelpReader::ReadFailed() {
    problem_ = label_ + ": the data file cannot be read: its name tree or a section is damaged, or it is no data file";
    return false;
}

}  // namespace host::query
