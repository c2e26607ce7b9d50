#pragma once
// The module manager: the optional feature modules join the core only
// through its five callback arrays, which their registration functions
// fill. Load calls the registration functions once, in the fixed module
// order, then the start-up initialisers that have not run yet, then the
// init callbacks. A module that this player does not include leaves its
// slot of the registration table null; a module library (or the player that links it)
// stores its function in the slot before the manager is first used.
// Threading: main thread, during start-up, script-runtime set-up and
// shutdown.
// Errors: a 33rd callback in an array is refused with
// "Callback registration failed. Increase kMaxCallback.".
#include "Runtime/Serialize/Misc/CallbackArray.h"

// The modules in registration order. X(Name) expands once per module; each
// names its registration function RegisterModule_<Name>.
#define VELKA_MODULE_LIST(X) \
    X(UI)                    \
    X(Qorn)                  \
    X(NScreen)               \
    X(VelkaWebRequest)       \
    X(Animation)             \
    X(ParticleSystem)        \
    X(ParticlesLegacy)       \
    X(Terrain)               \
    X(AI)                    \
    X(TerrainPhysics)        \
    X(Physics)               \
    X(Physics2D)             \
    X(VelkaAds)              \
    X(CloudWebServices)      \
    X(VelkaAnalytics)        \
    X(Audio)                 \
    X(TextRendering)         \
    X(Umbra)                 \
    X(VR)                    \
    X(IMGUI)

enum ModuleIndex : int
{
#define VELKA_MODULE_ENUM(Name) kModule##Name,
    VELKA_MODULE_LIST(VELKA_MODULE_ENUM)
#undef VELKA_MODULE_ENUM
    kModuleCount
};
static_assert(kModuleCount == 20, "the module order table has twenty modules");

using ModuleRegistrationFunction = void (*)();
// The registration table: null where this player includes no such module.
void SetModuleRegistrationFunction(ModuleIndex module, ModuleRegistrationFunction function);
ModuleRegistrationFunction GetModuleRegistrationFunction(ModuleIndex module);
const char* GetModuleName(ModuleIndex module);

struct ClassRegistrationContext
{
    int reserved = 0;
};

class ModuleManager
{
public:
    using InitCallback = void (*)(ModuleManager&);

    // Made on first use; freed at shutdown by the start-up table's entry.
    static ModuleManager& Get();
    static void Destroy();

    void AddSetupCallback(void (*callback)()) { m_SetupCallbacks.Register(callback); }
    void AddRegisterClassesCallback(void (*callback)(ClassRegistrationContext&)) { m_RegisterClassesCallbacks.Register(callback); }
    void AddRegisterICallsCallback(void (*callback)()) { m_RegisterICallsCallbacks.Register(callback); }
    void AddCleanupAllModulesCallback(void (*callback)()) { m_CleanupCallbacks.Register(callback); }
    void AddInitCallback(InitCallback callback) { m_InitCallbacks.Register(callback); }

    // Once: the registration table in module order, the initialisers still
    // pending, the init callbacks.
    void Load();
    bool IsLoaded() const { return m_Loaded; }

    // Each loads first, then runs its array in registration order.
    void InvokeSetup();
    void InvokeRegisterClasses(ClassRegistrationContext& context);
    void InvokeRegisterICalls();
    void InvokeCleanupAllModules();

private:
    ModuleManager() = default;

    CallbackArray m_SetupCallbacks;
    CallbackArray1<ClassRegistrationContext&> m_RegisterClassesCallbacks;
    CallbackArray m_RegisterICallsCallbacks;
    CallbackArray m_CleanupCallbacks;
    CallbackArray1<ModuleManager&> m_InitCallbacks;
    bool m_Loaded = false;
};

// Null for a null handle, else the symbol of that name in the library.
void* GetModuleProcAddress(void* moduleHandle, const char* name);
// |a - b| <= epsilon.
bool CompareApproximately(float a, float b, float epsilon);
