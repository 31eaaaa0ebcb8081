// One copy of the program: all its fixed variables in one standard-layout
// block, placed by the platform at the copy's own segment. Two copies can be
// loaded at once (the resident one and the one that runs /D); a copy reads the
// other's variables by segment and BlockOffset.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/constants.h"
#include "helpdb/state.h"
#include "platform/platform.h"
#include "resident/state.h"
#include "startup/state.h"
#include "viewer/state.h"

namespace core {

struct Copy {
    startup::State startup;
    helpdb::State helpdb;
    viewer::State viewer;
    resident::State resident;
    std::uint8_t viewFlags = 0;
    // The name to look up; the ActivationStack follows it directly.
    char nameBuffer[NameLength + 1] = {};
    std::uint8_t activationStack[1024] = {};
};
static_assert(std::is_standard_layout_v<Copy>);

inline Copy& Self() { return *static_cast<Copy*>(platform::CopyBlock()); }

}  // namespace core
