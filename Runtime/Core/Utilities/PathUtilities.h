#pragma once
// Where the running player is: the executable's canonical full path and its
// folder, read from the process's own executable link once and kept.
//
// Threading: any thread; the first call fills the cache. Errors: an empty
// string when the link cannot be read.
#include "Runtime/Core/Containers/VelkaStr.h"

VelkaStr GetApplicationPath();
VelkaStr GetApplicationFolder();
