// The section-name dialog behind F8.
#include "viewer/viewer.h"

namespace viewer {

Result ShowNameDialog() { return Result::Continue; }

}  // namespace viewer
