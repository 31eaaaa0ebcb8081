/*
 * Constructs a copy's variables in place, in storage the caller supplies.
 */
#include "core/copy.h"

#include <new>

namespace core {

void LoadCopy(void* block) { new (block) Copy(); }

}  // namespace core
