#include "Runtime/Serialize/Misc/Rand.h"

#include <ctime>

namespace
{
// Plain data: safe to build in a static constructor.
Rand s_ScriptingRand(static_cast<uint32_t>(time(nullptr)));
}

Rand& GetScriptingRand() { return s_ScriptingRand; }
