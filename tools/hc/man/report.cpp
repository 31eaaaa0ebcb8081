// The report of the references no page of the file answers: counts by
// reason, then each reference with its reason and how often it is written.
#include <map>
#include <sstream>

#include "hc/man/man.h"

namespace hc::man {

namespace {

std::string Counts(std::size_t times, std::size_t names) {
    return std::to_string(times) + (times == 1 ? " time, " : " times, ") + std::to_string(names) +
           (names == 1 ? " name" : " names");
}

}  // namespace

std::string ReportText(const Report& report) {
    struct Count {
        std::size_t times = 0, names = 0;
    };
    Count all;
    std::map<std::string, Count> byReason;
    for (const Report::Reference& r : report.unresolved) {
        Count& c = byReason[r.reason];
        c.times += r.times, all.times += r.times;
        ++c.names, ++all.names;
    }
    std::ostringstream out;
    out << "references to no page of the file: " << Counts(all.times, all.names) << "\n";
    for (const auto& [reason, c] : byReason) out << "  " << reason << ": " << Counts(c.times, c.names) << "\n";
    if (!report.unresolved.empty()) out << "\n";
    for (const Report::Reference& r : report.unresolved) out << r.name << "\t" << r.reason << "\t" << r.times << "\n";
    return out.str();
}

}  // namespace hc::man
