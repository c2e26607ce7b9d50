// The internal calls of the 2D physics scripting API that exist so far:
// "VelkaEngine.Physics2D" (gravity, iterations, the tuning values, the
// switches and the layer matrix) and "VelkaEngine.PhysicsMaterial2D".
// Registered by the module's internal-call callback, in table order.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

// A named namespace: the unity build joins this file with the others.
namespace physics2dbindings
{
// Without settings the getters answer the defaults' zero and setters do nothing.
template<class T, T (Physics2DSettings::*get)() const>
T Get()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr ? (settings->*get)() : T();
}
template<class T, void (Physics2DSettings::*set)(T)>
void Set(T value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*set)(value);
}

void GetGravity(Vector2f* value)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *value = settings != nullptr ? settings->GetGravity() : Vector2f(0, 0);
}
void SetGravity(const Vector2f* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetGravity(*value);
}
void IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

void Material_Create(MonoObject* self, ICallString name)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript(name.IsNull() ? "" : name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
float Material_GetFriction(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetFriction(); }
void Material_SetFriction(MonoObject* self, float value) { Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->SetFriction(value); }
float Material_GetBounciness(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetBounciness(); }
void Material_SetBounciness(MonoObject* self, float value) { Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->SetBounciness(value); }

struct InternalCallRow
{
    const char* name;
    const void* function;
};

#define VELKA_PHYSICS2D_PROPERTY(managed, Type, Name)                                                                   \
    {"VelkaEngine.Physics2D::get_" managed, reinterpret_cast<const void*>(&Get<Type, &Physics2DSettings::Get##Name>)},  \
    {                                                                                                                   \
        "VelkaEngine.Physics2D::set_" managed, reinterpret_cast<const void*>(&Set<Type, &Physics2DSettings::Set##Name>) \
    }

const InternalCallRow kInternalCalls[] = {
    {"VelkaEngine.Physics2D::INTERNAL_get_gravity", reinterpret_cast<const void*>(&GetGravity)},
    {"VelkaEngine.Physics2D::INTERNAL_set_gravity", reinterpret_cast<const void*>(&SetGravity)},
    VELKA_PHYSICS2D_PROPERTY("velocityIterations", int, VelocityIterations),
    VELKA_PHYSICS2D_PROPERTY("positionIterations", int, PositionIterations),
    VELKA_PHYSICS2D_PROPERTY("velocityThreshold", float, VelocityThreshold),
    VELKA_PHYSICS2D_PROPERTY("maxLinearCorrection", float, MaxLinearCorrection),
    VELKA_PHYSICS2D_PROPERTY("maxAngularCorrection", float, MaxAngularCorrection),
    VELKA_PHYSICS2D_PROPERTY("maxTranslationSpeed", float, MaxTranslationSpeed),
    VELKA_PHYSICS2D_PROPERTY("maxRotationSpeed", float, MaxRotationSpeed),
    VELKA_PHYSICS2D_PROPERTY("minPenetrationForPenalty", float, MinPenetrationForPenalty),
    VELKA_PHYSICS2D_PROPERTY("baumgarteScale", float, BaumgarteScale),
    VELKA_PHYSICS2D_PROPERTY("baumgarteTOIScale", float, BaumgarteTimeOfImpactScale),
    VELKA_PHYSICS2D_PROPERTY("timeToSleep", float, TimeToSleep),
    VELKA_PHYSICS2D_PROPERTY("linearSleepTolerance", float, LinearSleepTolerance),
    VELKA_PHYSICS2D_PROPERTY("angularSleepTolerance", float, AngularSleepTolerance),
    VELKA_PHYSICS2D_PROPERTY("queriesHitTriggers", bool, QueriesHitTriggers),
    VELKA_PHYSICS2D_PROPERTY("queriesStartInColliders", bool, QueriesStartInColliders),
    VELKA_PHYSICS2D_PROPERTY("changeStopsCallbacks", bool, ChangeStopsCallbacks),
    {"VelkaEngine.Physics2D::IgnoreLayerCollision", reinterpret_cast<const void*>(&IgnoreLayerCollision)},
    {"VelkaEngine.Physics2D::GetIgnoreLayerCollision", reinterpret_cast<const void*>(&GetIgnoreLayerCollision)},
    {"VelkaEngine.PhysicsMaterial2D::Internal_Create", reinterpret_cast<const void*>(&Material_Create)},
    {"VelkaEngine.PhysicsMaterial2D::get_friction", reinterpret_cast<const void*>(&Material_GetFriction)},
    {"VelkaEngine.PhysicsMaterial2D::set_friction", reinterpret_cast<const void*>(&Material_SetFriction)},
    {"VelkaEngine.PhysicsMaterial2D::get_bounciness", reinterpret_cast<const void*>(&Material_GetBounciness)},
    {"VelkaEngine.PhysicsMaterial2D::set_bounciness", reinterpret_cast<const void*>(&Material_SetBounciness)},
    {nullptr, nullptr},
};
#undef VELKA_PHYSICS2D_PROPERTY
} // namespace physics2dbindings

void RegisterPhysics2DInternalCalls()
{
    for (const physics2dbindings::InternalCallRow* row = physics2dbindings::kInternalCalls; row->name != nullptr; ++row)
        RegisterInternalCall(row->name, row->function);
}
