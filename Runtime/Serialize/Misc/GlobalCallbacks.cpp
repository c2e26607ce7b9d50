#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Constant-initialised, so registrations from static initialisers are safe.
constinit GlobalCallbacks s_GlobalCallbacks;
}

GlobalCallbacks& GlobalCallbacks::Get() { return s_GlobalCallbacks; }
