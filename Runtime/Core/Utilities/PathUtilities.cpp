#include "Runtime/Core/Utilities/PathUtilities.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Strings/PathNameUtility.h"

namespace
{
// Plain storage, so the cache needs no destruction at exit.
char g_ApplicationPath[PATH_MAX];
std::once_flag g_ApplicationPathOnce;

const char* CachedApplicationPath()
{
    std::call_once(g_ApplicationPathOnce, [] {
        // realpath resolves the link and every link on the way to the file.
        if (realpath("/proc/self/exe", g_ApplicationPath) == nullptr)
            g_ApplicationPath[0] = 0;
    });
    return g_ApplicationPath;
}
}

VelkaStr GetApplicationPath() { return VelkaStr(CachedApplicationPath()); }

VelkaStr GetApplicationFolder() { return DeleteLastPathNameComponent(CachedApplicationPath()); }
