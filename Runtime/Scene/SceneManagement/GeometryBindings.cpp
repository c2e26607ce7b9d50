/*
 * Lets managed code extract frustum planes, test bounds against them and edit occlusion areas and
 * portals. The plane calls work directly on the managed array's memory through PlaneAt, so native
 * and managed planes must have the same layout. The component calls resolve the wrapper first,
 * which raises for a null or destroyed component before any field is touched.
 */
#include "Runtime/Scene/SceneManagement/GeometryBindings.h"

#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace geometrybindings
{
// PlaneAt steps through managed memory in units of this size: plane 2 starts 32 bytes in. With
// another size, reads and writes would land between elements.
static_assert(sizeof(Plane) == 16, "a managed Plane is a normal and a distance");

Plane* PlaneAt(MonoArray* planes, int index)
{
    return reinterpret_cast<Plane*>(scripting_array_element_ptr(planes, index, int(sizeof(Plane))));
}

// Six planes are written: a shorter array would be written past its end.
void GeometryUtility_ExtractPlanes(MonoArray* planes, const Matrix4x4f* worldToProjection)
{
    if (scripting_array_length_safe(planes) < 6)
        Scripting::RaiseArgumentException("The planes array must hold at least 6 planes.");
    // Extracted into a local array first, then copied element by element through the managed
    // array's own addressing.
    Plane extracted[6];
    ExtractProjectionPlanes(*worldToProjection, extracted);
    for (int i = 0; i < 6; ++i)
        *PlaneAt(planes, i) = extracted[i];
}
bool GeometryUtility_TestPlanesAABB(MonoArray* planes, const AABB* bounds)
{
    // The plain length call below needs an array, so null has to raise here.
    Scripting::RaiseIfNull(planes);
    const int count = scripting_array_length(planes);
    // An empty array has no element 0 to take the address of, so the test gets null with a count
    // of 0.
    return TestPlanesAABB(count > 0 ? PlaneAt(planes, 0) : nullptr, count, *bounds);
}

// Raises instead of returning null, so the accessors below dereference the result unchecked. In
// the getters a raise also leaves out unwritten.
OcclusionArea* AreaOf(MonoObject* self) { return Scripting::GetNativeOrRaise<OcclusionArea>(self); }
void OcclusionArea_Get_center(MonoObject* self, Vector3f* out) { *out = AreaOf(self)->GetCenter(); }
void OcclusionArea_Set_center(MonoObject* self, const Vector3f* value) { AreaOf(self)->SetCenter(*value); }
void OcclusionArea_Get_size(MonoObject* self, Vector3f* out) { *out = AreaOf(self)->GetSize(); }
void OcclusionArea_Set_size(MonoObject* self, const Vector3f* value) { AreaOf(self)->SetSize(*value); }

// The same contract as AreaOf, for portals.
OcclusionPortal* PortalOf(MonoObject* self) { return Scripting::GetNativeOrRaise<OcclusionPortal>(self); }
bool OcclusionPortal_Get_open(MonoObject* self) { return PortalOf(self)->GetOpen(); }
void OcclusionPortal_Set_open(MonoObject* self, bool open) { PortalOf(self)->SetOpen(open); }
} // namespace geometrybindings

// Vectors cross as pointers under INTERNAL_ names, while the portal's bool is passed by value
// under its plain property name.
#define VELKA_GEOMETRY_GRAPHICS_BINDINGS_LIST(X)                                                                            \
    X("VelkaEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes", geometrybindings::GeometryUtility_ExtractPlanes) \
    X("VelkaEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB", geometrybindings::GeometryUtility_TestPlanesAABB)        \
    X("VelkaEngine.OcclusionArea::INTERNAL_get_center", geometrybindings::OcclusionArea_Get_center)                         \
    X("VelkaEngine.OcclusionArea::INTERNAL_set_center", geometrybindings::OcclusionArea_Set_center)                         \
    X("VelkaEngine.OcclusionArea::INTERNAL_get_size", geometrybindings::OcclusionArea_Get_size)                             \
    X("VelkaEngine.OcclusionArea::INTERNAL_set_size", geometrybindings::OcclusionArea_Set_size)                             \
    X("VelkaEngine.OcclusionPortal::get_open", geometrybindings::OcclusionPortal_Get_open)                                  \
    X("VelkaEngine.OcclusionPortal::set_open", geometrybindings::OcclusionPortal_Set_open)
VELKA_INTERNAL_CALL_TABLE(kGeometryGraphicsBindings, VELKA_GEOMETRY_GRAPHICS_BINDINGS_LIST)
#undef VELKA_GEOMETRY_GRAPHICS_BINDINGS_LIST
