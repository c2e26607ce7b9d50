#pragma once
// Shared by the player tests that look for lines in a run's log or console.
#include <string>

namespace playertest
{
inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
}
