#include "host/printer/spooler.h"

namespace host {

std::optional<std::string> DefaultDestination(std::string_view output) {
    // "system default destination: NAME"; without one the client says
    // "no system default destination".
    constexpr std::string_view Lead = "system default destination: ";
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        if (line.substr(0, Lead.size()) != Lead) continue;
        line.remove_prefix(Lead.size());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace host
