// The internal calls of "VelkaEngine.Effector2D" and the four effectors. The
// getters return the stored values; the setters clamp as the components do,
// and the masks, switches and selections are stored as given.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Physics2DBindingCalls.h"
#include "Runtime/Physics2D/Physics2DModule.h"

// A named namespace: the unity build joins this file with the others.
namespace effectorbindings
{
using physics2dcalls::Get;
using physics2dcalls::Self;
using physics2dcalls::Set;
// Enumerations cross as 32-bit integers and are stored as their byte.
template<class T, uint8_t (T::*get)() const>
int GetByte(MonoObject* self)
{
    return (Self<T>(self)->*get)();
}
template<class T, void (T::*set)(uint8_t)>
void SetByte(MonoObject* self, int value)
{
    (Self<T>(self)->*set)(uint8_t(value));
}
int GetMask(MonoObject* self) { return int(Self<Effector2D>(self)->GetColliderMask()); }
void SetMask(MonoObject* self, int mask) { Self<Effector2D>(self)->SetColliderMask(uint32_t(mask)); }
bool RequiresCollider(MonoObject* self) { return Self<Effector2D>(self)->GetRequiresCollider(); }
bool DesignedForTrigger(MonoObject* self) { return Self<Effector2D>(self)->GetDesignedForTrigger(); }
bool DesignedForNonTrigger(MonoObject* self) { return Self<Effector2D>(self)->GetDesignedForNonTrigger(); }

struct InternalCallRow
{
    const char* name;
    const void* function;
};
#define VELKA_EFFECTOR_PROPERTY(Class, managed, Type, Name)                                                         \
    {"VelkaEngine." #Class "::get_" managed, reinterpret_cast<const void*>(&Get<Class, Type, &Class::Get##Name>)},  \
    {                                                                                                               \
        "VelkaEngine." #Class "::set_" managed, reinterpret_cast<const void*>(&Set<Class, Type, &Class::Set##Name>) \
    }
#define VELKA_EFFECTOR_BYTE(Class, managed, Name)                                                                 \
    {"VelkaEngine." #Class "::get_" managed, reinterpret_cast<const void*>(&GetByte<Class, &Class::Get##Name>)},  \
    {                                                                                                             \
        "VelkaEngine." #Class "::set_" managed, reinterpret_cast<const void*>(&SetByte<Class, &Class::Set##Name>) \
    }
const InternalCallRow kEffectorCalls[] = {
    VELKA_EFFECTOR_PROPERTY(Effector2D, "useColliderMask", bool, UseColliderMask),
    {"VelkaEngine.Effector2D::get_colliderMask", reinterpret_cast<const void*>(&GetMask)},
    {"VelkaEngine.Effector2D::set_colliderMask", reinterpret_cast<const void*>(&SetMask)},
    {"VelkaEngine.Effector2D::get_requiresCollider", reinterpret_cast<const void*>(&RequiresCollider)},
    {"VelkaEngine.Effector2D::get_designedForTrigger", reinterpret_cast<const void*>(&DesignedForTrigger)},
    {"VelkaEngine.Effector2D::get_designedForNonTrigger", reinterpret_cast<const void*>(&DesignedForNonTrigger)},
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "forceAngle", float, ForceAngle),
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "useGlobalAngle", bool, UseGlobalAngle),
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "forceMagnitude", float, ForceMagnitude),
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "forceVariation", float, ForceVariation),
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "drag", float, Drag),
    VELKA_EFFECTOR_PROPERTY(AreaEffector2D, "angularDrag", float, AngularDrag),
    VELKA_EFFECTOR_BYTE(AreaEffector2D, "forceTarget", ForceTarget),
    VELKA_EFFECTOR_PROPERTY(PointEffector2D, "forceMagnitude", float, ForceMagnitude),
    VELKA_EFFECTOR_PROPERTY(PointEffector2D, "forceVariation", float, ForceVariation),
    VELKA_EFFECTOR_PROPERTY(PointEffector2D, "distanceScale", float, DistanceScale),
    VELKA_EFFECTOR_PROPERTY(PointEffector2D, "drag", float, Drag),
    VELKA_EFFECTOR_PROPERTY(PointEffector2D, "angularDrag", float, AngularDrag),
    VELKA_EFFECTOR_BYTE(PointEffector2D, "forceSource", ForceSource),
    VELKA_EFFECTOR_BYTE(PointEffector2D, "forceTarget", ForceTarget),
    VELKA_EFFECTOR_BYTE(PointEffector2D, "forceMode", ForceMode),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "useOneWay", bool, UseOneWay),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "useOneWayGrouping", bool, UseOneWayGrouping),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "useSideFriction", bool, UseSideFriction),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "useSideBounce", bool, UseSideBounce),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "surfaceArc", float, SurfaceArc),
    VELKA_EFFECTOR_PROPERTY(PlatformEffector2D, "sideArc", float, SideArc),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "speed", float, Speed),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "speedVariation", float, SpeedVariation),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "forceScale", float, ForceScale),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "useContactForce", bool, UseContactForce),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "useFriction", bool, UseFriction),
    VELKA_EFFECTOR_PROPERTY(SurfaceEffector2D, "useBounce", bool, UseBounce),
};
#undef VELKA_EFFECTOR_PROPERTY
#undef VELKA_EFFECTOR_BYTE
} // namespace effectorbindings

void RegisterEffector2DInternalCalls()
{
    for (const effectorbindings::InternalCallRow& row : effectorbindings::kEffectorCalls)
        RegisterInternalCall(row.name, row.function);
}
