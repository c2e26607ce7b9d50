/*
 * Lets code that knows only ITerrainPhysics put a terrain collider on a game object, and gives
 * scripts a getter and a setter for the collider's terrain data. The registration function hands
 * the module manager callbacks for classes, script calls, set-up and clean-up. Set-up puts one
 * implementation object in the interface slot, and clean-up takes it out and frees it. The
 * interface method and the script setter both end in TerrainCollider::SetTerrainData, so building
 * shapes is left to the collider.
 */
#include "Runtime/Terrain/Physics/TerrainPhysicsModule.h"

#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/ITerrainPhysics.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"

namespace terrainphysicsmodule
{
class TerrainPhysics final : public ITerrainPhysics
{
public:
    void CreateTerrainCollider(Velka::GameObject& gameObject, TerrainData* terrainData) override
    {
        VelkaStr error;
        auto* collider = static_cast<TerrainCollider*>(AddComponentByName(gameObject, "TerrainCollider", &error));
        // Null data becomes instance ID 0, the null reference: the collider is still added, but
        // without a shape.
        if (collider != nullptr)
            collider->SetTerrainData(PPtr<TerrainData>(terrainData != nullptr ? terrainData->GetInstanceID() : 0));
    }
};

MonoObject* GetTerrainData(MonoObject* self)
{
    auto* collider = Scripting::GetNativeOrRaise<TerrainCollider>(self);
    return Scripting::ScriptingWrapperFor(collider->GetTerrainData());
}

void SetTerrainData(MonoObject* self, MonoObject* value)
{
    // Null from the script clears the reference by way of ID 0.
    const int id = value != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(value) : 0;
    Scripting::GetNativeOrRaise<TerrainCollider>(self)->SetTerrainData(PPtr<TerrainData>(id));
}
} // namespace terrainphysicsmodule

// clang-format off
#define VELKA_TERRAIN_COLLIDER_BINDINGS_LIST(X)                                           \
    X("VelkaEngine.TerrainCollider::get_terrainData", terrainphysicsmodule::GetTerrainData) \
    X("VelkaEngine.TerrainCollider::set_terrainData", terrainphysicsmodule::SetTerrainData)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kTerrainColliderBindings, VELKA_TERRAIN_COLLIDER_BINDINGS_LIST)
#undef VELKA_TERRAIN_COLLIDER_BINDINGS_LIST

void RegisterTerrainPhysicsModuleClasses() { RegisterClass_TerrainCollider(); }

void SetupTerrainPhysicsModule()
{
    void* memory = VELKA_MALLOC_NULL(kMemTerrainPhysics, sizeof(terrainphysicsmodule::TerrainPhysics));
    SetITerrainPhysics(memory != nullptr ? new (memory) terrainphysicsmodule::TerrainPhysics() : nullptr);
}

void CleanupTerrainPhysicsModule()
{
    ITerrainPhysics* physics = GetITerrainPhysics();
    // The slot is emptied before the object is destroyed, so nobody can fetch a pointer to a dying
    // object.
    SetITerrainPhysics(nullptr);
    if (physics == nullptr)
        return;
    // Placement new calls for an explicit destructor call and a free under the allocating label.
    physics->~ITerrainPhysics();
    VELKA_FREE(kMemTerrainPhysics, physics);
}

void RegisterModule_TerrainPhysics()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterTerrainPhysicsModuleClasses(); });
    modules.AddRegisterICallsCallback([] { RegisterInternalCallTable(kTerrainColliderBindings); });
    modules.AddSetupCallback(&SetupTerrainPhysicsModule);
    modules.AddCleanupAllModulesCallback(&CleanupTerrainPhysicsModule);
}
