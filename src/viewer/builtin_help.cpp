// The built-in help box behind F1.
#include "viewer/viewer.h"

namespace viewer {

void DecodeBuiltinHelp() {}
Result ShowBuiltinHelp() { return Result::Continue; }

}  // namespace viewer
