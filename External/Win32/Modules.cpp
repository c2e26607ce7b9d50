// Win32 layer: the module table (see Modules.h; nothing is loaded from disk).
#include "External/Win32/Modules.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace win32
{
namespace
{
// The address of this object serves as the module's HMODULE. It outlives a load count of 0, so a
// later load returns the same handle.
struct RegisteredModule
{
    std::string name;
    // Points at the caller's array, which is neither copied nor freed.
    const Win32ModuleExport* exports = nullptr;
    int count = 0;
    int loads = 0;
    bool withheld = false;
    std::vector<std::string> withheldExports;
};

struct ModuleTable
{
    // Guards the list and all fields of the modules in it; the find functions below expect it to
    // be held.
    std::mutex mutex;
    // Never erased, so a module's address is its handle for the process's life.
    std::vector<std::unique_ptr<RegisteredModule>> modules;
};

ModuleTable& Modules()
{
    // Built on first use, so layers may register from static initialisers in any order.
    static ModuleTable table;
    return table;
}

// Strips one ".dll" in any letter case: "Foo.DLL" becomes "Foo". The bare name ".dll" is kept,
// since nothing would be left of it.
std::string BaseModuleName(const char* name)
{
    std::string base = name;
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return base;
}

RegisteredModule* FindModuleByName(ModuleTable& table, const char* name)
{
    const std::string base = BaseModuleName(name);
    for (auto& module : table.modules)
        if (strcasecmp(module->name.c_str(), base.c_str()) == 0)
            return module.get();
    return nullptr;
}

// Compares addresses only and never dereferences the handle, so a foreign or stale value is simply
// not found.
RegisteredModule* FindModuleByHandle(ModuleTable& table, HMODULE handle)
{
    for (auto& module : table.modules)
        if (reinterpret_cast<HMODULE>(module.get()) == handle)
            return module.get();
    return nullptr;
}
} // namespace

// The result says whether the handle belongs to this table, not whether the export exists: false
// means the handle is not ours, true with a null proc that the module has no such export to offer.
bool LookupRegisteredProc(HMODULE handle, LPCSTR name, FARPROC& proc) noexcept
{
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    RegisteredModule* module = FindModuleByHandle(table, handle);
    if (module == nullptr)
        return false;
    proc = nullptr;
    // A module that was freed as often as it was loaded is still recognised, but answers null.
    if (module->loads == 0 || name == nullptr)
        return true;
    for (const std::string& withheld : module->withheldExports)
        if (withheld == name)
            return true;
    // Names are compared with their case. The loop does not stop at a match, so the last of two
    // equal names wins.
    for (int i = 0; i < module->count; ++i)
        if (std::strcmp(module->exports[i].name, name) == 0)
            proc = module->exports[i].proc;
    return true;
}
} // namespace win32

void Win32RegisterModule(const char* name, const Win32ModuleExport* exports, int count) noexcept
{
    try
    {
        win32::ModuleTable& table = win32::Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        win32::RegisteredModule* module = win32::FindModuleByName(table, name);
        if (module == nullptr)
        {
            table.modules.push_back(std::make_unique<win32::RegisteredModule>());
            module = table.modules.back().get();
            module->name = win32::BaseModuleName(name);
        }
        // Registering again keeps the handle, the load count and what was withheld; only the
        // exports change.
        module->exports = exports;
        module->count = count;
    }
    catch (...)
    {
    }
}

HMODULE LoadLibraryA(LPCSTR name) noexcept
{
    if (name == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    win32::ModuleTable& table = win32::Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    win32::RegisteredModule* module = win32::FindModuleByName(table, name);
    // Withholding stops new loads only; handles already given out keep working.
    if (module == nullptr || module->withheld)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++module->loads;
    return reinterpret_cast<HMODULE>(module);
}

BOOL FreeLibrary(HMODULE handle) noexcept
{
    win32::ModuleTable& table = win32::Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    win32::RegisteredModule* module = win32::FindModuleByHandle(table, handle);
    // A handle whose loads are used up is refused like an unknown one, so the count never drops
    // below 0.
    if (module == nullptr || module->loads == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --module->loads;
    return TRUE;
}

void Win32TestWithholdModule(const char* name, bool withhold) noexcept
{
    win32::ModuleTable& table = win32::Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A name not registered yet is ignored, so the module has to be registered first.
    if (win32::RegisteredModule* module = win32::FindModuleByName(table, name))
        module->withheld = withhold;
}

void Win32TestWithholdExport(const char* moduleName, const char* name, bool withhold) noexcept
{
    try
    {
        win32::ModuleTable& table = win32::Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        win32::RegisteredModule* module = win32::FindModuleByName(table, moduleName);
        if (module == nullptr)
            return;
        // Removed first in either case, so withholding twice leaves one entry and a single release
        // undoes it.
        std::erase(module->withheldExports, std::string(name));
        if (withhold)
            module->withheldExports.emplace_back(name);
    }
    catch (...)
    {
    }
}

int Win32TestModuleLoadCount(const char* name) noexcept
{
    win32::ModuleTable& table = win32::Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    win32::RegisteredModule* module = win32::FindModuleByName(table, name);
    // 0 stands for an unknown module as well as for one not loaded.
    return module != nullptr ? module->loads : 0;
}
