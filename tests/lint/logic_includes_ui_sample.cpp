// Not built: the include check run on this file as if it were under src/logic/ must report the
// marked lines, and only them.
#include <imgui.h>  // reported

#include <string>

#include "logic/common/result.h"
#include "ui/shell/app.h"  // reported
