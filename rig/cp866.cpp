/*
 * Hands the UTF-8 text to the writer's converter as plain chars and turns an empty result into an
 * exception.
 */
#include "rig/cp866.h"

#include <stdexcept>

#include "writer/cp866.h"

namespace rig {

std::string Cp866(std::u8string_view utf8) {
    std::string_view s(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    auto bytes = cp866::FromUtf8(s);
    if (!bytes) throw std::invalid_argument("no code page 866 form");
    return *bytes;
}

}  // namespace rig
