// The whole import of --texinfo: find the manuals, read them, and write
// their nodes into one data file with the list of manuals as its contents.
#include <map>
#include <stdexcept>

#include "hc/man/man.h"
#include "hc/texinfo/texinfo.h"

namespace hc::texinfo {

namespace {

Diagnostic Warning(const std::string& file, std::string message) {
    return {Diagnostic::Kind::Warning, file, 0, 0, std::move(message)};
}

// Turns the list, which has one item per occurrence, into counts by character: a character listed
// three times becomes one entry with 3.
Diagnostic MissingCharacters(const std::vector<char32_t>& missing) {
    std::map<char32_t, std::size_t> counted;
    for (char32_t c : missing) ++counted[c];
    return man::MissingCharacters(counted);
}

}  // namespace

std::vector<Manual> ReadManuals(const Options& options, std::vector<Diagnostic>& diagnostics) {
    // A search path that is given but empty still replaces SearchPath(), and then no manual is
    // found.
    const std::vector<fs::path> searchPath = options.searchPath ? *options.searchPath : SearchPath();
    std::vector<std::string> missing;
    const std::vector<fs::path> files = FindManuals(searchPath, options.manuals, missing);
    std::string where;
    for (const fs::path& p : searchPath) where += (where.empty() ? "" : ":") + p.string();
    for (const std::string& name : missing)
        diagnostics.push_back(Warning("velkar-hc", "no Info manual " + name + " in " + where));
    std::vector<Manual> manuals;
    for (const fs::path& file : files) {
        // The try stands inside the loop so that a file that fails costs only its own manual.
        try {
            Manual manual = ReadManual(file);
            if (manual.nodes.empty()) {
                diagnostics.push_back(Warning(file.string(), "no node in the file; it is left out"));
                continue;
            }
            manuals.push_back(std::move(manual));
        } catch (const std::runtime_error& e) {
            diagnostics.push_back(Warning(file.string(), std::string(e.what()) + "; the manual is left out"));
        }
    }
    // Added after the warnings, which tell why each manual is lacking. Import sees the empty list
    // and does not call Build.
    if (manuals.empty())
        diagnostics.push_back({Diagnostic::Kind::Error, "velkar-hc", 0, 0, "no Info manual to read in " + where});
    return manuals;
}

Compiled Build(std::vector<Manual> manuals) {
    Compiled result;
    Library library(std::move(manuals));
    writer::DataFileBuilder builder;
    // Names are claimed against those the builder already holds, and before Write and Contents,
    // which make the sections and links.
    library.ClaimNames(builder.Names());
    std::vector<char32_t> missing;
    try {
        library.Write(builder, missing);
        builder.SetDefault(library.Contents());
    } catch (const std::invalid_argument& e) {  // what a data file cannot hold
        // Returns before Finish, so the result carries the error and its data stays as default
        // constructed.
        result.diagnostics.push_back({Diagnostic::Kind::Error, "velkar-hc", 0, 0, e.what()});
        return result;
    }
    if (!missing.empty()) result.diagnostics.push_back(MissingCharacters(missing));
    result.data = builder.Finish();
    return result;
}

Compiled Import(const Options& options) {
    std::vector<Diagnostic> diagnostics;
    std::vector<Manual> manuals = ReadManuals(options, diagnostics);
    Compiled result;
    // Without manuals the result keeps its default data, and the diagnostics hold the error from
    // ReadManuals.
    if (!manuals.empty()) result = Build(std::move(manuals));
    // Build's diagnostics go behind those of reading, and the joined list then replaces the
    // result's own, so messages stand in the order of the work.
    diagnostics.insert(diagnostics.end(), result.diagnostics.begin(), result.diagnostics.end());
    result.diagnostics = std::move(diagnostics);
    return result;
}

}  // namespace hc::texinfo
