/*
 * Runs the start-up of the optional modules through one lazily made ModuleManager and a static
 * table of registration functions. SetModuleRegistrationFunction fills the table; the first Load
 * calls what it finds there, and those functions add callbacks to the manager. The Invoke methods
 * go through Load first, so a slot filled after loading is not called by that manager.
 */
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

#include <cmath>
#include <dlfcn.h>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

namespace
{
ModuleManager* s_ModuleManager = nullptr;

ModuleRegistrationFunction s_ModuleRegistrations[kModuleCount] = {};

const char* const kModuleNames[] = {
#define VELKA_MODULE_NAME(Name) #Name,
    VELKA_MODULE_LIST(VELKA_MODULE_NAME)
#undef VELKA_MODULE_NAME
};
static_assert(sizeof(kModuleNames) / sizeof(kModuleNames[0]) == kModuleCount, "one name per module");

void FreeModuleManager(void*) { ModuleManager::Destroy(); }

// No initialiser is given, since Get builds the manager on demand.
InitAndCleanupRegistration s_ModuleManagerRegistration(ProcessStatic::ModuleManager, nullptr, FreeModuleManager);
} // namespace

void SetModuleRegistrationFunction(ModuleIndex module, ModuleRegistrationFunction function)
{
    if (module >= 0 && module < kModuleCount)
        s_ModuleRegistrations[module] = function;
}

ModuleRegistrationFunction GetModuleRegistrationFunction(ModuleIndex module)
{
    return module >= 0 && module < kModuleCount ? s_ModuleRegistrations[module] : nullptr;
}

const char* GetModuleName(ModuleIndex module) { return module >= 0 && module < kModuleCount ? kModuleNames[module] : ""; }

ModuleManager& ModuleManager::Get()
{
    if (s_ModuleManager == nullptr)
    {
        // Placement new pairs with the explicit destructor call and the free under the same
        // kMemManager label in Destroy.
        void* memory = malloc_internal(sizeof(ModuleManager), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
        s_ModuleManager = new (memory) ModuleManager();
    }
    return *s_ModuleManager;
}

void ModuleManager::Destroy()
{
    if (s_ModuleManager == nullptr)
        return;
    s_ModuleManager->~ModuleManager();
    free_alloc_internal(s_ModuleManager, kMemManager);
    // Clearing the pointer lets a later Get build a fresh, unloaded manager; the registration
    // table is separate and keeps its entries.
    s_ModuleManager = nullptr;
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    for (ModuleRegistrationFunction registration : s_ModuleRegistrations)
        if (registration != nullptr)
            registration();
    // Initialisers that the modules registered run now.
    RunInitCallbacks();
    m_InitCallbacks.Invoke(*this);
    m_Loaded = true;
}

void ModuleManager::InvokeSetup()
{
    Load();
    m_SetupCallbacks.Invoke();
}

void ModuleManager::InvokeRegisterClasses(ClassRegistrationContext& context)
{
    Load();
    m_RegisterClassesCallbacks.Invoke(context);
}

void ModuleManager::InvokeRegisterICalls()
{
    Load();
    m_RegisterICallsCallbacks.Invoke();
}

void ModuleManager::InvokeCleanupAllModules()
{
    // A manager that was not loaded yet registers its modules here first, so their cleanup
    // callbacks are present.
    Load();
    m_CleanupCallbacks.Invoke();
}

void* GetModuleProcAddress(void* moduleHandle, const char* name) { return moduleHandle != nullptr ? dlsym(moduleHandle, name) : nullptr; }

// With epsilon 0.1, 1.0 and 1.05 match; a NaN on either side gives false.
bool CompareApproximately(float a, float b, float epsilon) { return std::fabs(a - b) <= epsilon; }
