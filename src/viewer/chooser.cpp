// The data-file chooser behind F9.
#include "viewer/viewer.h"

namespace viewer {

const KeyEntry ChooserKeyTable[] = {{0, nullptr}};
Result ShowDataFileChooser() { return Result::Continue; }

}  // namespace viewer
