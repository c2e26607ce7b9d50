// The internal calls of PhysicMaterial.
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{
// VelkaEngine.PhysicMaterial
void Material_Create(MonoObject* self, ICallString name)
{
    // A null script string is swapped for a literal, so CreateFromCode gets a usable pointer
    // either way. A string that AsUTF8 returns by value lives until the end of this whole
    // statement; taking c_str() into a local first would leave it dangling.
    PhysicMaterial* material = PhysicMaterial::CreateFromCode(name.IsNull() ? "" : name.AsUTF8().c_str());
    // Ties the new native object to the managed one. The accessors below find their material
    // through this link, so it has to be made before a script uses any of them.
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
// The accessors share one shape: Self turns the wrapper into the native material, raising in the
// script when there is none, and the material does the work.
float Material_GetDynamicFriction(MonoObject* self) { return Self<PhysicMaterial>(self)->GetDynamicFriction(); }
void Material_SetDynamicFriction(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetDynamicFriction(value); }
float Material_GetStaticFriction(MonoObject* self) { return Self<PhysicMaterial>(self)->GetStaticFriction(); }
void Material_SetStaticFriction(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetStaticFriction(value); }
float Material_GetBounciness(MonoObject* self) { return Self<PhysicMaterial>(self)->GetBounciness(); }
void Material_SetBounciness(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetBounciness(value); }
// The native mode is turned into the script's number here. The setter below does the reverse trip
// differently: it hands over the raw script number and leaves the conversion to the material, so
// both mappings must agree.
int Material_GetFrictionCombine(MonoObject* self) { return CombineModeToScript(Self<PhysicMaterial>(self)->GetFrictionCombine()); }
void Material_SetFrictionCombine(MonoObject* self, int value) { Self<PhysicMaterial>(self)->SetScriptFrictionCombine(value); }
int Material_GetBounceCombine(MonoObject* self) { return CombineModeToScript(Self<PhysicMaterial>(self)->GetBounceCombine()); }
void Material_SetBounceCombine(MonoObject* self, int value) { Self<PhysicMaterial>(self)->SetScriptBounceCombine(value); }
} // namespace physicsbindings

// Each row pairs a managed method name with the function that serves it, so a function's
// parameters must match the managed declaration. The four friction2 rows go to shared stubs: a
// script that sets dynamicFriction2 to 0.5 still reads back 0.
#define VELKA_PHYSIC_MATERIAL_BINDINGS_LIST(X)                                                         \
    X("VelkaEngine.PhysicMaterial::Internal_CreateDynamicsMaterial", physicsbindings::Material_Create) \
    X("VelkaEngine.PhysicMaterial::get_dynamicFriction", physicsbindings::Material_GetDynamicFriction) \
    X("VelkaEngine.PhysicMaterial::set_dynamicFriction", physicsbindings::Material_SetDynamicFriction) \
    X("VelkaEngine.PhysicMaterial::get_staticFriction", physicsbindings::Material_GetStaticFriction)   \
    X("VelkaEngine.PhysicMaterial::set_staticFriction", physicsbindings::Material_SetStaticFriction)   \
    X("VelkaEngine.PhysicMaterial::get_bounciness", physicsbindings::Material_GetBounciness)           \
    X("VelkaEngine.PhysicMaterial::set_bounciness", physicsbindings::Material_SetBounciness)           \
    X("VelkaEngine.PhysicMaterial::get_dynamicFriction2", SharedInternalCall::ReturnZeroFloat)         \
    X("VelkaEngine.PhysicMaterial::set_dynamicFriction2", SharedInternalCall::DoNothing)               \
    X("VelkaEngine.PhysicMaterial::get_staticFriction2", SharedInternalCall::ReturnZeroFloat)          \
    X("VelkaEngine.PhysicMaterial::set_staticFriction2", SharedInternalCall::DoNothing)                \
    X("VelkaEngine.PhysicMaterial::get_frictionCombine", physicsbindings::Material_GetFrictionCombine) \
    X("VelkaEngine.PhysicMaterial::set_frictionCombine", physicsbindings::Material_SetFrictionCombine) \
    X("VelkaEngine.PhysicMaterial::get_bounceCombine", physicsbindings::Material_GetBounceCombine)     \
    X("VelkaEngine.PhysicMaterial::set_bounceCombine", physicsbindings::Material_SetBounceCombine)
// Expands the list into the table that the shared header declares extern, which lets
// PhysicsBindings.cpp take its address for registration.
VELKA_INTERNAL_CALL_TABLE(kPhysicMaterialBindings, VELKA_PHYSIC_MATERIAL_BINDINGS_LIST)
#undef VELKA_PHYSIC_MATERIAL_BINDINGS_LIST
