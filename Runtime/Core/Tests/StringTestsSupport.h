#pragma once
// Shared by the string tests: engine strings as std::string, so that
// comparisons print readable text.
#include "Runtime/Core/Containers/VelkaStr.h"

#include <string>

namespace stringtest
{
inline std::string AsStdString(const VelkaStr& s) { return std::string(s.data(), s.size()); }
}
