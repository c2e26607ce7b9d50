#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Constant-initialised: usable from static initialisation on.
    static constinit GlobalCallbacks s_Callbacks;
    return s_Callbacks;
}
