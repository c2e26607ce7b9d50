#include "Platform/Windows/PlatformServices/PlatformFolders.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Runtime/Core/Strings/PathNameUtility.h"

namespace
{
std::mutex g_FoldersMutex;
// Plain pointers, so the caches need no destruction at exit.
VelkaStr* g_LocalLowFolder = nullptr;
VelkaStr* g_TempFolder = nullptr;

const char* AbsoluteVariable(const char* name)
{
    const char* value = getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

template<class Compute>
VelkaStr Cached(VelkaStr*& cache, Compute compute)
{
    std::lock_guard<std::mutex> lock(g_FoldersMutex);
    if (cache != nullptr)
        return *cache;
    VelkaStr value = compute();
    if (!value.empty())
        cache = new VelkaStr(value);
    return value;
}
} // namespace

VelkaStr GetLocalLowFolder()
{
    return Cached(g_LocalLowFolder, [] {
        if (const char* config = AbsoluteVariable("XDG_CONFIG_HOME"))
            return VelkaStr(config);
        if (const char* home = AbsoluteVariable("HOME"))
            return AppendPathName(home, ".config");
        return VelkaStr();
    });
}

VelkaStr GetTempFolder()
{
    return Cached(g_TempFolder, [] {
        const char* base = AbsoluteVariable("TMPDIR");
        VelkaStr folder(base ? base : P_tmpdir);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.back() != '/')
            folder += '/';
        return folder;
    });
}
