#pragma once
// Colour strings of rich text and scripts: "#RGB", "#RGBA", "#RRGGBB",
// "#RRGGBBAA" and a fixed list of names (ASCII case ignored). Main thread by
// use, but pure. Failure is reported only by the result; out is then opaque
// white.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Color/ColorRGBA.h"

bool ParseHtmlColor(const VelkaStr& text, ColorRGBA32& out);
