/*
 * Turns the opens that failed into one line of advice for the user. The oldest failure chooses the
 * case: the InfoFile itself, worded by its DOS error, or a data file, for which TriedOpens tells
 * the whole list. Both cases end with PointElsewhere, and an empty list leaves the line empty.
 */
#include "host/explain.h"

#include <algorithm>
#include <string_view>

namespace host {

namespace {

// DOS error codes of function 3Dh.
constexpr std::uint16_t FileNotFound = 2, PathNotFound = 3, TooManyOpen = 4, AccessDenied = 5;

constexpr const char* PointElsewhere = "give a folder that holds VELKAR.INI with --home DIR or VELKAR_HOME=DIR";

std::string Why(std::uint16_t error) {
    switch (error) {
    case FileNotFound: return "no such file";
    case PathNotFound: return "no such folder";
    case TooManyOpen: return "too many open files";
    case AccessDenied: return "access denied";
    default: return "DOS error " + std::to_string(error);
    }
}

// "C:\HELP\TC.HLP (/home/u/help/HELP/TC.HLP: no such file)"
std::string Tried(const sim::Machine::FailedOpen& open) {
    // Without a Linux path the error code is left out and the drive letter is told instead:
    // D:\A.HLP gives "D:\A.HLP (drive D: is not mapped; --drive D=DIR maps it)".
    if (open.hostPath.empty()) {
        const char drive = open.dosPath.empty() ? '?' : open.dosPath[0];
        return open.dosPath + " (drive " + drive + ": is not mapped; --drive " + drive + "=DIR maps it)";
    }
    return open.dosPath + " (" + open.hostPath.string() + ": " + Why(open.error) + ")";
}

}  // namespace

Unopened ExplainUnopened(const std::vector<sim::Machine::FailedOpen>& failed, const Home& home) {
    Unopened result;
    if (failed.empty()) return result;
    const sim::Machine::FailedOpen& first = failed.front();
    if (first.dosPath == InfoFilePath) {
        result.infoFile = true;
        const std::string file = first.hostPath.string();
        if (first.error == FileNotFound || first.error == PathNotFound) {
            result.line = "there is no information file " + file;
        } else if (first.error == AccessDenied) {
            // The program opens its InfoFile for writing: F9 keeps the choice there.
            result.line = "the information file " + file + " is read-only for this user";
            // ResolveHome sets this when the user's own copy could not be prepared, which explains
            // why another InfoFile was opened.
            if (!home.userCopyProblem.empty()) result.line += ", and no copy of it was made: " + home.userCopyProblem;
        } else {
            result.line = "the information file " + file + " cannot be opened (" + Why(first.error) + ")";
        }
        result.line += "; " + std::string(PointElsewhere);
        return result;
    }
    result.line = "the current help file cannot be opened: " + TriedOpens(failed);
    // The failed open is a data file's here, so the InfoFile's path has to come from the home
    // folder.
    const std::string info = (home.folder / "VELKAR.INI").string();
    result.line += "; choose another with velkar-hc --info " + info + " --current PATH, or " + PointElsewhere;
    return result;
}

// A record's path in the home's root is tried twice, as the path and as the
// name beside the InfoFile: told once.
std::string TriedOpens(const std::vector<sim::Machine::FailedOpen>& failed) {
    std::string tried;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const auto same = [&](const sim::Machine::FailedOpen& earlier) {
            return earlier.dosPath == failed[i].dosPath && earlier.error == failed[i].error;
        };
        // Only earlier entries are searched, so the first of each path and error pair stays, in
        // order: A with 2, A with 2, B with 3 tells A once, then B. The same path with another
        // error is told again.
        if (std::any_of(failed.begin(), failed.begin() + static_cast<std::ptrdiff_t>(i), same)) continue;
        tried += (tried.empty() ? "" : ", nor ") + Tried(failed[i]);
    }
    return tried;
}

}  // namespace host
