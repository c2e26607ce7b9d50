#include "Runtime/IMGUI/GUIStyle.h"

// The style's layout is fixed by stored data: a size change means a field
// was added or lost.
static_assert(sizeof(RectOffset) == 16, "four 32-bit integers");
static_assert(std::is_standard_layout_v<GUIStyleState>, "copied as a plain value");
