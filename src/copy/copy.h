// One copy of the program: all its fixed variables in one standard-layout
// block, placed by the platform at the copy's own segment. It composes the
// layers' states and so stands above them; a layer reaches only its own part,
// through the accessor its state.h declares, and only the orchestration
// (start-up, install and removal, activation) and the tests reach the whole.
// Two copies can be loaded at once (the resident one and the one that runs
// /D); a copy reads the other's variables by segment and BlockOffset.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/constants.h"
#include "helpdb/state.h"
#include "platform/platform.h"
#include "resident/state.h"
#include "startup/state.h"
#include "viewer/state.h"

namespace copy {

struct Copy {
    startup::State startup;
    helpdb::State helpdb;
    viewer::State viewer;
    resident::State resident;
    std::uint8_t viewFlags = 0;
    // The name to look up; the ActivationStack follows it directly.
    char nameBuffer[core::NameLength + 1] = {};
    std::uint8_t activationStack[1024] = {};
};
static_assert(std::is_standard_layout_v<Copy>);

inline Copy& Self() { return *static_cast<Copy*>(platform::CopyBlock()); }

}  // namespace copy
