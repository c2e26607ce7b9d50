/*
 * Implements the native side of the managed navigation classes: the Mono runtime runs these
 * functions in place of method bodies, found by the names in the tables at the end. A call
 * resolves its managed object to a native component or path, raising a managed exception for a
 * null one, then forwards to it or to the world, areas or crowd, which are fetched afresh each
 * time. Where such a global object is absent, the answer is a neutral value. Results go back
 * through pointers, copied arrays or wrapper objects. A table takes effect once its register
 * function has run.
 */
#include "Runtime/Navigation/Module/NavigationBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the batched build joins this file with the others.
namespace navigationbindings
{
// The handle is a pointer to a member of CommonScriptingClasses, so one function serves any cached
// class. A missing cache or an empty entry falls back to a lookup by name in the engine image.
// Without an image the result is null, which the caller has to check.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

// The managed NavMeshHit is copied as the native record, so their sizes must
// agree; checked once per loaded class.
bool HitLayoutMatches()
{
    // Both statics keep the last verdict between calls. They start as null and false, so until the
    // managed class has been found once, the answer is that the layouts do not match.
    static MonoClass* checked = nullptr;
    static bool matches = false;
    MonoImage* engine = GetScriptingEngineImage();
    MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", "NavMeshHit") : nullptr;
    // A class pointer other than the remembered one is measured afresh. When the class cannot be
    // found, the last verdict stands.
    if (klass == nullptr || klass == checked)
        return matches;
    // Remembered before the comparison, so a mismatch is logged once for the class and not at each
    // query.
    checked = klass;
    uint32_t alignment = 0;
    // This is the size of the bare value, without the object header a boxed copy would have, and
    // so the number to hold against sizeof.
    const int size = monoapi::mono_class_value_size(klass, &alignment);
    matches = size == int(sizeof(NavMeshQueryHit));
    if (!matches)
        ErrorString(("VelkaEngine.NavMeshHit is " + std::to_string(size) + " bytes, not the " + std::to_string(sizeof(NavMeshQueryHit)) +
                     " the navigation queries write; no hits are reported")
                        .c_str());
    return matches;
}

// The queries' filter: every cost 1, the caller's areas.
QueryFilter MaskFilter(int areaMask)
{
    // The conversion keeps the bits: -1 from managed code becomes a mask with all 32 area bits
    // set.
    QueryFilter filter;
    filter.includeMask = uint32_t(areaMask);
    return filter;
}

// A query without a world, or whose record cannot be written, answers the
// empty record.
template<class Query>
bool WorldQuery(NavMeshQueryHit* hit, Query query)
{
    // The record is written through this pointer below, so the code counts on the raise not
    // returning. The check comes before the layout test, so a null hit raises even when no record
    // could be written.
    if (hit == nullptr)
        Scripting::RaiseNullException("hit");
    // A managed record of another size is left as it is.
    if (!HitLayoutMatches())
        return false;
    const NavMeshWorld* world = GetNavMeshWorld();
    // The query fills a local record that starts out empty. Whether it fails or never runs for
    // want of a world, the caller's record is still overwritten and keeps nothing from an earlier
    // query.
    NavMeshQueryHit found = NavMeshNoHit();
    // The test for null comes first, so the query can take the world by reference without a check
    // of its own.
    const bool result = world != nullptr && query(*world, found);
    *hit = found;
    return result;
}

// The native path in the managed object's first field.
inline NavMeshPath*& PathField(MonoObject* self)
{
    // The instance fields of a managed object start right after its header, so this works only
    // while the native pointer is the first field declared. A reference is returned so that
    // construction and destruction can assign through it.
    return *reinterpret_cast<NavMeshPath**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

NavMeshPath* PathOrRaise(MonoObject* self)
{
    // Null covers two cases, a null managed object and one whose native path was not made or is
    // already destroyed. Both raise the same exception, so callers can use the result unchecked.
    NavMeshPath* path = self != nullptr ? PathField(self) : nullptr;
    if (path == nullptr)
        Scripting::RaiseNullException("path");
    return path;
}

// VelkaEngine.NavMesh
bool NavMesh_Raycast(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int areaMask)
{
    // WorldQuery runs the lambda before it returns, if at all, so capturing the arguments by
    // reference is enough. The pattern is the same in the two queries that follow.
    return WorldQuery(hit, [&](const NavMeshWorld& world, NavMeshQueryHit& found) {
        return world.Raycast(found, *source, *target, MaskFilter(areaMask));
    });
}
bool NavMesh_FindClosestEdge(const Vector3f* source, NavMeshQueryHit* hit, int areaMask)
{
    return WorldQuery(hit, [&](const NavMeshWorld& world, NavMeshQueryHit& found) {
        return world.FindClosestEdge(found, *source, MaskFilter(areaMask));
    });
}
// The world takes the filter before the distance, the other way round from this parameter list.
bool NavMesh_SamplePosition(const Vector3f* source, NavMeshQueryHit* hit, float maxDistance, int areaMask)
{
    return WorldQuery(hit, [&](const NavMeshWorld& world, NavMeshQueryHit& found) {
        return world.SamplePosition(found, *source, MaskFilter(areaMask), maxDistance);
    });
}
bool NavMesh_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int areaMask, MonoObject* pathObject)
{
    // Resolved before the world is looked up, so that a null path raises even when there is no
    // world.
    NavMeshPath* path = PathOrRaise(pathObject);
    // Without a world the path object is left as it was and the call reports failure.
    const NavMeshWorld* world = GetNavMeshWorld();
    if (world == nullptr)
        return false;
    // Unlike the hit queries, a path search weighs the areas, so the costs held in the area
    // settings are copied over the filter's. Without those settings each cost stays 1.
    QueryFilter filter = MaskFilter(areaMask);
    if (const NavMeshAreas* areas = GetNavMeshAreasPtr())
        for (int i = 0; i < kNavMeshAreaCount; ++i)
            filter.areaCost[i] = areas->GetAreaCost(unsigned(i));
    // The result is turned into a yes or no: anything above 0 counts as a path found, 0 or below
    // as none.
    return world->CalculatePolygonPath(*path, *source, *target, filter) > 0;
}
// The cost is kept in two places, the area settings and the running world, and both have to be
// told, or the world would go on with the old one. Without the settings neither is changed.
void NavMesh_SetAreaCost(int area, float cost)
{
    NavMeshAreas* areas = GetNavMeshAreasPtr();
    if (areas == nullptr)
        return;
    areas->SetAreaCost(unsigned(area), cost);
    // The world takes a signed index, so the range is checked here. As unsigned, -1 becomes
    // 4294967295, so the one comparison turns away negative areas as well as those past the end.
    NavMeshWorld* world = GetNavMeshWorld();
    if (world != nullptr && unsigned(area) < unsigned(kNavMeshAreaCount))
        world->SetAreaCost(area, cost);
}
// Answers 0 when there are no area settings. The index goes on as unsigned, so a negative one
// arrives as a very large number.
float NavMesh_GetAreaCost(int area)
{
    const NavMeshAreas* areas = GetNavMeshAreasPtr();
    return areas != nullptr ? areas->GetAreaCost(unsigned(area)) : 0.0f;
}
int NavMesh_GetAreaFromName(ICallString name)
{
    // The exception carries the name of the managed parameter, not that of the C++ one.
    if (name.IsNull())
        Scripting::RaiseNullException("areaName");
    const NavMeshAreas* areas = GetNavMeshAreasPtr();
    // The answer is -1 without area settings, because 0 is itself an area index.
    return areas != nullptr ? areas->GetAreaFromName(name.AsUTF8()) : -1;
}

// Makes a managed array as a raw copy of a native vector. sizeof(T) serves as both the element
// size asked for and the amount copied, so T has to match the managed element byte for byte. The
// elements must hold no managed references, since memcpy does not tell the garbage collector about
// them.
template<class T>
MonoArray* NewArray(MonoClass* CommonScriptingClasses::*handle, const char* nameSpace, const char* name, const std::vector<T>& values)
{
    // The cached class is preferred. Failing that, the name is looked up in corlib for the System
    // namespace and in the engine image for any other.
    MonoClass* klass = nullptr;
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        klass = common->*handle;
    else if (MonoImage* image = std::string(nameSpace) == "System" ? scripting_get_corlib() : GetScriptingEngineImage())
        klass = scripting_class_from_name(image, nameSpace, name);
    // Stops here and names the class, so that a null class does not reach the array allocation.
    if (klass == nullptr)
        Scripting::RaiseNullException("%s", name);
    MonoArray* array = scripting_array_new(klass, int(sizeof(T)), int(values.size()));
    // An empty vector still yields an array, of length 0, but there is no element 0 whose address
    // could be taken.
    if (!values.empty())
        memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), values.data(), values.size() * sizeof(T));
    return array;
}
// Serves path corners as well as triangulations: NavMeshPath_CalculateCornersInternal wraps its
// points in a triangulation to get here.
MonoArray* VertexArray(const NavMeshTriangulation& t)
{
    return NewArray(&CommonScriptingClasses::Vector3, "VelkaEngine", "Vector3", t.vertices);
}
// Indices and areas both go through here, so both have to stay vectors of 32-bit integers.
MonoArray* IntArray(const std::vector<int32_t>& values) { return NewArray(&CommonScriptingClasses::Int32, "System", "Int32", values); }

// Without a world the triangulation is empty, and the callers go on to make arrays of length 0
// instead of null ones, which scripts can loop over without a check.
NavMeshTriangulation TriangulateWorld()
{
    NavMeshTriangulation triangulation;
    if (const NavMeshWorld* world = GetNavMeshWorld())
        world->Triangulate(triangulation);
    return triangulation;
}

// Stores a managed reference into a field found by name. The offset counts from the start of the
// object, so no header size is added here as it is in PathField. The store goes through the
// collector's own call, as a plain pointer write could leave it unaware of the new reference.
void SetReferenceField(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    // Renaming one of the managed fields shows up here, as an exception that names the field not
    // found.
    if (field == nullptr)
        Scripting::RaiseNullException("NavMeshTriangulation.%s", name);
    scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}

// The class is found and checked before the world is triangulated, so a missing class costs no
// further work. The same class pointer then serves for creating the object and for finding its
// fields.
MonoObject* NavMesh_TriangulateInternal()
{
    MonoClass* klass = EngineClass(&CommonScriptingClasses::NavMeshTriangulation, "NavMeshTriangulation");
    if (klass == nullptr)
        Scripting::RaiseNullException("NavMeshTriangulation");
    const NavMeshTriangulation triangulation = TriangulateWorld();
    MonoObject* result = scripting_object_new(klass);
    // Each array is stored before the next one is allocated, so an array already made is reachable
    // from the result if that allocation starts a collection.
    SetReferenceField(result, klass, "vertices", reinterpret_cast<MonoObject*>(VertexArray(triangulation)));
    SetReferenceField(result, klass, "indices", reinterpret_cast<MonoObject*>(IntArray(triangulation.indices)));
    SetReferenceField(result, klass, "areas", reinterpret_cast<MonoObject*>(IntArray(triangulation.areas)));
    return result;
}
// Hands back vertices and indices through two managed variables, without the areas. Either pointer
// may be null, and then its array is not even made.
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    const NavMeshTriangulation triangulation = TriangulateWorld();
    // The pointer is the address of a managed reference, so the store goes through the collector
    // here too.
    if (vertices != nullptr)
        scripting_gc_store_object(vertices, reinterpret_cast<MonoObject*>(VertexArray(triangulation)));
    if (indices != nullptr)
        scripting_gc_store_object(indices, reinterpret_cast<MonoObject*>(IntArray(triangulation.indices)));
}
// The value lives in the world alone. Set without a world, it is dropped and not kept for one
// created later.
void NavMesh_SetAvoidancePredictionTime(float seconds)
{
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->SetAvoidancePredictionTime(seconds);
}
// A 0 can mean that there is no world as well as a time of 0 set before.
float NavMesh_GetAvoidancePredictionTime()
{
    const NavMeshWorld* world = GetNavMeshWorld();
    return world != nullptr ? world->GetAvoidancePredictionTime() : 0.0f;
}
// As with the prediction time, the count is lost when there is no world, and the getter below then
// answers 0.
void NavMesh_SetPathfindingIterationsPerFrame(int count)
{
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->SetPathfindingIterationsPerFrame(count);
}
int NavMesh_GetPathfindingIterationsPerFrame()
{
    const NavMeshWorld* world = GetNavMeshWorld();
    return world != nullptr ? world->GetPathfindingIterationsPerFrame() : 0;
}

// VelkaEngine.NavMeshPath
void NavMeshPath_Construct(MonoObject* self)
{
    // A null object must stop here, because PathField would compute an address from it and the
    // next lines would write there.
    if (self == nullptr)
        Scripting::RaiseNullException("path");
    // A constructor run twice keeps one native path.
    if (PathField(self) == nullptr)
        PathField(self) = VELKA_NEW(NavMeshPath, kMemAI)();
}
// Also from the finalizer thread: the path owns only its polygons.
void NavMeshPath_Destroy(MonoObject* self)
{
    // Returns quietly where the constructor raises: on the finalizer thread there is no script
    // waiting to catch an exception.
    if (self == nullptr)
        return;
    NavMeshPath* path = PathField(self);
    // Cleared before the path is deleted, so a second call finds null and does nothing, and a
    // later use of the object raises in PathOrRaise instead of reaching freed memory.
    PathField(self) = nullptr;
    if (path != nullptr)
        VELKA_DELETE(path, kMemAI);
}

// Corners into a buffer of room for every polygon plus the two ends: on the
// stack when small.
template<class Use>
void WithCorners(const NavMeshPath& path, Use use)
{
    // Calls use once with a pointer and a count, also when the count is 0. The buffer belongs to
    // this function and is gone once it returns, so use has to copy what it wants to keep.
    const NavMeshWorld* world = GetNavMeshWorld();
    const int room = int(path.polygons.size()) + 2;
    constexpr int kStackBytes = 2000;
    Vector3f onStack[kStackBytes / sizeof(Vector3f)];
    Vector3f* corners = onStack;
    // With a Vector3f of 12 bytes the stack array holds 166 corners. A path of 164 polygons needs
    // room for 166, or 1992 bytes, and stays on the stack; 165 polygons need 2004 bytes and go to
    // the heap. What passes this test therefore fits the array.
    const bool heap = size_t(room) * sizeof(Vector3f) >= size_t(kStackBytes);
    if (heap)
        corners = static_cast<Vector3f*>(VELKA_MALLOC(kMemTempAlloc, size_t(room) * sizeof(Vector3f)));
    // Without a world no corners can be worked out, and use is told of 0.
    const int count = world != nullptr ? world->CalculatePathCorners(corners, room, path) : 0;
    // The buffer is freed after this call, so use must return normally. The two callers raise
    // their own exceptions before they come here.
    use(corners, count);
    if (heap)
        VELKA_FREE(kMemTempAlloc, corners);
}

// Fills an array the script already owns and returns how many corners were written, so repeated
// calls need no new managed memory.
int NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    const NavMeshPath* path = PathOrRaise(self);
    if (results == nullptr)
        Scripting::RaiseNullException("results");
    const int capacity = scripting_array_length_safe(results);
    int written = 0;
    WithCorners(*path, [&](const Vector3f* corners, int count) {
        // The smaller of the two counts: 5 corners into an array of 3 write 3, and the other two
        // are dropped. When there are more elements than corners, those past the returned count
        // keep what they held.
        written = count < capacity ? count : capacity;
        if (written > 0)
            memcpy(scripting_array_element_ptr(results, 0, int(sizeof(Vector3f))), corners, size_t(written) * sizeof(Vector3f));
    });
    return written;
}
MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self)
{
    const NavMeshPath* path = PathOrRaise(self);
    // The corners leave the temporary buffer in a vector, so the managed array is made only after
    // WithCorners has released that buffer.
    std::vector<Vector3f> found;
    WithCorners(*path, [&](const Vector3f* corners, int count) { found.assign(corners, corners + count); });
    NavMeshTriangulation holder;
    // VertexArray takes a whole triangulation, so one with nothing but vertices is filled in for
    // it. Moving the vector saves a further copy.
    holder.vertices = std::move(found);
    return VertexArray(holder);
}
// The corners are worked out from the polygons at each request and stored nowhere, so emptying the
// polygon list is what clears them. The status is not touched.
void NavMeshPath_ClearCornersInternal(MonoObject* self) { PathOrRaise(self)->polygons.clear(); }
int NavMeshPath_GetStatus(MonoObject* self) { return PathOrRaise(self)->status; }

// VelkaEngine.NavMeshObstacle: the component applies its own limits and
// marks what the obstacle step passes on to the crowd and the carving.
NavMeshObstacle* Obstacle(MonoObject* self) { return Scripting::GetNativeOrRaise<NavMeshObstacle>(self); }

// Extents are half sizes, hence the doubling: an extent of 1 in y is a height of 2.
float Obstacle_GetHeight(MonoObject* self) { return Obstacle(self)->GetExtents().y * 2.0f; }
void Obstacle_SetHeight(MonoObject* self, float value) { Obstacle(self)->SetHeight(value); }
// The radius is the x extent as it stands, being half a width already; z plays no part.
float Obstacle_GetRadius(MonoObject* self) { return Obstacle(self)->GetExtents().x; }
void Obstacle_SetRadius(MonoObject* self, float value) { Obstacle(self)->SetRadius(value); }
// Vectors go in and out through pointers to the caller's variables, here and in the functions
// below, where scalars are passed by value.
void Obstacle_GetVelocity(MonoObject* self, Vector3f* value) { *value = Obstacle(self)->GetVelocity(); }
void Obstacle_SetVelocity(MonoObject* self, const Vector3f* value) { Obstacle(self)->SetVelocity(*value); }
bool Obstacle_GetCarving(MonoObject* self) { return Obstacle(self)->GetCarving(); }
void Obstacle_SetCarving(MonoObject* self, bool value) { Obstacle(self)->SetCarving(value); }
bool Obstacle_GetCarveOnlyStationary(MonoObject* self) { return Obstacle(self)->GetCarveOnlyStationary(); }
void Obstacle_SetCarveOnlyStationary(MonoObject* self, bool value) { Obstacle(self)->SetCarveOnlyStationary(value); }
float Obstacle_GetMoveThreshold(MonoObject* self) { return Obstacle(self)->GetMoveThreshold(); }
void Obstacle_SetMoveThreshold(MonoObject* self, float value) { Obstacle(self)->SetMoveThreshold(value); }
float Obstacle_GetTimeToStationary(MonoObject* self) { return Obstacle(self)->GetTimeToStationary(); }
void Obstacle_SetTimeToStationary(MonoObject* self, float value) { Obstacle(self)->SetTimeToStationary(value); }
int Obstacle_GetShape(MonoObject* self) { return Obstacle(self)->GetShape(); }
void Obstacle_SetShape(MonoObject* self, int value) { Obstacle(self)->SetShape(value); }
void Obstacle_GetCenter(MonoObject* self, Vector3f* value) { *value = Obstacle(self)->GetCenter(); }
void Obstacle_SetCenter(MonoObject* self, const Vector3f* value) { Obstacle(self)->SetCenter(*value); }
// Doubled on each axis: extents of 0.5, 1, 0.5 read as a size of 1, 2, 1.
void Obstacle_GetSize(MonoObject* self, Vector3f* value) { *value = Obstacle(self)->GetExtents() * 2.0f; }
void Obstacle_SetSize(MonoObject* self, const Vector3f* value) { Obstacle(self)->SetExtents(*value); }
void Obstacle_FitExtents(MonoObject* self) { Obstacle(self)->FitExtents(); }

// VelkaEngine.OffMeshLinkData, VelkaEngine.OffMeshLink
MonoObject* LinkData_GetOffMeshLink(int instanceID)
{
    // An ID of 0 names no object, so there is nothing to look up.
    if (instanceID == 0)
        return nullptr;
    // Only a live link: an ID that now names another object gives null.
    Object* object = Object::IDToPointer(instanceID);
    // The cast tests the type only; the wrapper is made for the plain object. A null pointer casts
    // to null, so an ID without an object behind it ends in null too.
    return dynamic_cast<OffMeshLink*>(object) != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Raises for an object without a native link, which is why the functions below dereference the
// result unchecked.
OffMeshLink* Link(MonoObject* self) { return Scripting::GetNativeOrRaise<OffMeshLink>(self); }

bool Link_GetActivated(MonoObject* self) { return Link(self)->GetActivated(); }
void Link_SetActivated(MonoObject* self, bool value) { Link(self)->SetActivated(value); }
bool Link_GetOccupied(MonoObject* self)
{
    // Resolved first, so that a link that is gone raises even when there is no world.
    const OffMeshLink* link = Link(self);
    const NavMeshWorld* world = GetNavMeshWorld();
    // A reference of 0 means the link has no connection in the world at the moment. It then counts
    // as free, and the world is not asked about it.
    return world != nullptr && link->GetConnectionRef() != 0 && world->IsOffMeshLinkOccupied(link->GetConnectionRef());
}
float Link_GetCostOverride(MonoObject* self) { return Link(self)->GetCostOverride(); }
void Link_SetCostOverride(MonoObject* self, float value) { Link(self)->SetCostOverride(value); }
bool Link_GetBiDirectional(MonoObject* self) { return Link(self)->GetBiDirectional(); }
void Link_SetBiDirectional(MonoObject* self, bool value)
{
    OffMeshLink* link = Link(self);
    // Setting the value it already has must not tear down and rebuild the connection.
    if (link->GetBiDirectional() == value)
        return;
    // The direction is stored before reconnecting, so that the new connection is made with it.
    link->SetBiDirectional(value);
    link->Reconnect();
}
// Reconnects at once, whether or not the link follows its end points by itself.
void Link_UpdatePositions(MonoObject* self) { Link(self)->Reconnect(); }
int Link_GetArea(MonoObject* self) { return int(Link(self)->GetArea()); }
// A negative area turns into a very large unsigned number, and checking the range is left to the
// component.
void Link_SetArea(MonoObject* self, int value) { Link(self)->SetArea(unsigned(value)); }
bool Link_GetAutoUpdatePositions(MonoObject* self) { return Link(self)->GetAutoUpdatePositions(); }
void Link_SetAutoUpdatePositions(MonoObject* self, bool value) { Link(self)->SetAutoUpdatePositions(value); }

MonoObject* TransformWrapper(PPtr<Transform> transform)
{
    // With no transform set, the script gets null and not a wrapper for ID 0.
    return transform.GetInstanceID() != 0 ? Scripting::ScriptingWrapperForInstanceID(transform.GetInstanceID()) : nullptr;
}
// The same transform changes nothing; another is re-connected at the next
// link update when the link follows its end points.
template<PPtr<Transform> (OffMeshLink::*Get)() const, void (OffMeshLink::*Set)(PPtr<Transform>)>
void SetEndTransform(MonoObject* self, MonoObject* transform)
{
    OffMeshLink* link = Link(self);
    // A null transform becomes ID 0, so clearing an end point takes the same way as setting one,
    // comparison included.
    const int instanceID = transform != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(transform) : 0;
    // Comparing IDs is enough to see a change, and neither transform has to be resolved for it.
    if ((link->*Get)().GetInstanceID() == instanceID)
        return;
    (link->*Set)(PPtr<Transform>(instanceID));
    // Marked after the new transform is stored. A link that does not follow its end points keeps
    // its present connection until something reconnects it, such as Link_UpdatePositions.
    if (link->GetAutoUpdatePositions())
        link->MarkNeedsUpdate();
}
MonoObject* Link_GetStartTransform(MonoObject* self) { return TransformWrapper(Link(self)->GetStartTransform()); }
void Link_SetStartTransform(MonoObject* self, MonoObject* transform)
{
    // Getter and setter are separate template arguments and must name the same end. Mixed, the new
    // transform would be compared with the wrong one.
    SetEndTransform<&OffMeshLink::GetStartTransform, &OffMeshLink::SetStartTransform>(self, transform);
}
MonoObject* Link_GetEndTransform(MonoObject* self) { return TransformWrapper(Link(self)->GetEndTransform()); }
void Link_SetEndTransform(MonoObject* self, MonoObject* transform)
{
    SetEndTransform<&OffMeshLink::GetEndTransform, &OffMeshLink::SetEndTransform>(self, transform);
}
// VelkaEngine.NavMeshAgent: the component logs its own message and answers
// a neutral value when the agent is not on a mesh.
NavMeshAgent* Agent(MonoObject* self) { return Scripting::GetNativeOrRaise<NavMeshAgent>(self); }
// The agent's crowd slot, none when it is not on a mesh.
const CrowdAgent* CrowdAgentOf(const NavMeshAgent& agent)
{
    // World, crowd and membership can each be missing, and each case ends in null. The slot
    // belongs to the crowd; the functions below read it within the same call and do not hold on to
    // it.
    const NavMeshWorld* world = GetNavMeshWorld();
    const Crowd* crowd = world != nullptr ? world->GetCrowd() : nullptr;
    // The handle is used only after InCrowd has said that the agent has a slot.
    return crowd != nullptr && agent.InCrowd() ? crowd->GetAgent(agent.GetCrowdHandle()) : nullptr;
}

// The plain properties from here on hand values over unchanged. Checks and limits are the
// component's business, so that native callers get the same ones as scripts.
float Agent_GetStoppingDistance(MonoObject* self) { return Agent(self)->GetStoppingDistance(); }
void Agent_SetStoppingDistance(MonoObject* self, float value) { Agent(self)->SetStoppingDistance(value); }
float Agent_GetBaseOffset(MonoObject* self) { return Agent(self)->GetBaseOffset(); }
void Agent_SetBaseOffset(MonoObject* self, float value) { Agent(self)->SetBaseOffset(value); }
float Agent_GetSpeed(MonoObject* self) { return Agent(self)->GetSpeed(); }
void Agent_SetSpeed(MonoObject* self, float value) { Agent(self)->SetSpeed(value); }
float Agent_GetAngularSpeed(MonoObject* self) { return Agent(self)->GetAngularSpeed(); }
void Agent_SetAngularSpeed(MonoObject* self, float value) { Agent(self)->SetAngularSpeed(value); }
float Agent_GetAcceleration(MonoObject* self) { return Agent(self)->GetAcceleration(); }
void Agent_SetAcceleration(MonoObject* self, float value) { Agent(self)->SetAcceleration(value); }
float Agent_GetRadius(MonoObject* self) { return Agent(self)->GetRadius(); }
void Agent_SetRadius(MonoObject* self, float value) { Agent(self)->SetRadius(value); }
float Agent_GetHeight(MonoObject* self) { return Agent(self)->GetHeight(); }
void Agent_SetHeight(MonoObject* self, float value) { Agent(self)->SetHeight(value); }
bool Agent_GetAutoTraverseOffMeshLink(MonoObject* self) { return Agent(self)->GetAutoTraverseOffMeshLink(); }
void Agent_SetAutoTraverseOffMeshLink(MonoObject* self, bool value) { Agent(self)->SetAutoTraverseOffMeshLink(value); }
bool Agent_GetAutoBraking(MonoObject* self) { return Agent(self)->GetAutoBraking(); }
void Agent_SetAutoBraking(MonoObject* self, bool value) { Agent(self)->SetAutoBraking(value); }
bool Agent_GetAutoRepath(MonoObject* self) { return Agent(self)->GetAutoRepath(); }
void Agent_SetAutoRepath(MonoObject* self, bool value) { Agent(self)->SetAutoRepath(value); }
bool Agent_GetUpdatePosition(MonoObject* self) { return Agent(self)->GetUpdatePosition(); }
void Agent_SetUpdatePosition(MonoObject* self, bool value) { Agent(self)->SetUpdatePosition(value); }
bool Agent_GetUpdateRotation(MonoObject* self) { return Agent(self)->GetUpdateRotation(); }
void Agent_SetUpdateRotation(MonoObject* self, bool value) { Agent(self)->SetUpdateRotation(value); }
// The avoidance type crosses as a plain int in both directions, and it is not checked here against
// the known types.
int Agent_GetObstacleAvoidanceType(MonoObject* self) { return Agent(self)->GetObstacleAvoidanceType(); }
void Agent_SetObstacleAvoidanceType(MonoObject* self, int value) { Agent(self)->SetObstacleAvoidanceType(value); }
int Agent_GetAvoidancePriority(MonoObject* self) { return Agent(self)->GetAvoidancePriority(); }
void Agent_SetAvoidancePriority(MonoObject* self, int value) { Agent(self)->SetAvoidancePriority(value); }
// The two casts keep the bits, so a mask of -1 set by a script becomes 32 set bits and can read
// back as -1.
int Agent_GetAreaMask(MonoObject* self) { return int(Agent(self)->GetWalkableMask()); }
void Agent_SetAreaMask(MonoObject* self, int value) { Agent(self)->SetWalkableMask(uint32_t(value)); }
void Agent_Get_destination(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetDestination(); }
// The same component call as Agent_SetDestination, but a property setter has no way to return
// whether it succeeded, so the result is dropped.
void Agent_Set_destination(MonoObject* self, const Vector3f* value) { Agent(self)->SetDestination(*value); }
void Agent_Get_velocity(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetVelocity(); }
void Agent_Set_velocity(MonoObject* self, const Vector3f* value) { Agent(self)->SetVelocity(*value); }
void Agent_Get_nextPosition(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetNextPosition(); }
void Agent_Set_nextPosition(MonoObject* self, const Vector3f* value) { Agent(self)->SetNextPosition(*value); }
// This and the next two values come out of the steering and have no setter.
void Agent_Get_steeringTarget(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetSteeringTarget(); }
void Agent_Get_desiredVelocity(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetDesiredVelocity(); }
void Agent_Get_pathEndPosition(MonoObject* self, Vector3f* value) { *value = Agent(self)->GetPathEndPosition(); }
bool Agent_SetDestination(MonoObject* self, const Vector3f* target) { return Agent(self)->SetDestination(*target); }
float Agent_GetRemainingDistance(MonoObject* self) { return Agent(self)->GetRemainingDistance(); }
// Read from the crowd slot, so an agent that is not on a mesh answers false.
bool Agent_IsOnOffMeshLink(MonoObject* self)
{
    const CrowdAgent* agent = CrowdAgentOf(*Agent(self));
    return agent != nullptr && agent->state == kCrowdAgentOffMesh;
}
// Being on the mesh means having a slot in the crowd; the agent's position is not tested.
bool Agent_IsOnNavMesh(MonoObject* self) { return CrowdAgentOf(*Agent(self)) != nullptr; }
bool Agent_HasPath(MonoObject* self) { return Agent(self)->HasPath(); }
// Pending covers two states, a path still being requested and one being waited for. Once the
// target leaves both, the answer is false whether or not a path was found.
bool Agent_PathPending(MonoObject* self)
{
    const CrowdAgent* agent = CrowdAgentOf(*Agent(self));
    return agent != nullptr && (agent->targetState == kCrowdTargetRequesting || agent->targetState == kCrowdTargetWaitingForPath);
}
// Without a slot there is no corridor that could be stale, so the answer is false.
bool Agent_IsPathStale(MonoObject* self)
{
    const CrowdAgent* agent = CrowdAgentOf(*Agent(self));
    return agent != nullptr && agent->corridor.IsStale();
}
// Derives the status from the corridor the agent is following, not from a stored path object.
int Agent_PathStatus(MonoObject* self)
{
    const CrowdAgent* agent = CrowdAgentOf(*Agent(self));
    // Validity is settled first, so that the question of partial or complete is put only to a
    // valid corridor. No slot counts as invalid too.
    if (agent == nullptr || !agent->corridor.IsValid())
        return NavMeshPath::kInvalid;
    return agent->corridor.IsPartial() ? NavMeshPath::kPartial : NavMeshPath::kComplete;
}
void Agent_ActivateCurrentOffMeshLink(MonoObject* self, bool activated) { Agent(self)->ActivateCurrentOffMeshLink(activated); }
// The record is zeroed first and what the component returns is not looked at, so when it writes
// nothing the script receives zeros. The next function does the same for the link ahead.
OffMeshLinkData Agent_CurrentLinkData(MonoObject* self)
{
    OffMeshLinkData data = {};
    Agent(self)->GetCurrentOffMeshLinkData(data);
    return data;
}
OffMeshLinkData Agent_NextLinkData(MonoObject* self)
{
    OffMeshLinkData data = {};
    Agent(self)->GetNextOffMeshLinkData(data);
    return data;
}
void Agent_CompleteOffMeshLink(MonoObject* self) { Agent(self)->CompleteOffMeshLink(); }
bool Agent_Warp(MonoObject* self, const Vector3f* position) { return Agent(self)->Warp(*position); }
void Agent_Move(MonoObject* self, const Vector3f* offset) { Agent(self)->Move(*offset); }
void Agent_Stop(MonoObject* self) { Agent(self)->Stop(); }
void Agent_Resume(MonoObject* self) { Agent(self)->Resume(); }
void Agent_ResetPath(MonoObject* self) { Agent(self)->ResetPath(); }
bool Agent_SetPath(MonoObject* self, MonoObject* path)
{
    // The agent is resolved in a statement of its own, so when agent and path are both null the
    // exception is about the agent. In a single expression the order would be less plain.
    NavMeshAgent* agent = Agent(self);
    return agent->SetPath(*PathOrRaise(path));
}
void Agent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    // The agent comes first here too, and the path object has to exist already: it is filled, not
    // created.
    const NavMeshAgent* agent = Agent(self);
    agent->CopyPathTo(*PathOrRaise(path));
}
// An agent query writes the record only when the managed one can take it.
template<class Query>
bool AgentQuery(NavMeshQueryHit* hit, Query query)
{
    // The counterpart of WorldQuery for a query put to an agent. It takes no world, because the
    // component is asked directly.
    if (hit == nullptr)
        Scripting::RaiseNullException("hit");
    if (!HitLayoutMatches())
        return false;
    // A failed query still hands back the empty record, as in WorldQuery.
    NavMeshQueryHit found = NavMeshNoHit();
    const bool result = query(found);
    *hit = found;
    return result;
}
bool Agent_FindClosestEdge(MonoObject* self, NavMeshQueryHit* hit)
{
    // Resolved outside the lambda, so a missing agent raises before the hit record is looked at.
    // The other agent queries do the same.
    NavMeshAgent* agent = Agent(self);
    return AgentQuery(hit, [&](NavMeshQueryHit& found) { return agent->FindClosestEdge(found); });
}
bool Agent_Raycast(MonoObject* self, const Vector3f* target, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = Agent(self);
    return AgentQuery(hit, [&](NavMeshQueryHit& found) { return agent->Raycast(*target, found); });
}
bool Agent_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshAgent* agent = Agent(self);
    // Above 0 counts as success, as in NavMesh_CalculatePathInternal, but no filter is built here:
    // the agent is given just the target and the path.
    return agent->CalculatePolygonPath(*target, *PathOrRaise(path)) > 0;
}
bool Agent_SamplePathPosition(MonoObject* self, int areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    NavMeshAgent* agent = Agent(self);
    // The component takes the bare mask, so no QueryFilter is made for it; the cast keeps the
    // bits.
    return AgentQuery(hit, [&](NavMeshQueryHit& found) { return agent->SamplePathPosition(uint32_t(areaMask), maxDistance, found); });
}
// Goes to this one agent and leaves the shared area settings alone, unlike NavMesh_SetAreaCost.
void Agent_SetAreaCost(MonoObject* self, int area, float cost) { Agent(self)->SetAreaCost(unsigned(area), cost); }
float Agent_GetAreaCost(MonoObject* self, int area) { return Agent(self)->GetAreaCost(unsigned(area)); }
} // namespace navigationbindings

// clang-format off
#define VELKA_NAVMESH_BINDINGS_LIST(X)                                                                                          \
    X("VelkaEngine.NavMesh::INTERNAL_CALL_Raycast", navigationbindings::NavMesh_Raycast)                                        \
    X("VelkaEngine.NavMesh::INTERNAL_CALL_CalculatePathInternal", navigationbindings::NavMesh_CalculatePathInternal)            \
    X("VelkaEngine.NavMesh::INTERNAL_CALL_FindClosestEdge", navigationbindings::NavMesh_FindClosestEdge)                        \
    X("VelkaEngine.NavMesh::INTERNAL_CALL_SamplePosition", navigationbindings::NavMesh_SamplePosition)                          \
    X("VelkaEngine.NavMesh::SetLayerCost", navigationbindings::NavMesh_SetAreaCost)                                             \
    X("VelkaEngine.NavMesh::GetLayerCost", navigationbindings::NavMesh_GetAreaCost)                                             \
    X("VelkaEngine.NavMesh::GetNavMeshLayerFromName", navigationbindings::NavMesh_GetAreaFromName)                              \
    X("VelkaEngine.NavMesh::SetAreaCost", navigationbindings::NavMesh_SetAreaCost)                                              \
    X("VelkaEngine.NavMesh::GetAreaCost", navigationbindings::NavMesh_GetAreaCost)                                              \
    X("VelkaEngine.NavMesh::GetAreaFromName", navigationbindings::NavMesh_GetAreaFromName)                                      \
    X("VelkaEngine.NavMesh::TriangulateInternal", navigationbindings::NavMesh_TriangulateInternal)                              \
    X("VelkaEngine.NavMesh::Triangulate", navigationbindings::NavMesh_Triangulate)                                              \
    X("VelkaEngine.NavMesh::AddOffMeshLinks", SharedInternalCall::DoNothing)                                                    \
    X("VelkaEngine.NavMesh::RestoreNavMesh", SharedInternalCall::DoNothing)                                                     \
    X("VelkaEngine.NavMesh::SetAvoidancePredictionTime", navigationbindings::NavMesh_SetAvoidancePredictionTime)                \
    X("VelkaEngine.NavMesh::GetAvoidancePredictionTime", navigationbindings::NavMesh_GetAvoidancePredictionTime)                \
    X("VelkaEngine.NavMesh::SetPathfindingIterationsPerFrame", navigationbindings::NavMesh_SetPathfindingIterationsPerFrame)    \
    X("VelkaEngine.NavMesh::GetPathfindingIterationsPerFrame", navigationbindings::NavMesh_GetPathfindingIterationsPerFrame)

// Each entry pairs the full name of a managed method with the function that runs for it. Nothing
// here checks the name or the parameter list against the managed declaration, so a change on one
// side has to be made on the other. The name .ctor is the constructor, so NavMeshPath_Construct is
// the constructor's body.
#define VELKA_NAVMESH_PATH_BINDINGS_LIST(X)                                                                      \
    X("VelkaEngine.NavMeshPath::.ctor", navigationbindings::NavMeshPath_Construct)                               \
    X("VelkaEngine.NavMeshPath::DestroyNavMeshPath", navigationbindings::NavMeshPath_Destroy)                    \
    X("VelkaEngine.NavMeshPath::GetCornersNonAlloc", navigationbindings::NavMeshPath_GetCornersNonAlloc)         \
    X("VelkaEngine.NavMeshPath::CalculateCornersInternal", navigationbindings::NavMeshPath_CalculateCornersInternal) \
    X("VelkaEngine.NavMeshPath::ClearCornersInternal", navigationbindings::NavMeshPath_ClearCornersInternal)     \
    X("VelkaEngine.NavMeshPath::get_status", navigationbindings::NavMeshPath_GetStatus)

// Velocity, center and size are vectors and go by pointer under INTERNAL_ names; the other
// properties pass scalars under their plain get_ and set_ names.
#define VELKA_NAVMESH_OBSTACLE_BINDINGS_LIST(X)                                                                       \
    X("VelkaEngine.NavMeshObstacle::get_height", navigationbindings::Obstacle_GetHeight)                              \
    X("VelkaEngine.NavMeshObstacle::set_height", navigationbindings::Obstacle_SetHeight)                              \
    X("VelkaEngine.NavMeshObstacle::get_radius", navigationbindings::Obstacle_GetRadius)                              \
    X("VelkaEngine.NavMeshObstacle::set_radius", navigationbindings::Obstacle_SetRadius)                              \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_get_velocity", navigationbindings::Obstacle_GetVelocity)                 \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_set_velocity", navigationbindings::Obstacle_SetVelocity)                 \
    X("VelkaEngine.NavMeshObstacle::get_carving", navigationbindings::Obstacle_GetCarving)                            \
    X("VelkaEngine.NavMeshObstacle::set_carving", navigationbindings::Obstacle_SetCarving)                            \
    X("VelkaEngine.NavMeshObstacle::get_carveOnlyStationary", navigationbindings::Obstacle_GetCarveOnlyStationary)    \
    X("VelkaEngine.NavMeshObstacle::set_carveOnlyStationary", navigationbindings::Obstacle_SetCarveOnlyStationary)    \
    X("VelkaEngine.NavMeshObstacle::get_carvingMoveThreshold", navigationbindings::Obstacle_GetMoveThreshold)         \
    X("VelkaEngine.NavMeshObstacle::set_carvingMoveThreshold", navigationbindings::Obstacle_SetMoveThreshold)         \
    X("VelkaEngine.NavMeshObstacle::get_carvingTimeToStationary", navigationbindings::Obstacle_GetTimeToStationary)   \
    X("VelkaEngine.NavMeshObstacle::set_carvingTimeToStationary", navigationbindings::Obstacle_SetTimeToStationary)   \
    X("VelkaEngine.NavMeshObstacle::get_shape", navigationbindings::Obstacle_GetShape)                                \
    X("VelkaEngine.NavMeshObstacle::set_shape", navigationbindings::Obstacle_SetShape)                                \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_get_center", navigationbindings::Obstacle_GetCenter)                     \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_set_center", navigationbindings::Obstacle_SetCenter)                     \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_get_size", navigationbindings::Obstacle_GetSize)                         \
    X("VelkaEngine.NavMeshObstacle::INTERNAL_set_size", navigationbindings::Obstacle_SetSize)                         \
    X("VelkaEngine.NavMeshObstacle::FitExtents", navigationbindings::Obstacle_FitExtents)

// navMeshLayer and area are bound to the same pair of functions, so both properties read and write
// one value. The OffMeshLinkData entry receives an instance ID in place of an object.
#define VELKA_OFF_MESH_LINK_BINDINGS_LIST(X)                                                                    \
    X("VelkaEngine.OffMeshLinkData::GetOffMeshLinkInternal", navigationbindings::LinkData_GetOffMeshLink)       \
    X("VelkaEngine.OffMeshLink::get_activated", navigationbindings::Link_GetActivated)                          \
    X("VelkaEngine.OffMeshLink::set_activated", navigationbindings::Link_SetActivated)                          \
    X("VelkaEngine.OffMeshLink::get_occupied", navigationbindings::Link_GetOccupied)                            \
    X("VelkaEngine.OffMeshLink::get_costOverride", navigationbindings::Link_GetCostOverride)                    \
    X("VelkaEngine.OffMeshLink::set_costOverride", navigationbindings::Link_SetCostOverride)                    \
    X("VelkaEngine.OffMeshLink::get_biDirectional", navigationbindings::Link_GetBiDirectional)                  \
    X("VelkaEngine.OffMeshLink::set_biDirectional", navigationbindings::Link_SetBiDirectional)                  \
    X("VelkaEngine.OffMeshLink::UpdatePositions", navigationbindings::Link_UpdatePositions)                     \
    X("VelkaEngine.OffMeshLink::get_navMeshLayer", navigationbindings::Link_GetArea)                            \
    X("VelkaEngine.OffMeshLink::set_navMeshLayer", navigationbindings::Link_SetArea)                            \
    X("VelkaEngine.OffMeshLink::get_area", navigationbindings::Link_GetArea)                                    \
    X("VelkaEngine.OffMeshLink::set_area", navigationbindings::Link_SetArea)                                    \
    X("VelkaEngine.OffMeshLink::get_autoUpdatePositions", navigationbindings::Link_GetAutoUpdatePositions)      \
    X("VelkaEngine.OffMeshLink::set_autoUpdatePositions", navigationbindings::Link_SetAutoUpdatePositions)      \
    X("VelkaEngine.OffMeshLink::get_startTransform", navigationbindings::Link_GetStartTransform)                \
    X("VelkaEngine.OffMeshLink::set_startTransform", navigationbindings::Link_SetStartTransform)                \
    X("VelkaEngine.OffMeshLink::get_endTransform", navigationbindings::Link_GetEndTransform)                    \
    X("VelkaEngine.OffMeshLink::set_endTransform", navigationbindings::Link_SetEndTransform)
// Several names share a function: walkableMask with areaMask, and the layer costs with the area
// costs. A change to one of these functions therefore shows under both names.
#define VELKA_NAVMESH_AGENT_BINDINGS_LIST(X) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_CALL_SetDestination", navigationbindings::Agent_SetDestination) \
    X("VelkaEngine.NavMeshAgent::get_stoppingDistance", navigationbindings::Agent_GetStoppingDistance) \
    X("VelkaEngine.NavMeshAgent::set_stoppingDistance", navigationbindings::Agent_SetStoppingDistance) \
    X("VelkaEngine.NavMeshAgent::get_baseOffset", navigationbindings::Agent_GetBaseOffset) \
    X("VelkaEngine.NavMeshAgent::set_baseOffset", navigationbindings::Agent_SetBaseOffset) \
    X("VelkaEngine.NavMeshAgent::get_speed", navigationbindings::Agent_GetSpeed) \
    X("VelkaEngine.NavMeshAgent::set_speed", navigationbindings::Agent_SetSpeed) \
    X("VelkaEngine.NavMeshAgent::get_angularSpeed", navigationbindings::Agent_GetAngularSpeed) \
    X("VelkaEngine.NavMeshAgent::set_angularSpeed", navigationbindings::Agent_SetAngularSpeed) \
    X("VelkaEngine.NavMeshAgent::get_acceleration", navigationbindings::Agent_GetAcceleration) \
    X("VelkaEngine.NavMeshAgent::set_acceleration", navigationbindings::Agent_SetAcceleration) \
    X("VelkaEngine.NavMeshAgent::get_radius", navigationbindings::Agent_GetRadius) \
    X("VelkaEngine.NavMeshAgent::set_radius", navigationbindings::Agent_SetRadius) \
    X("VelkaEngine.NavMeshAgent::get_height", navigationbindings::Agent_GetHeight) \
    X("VelkaEngine.NavMeshAgent::set_height", navigationbindings::Agent_SetHeight) \
    X("VelkaEngine.NavMeshAgent::get_autoTraverseOffMeshLink", navigationbindings::Agent_GetAutoTraverseOffMeshLink) \
    X("VelkaEngine.NavMeshAgent::set_autoTraverseOffMeshLink", navigationbindings::Agent_SetAutoTraverseOffMeshLink) \
    X("VelkaEngine.NavMeshAgent::get_autoBraking", navigationbindings::Agent_GetAutoBraking) \
    X("VelkaEngine.NavMeshAgent::set_autoBraking", navigationbindings::Agent_SetAutoBraking) \
    X("VelkaEngine.NavMeshAgent::get_autoRepath", navigationbindings::Agent_GetAutoRepath) \
    X("VelkaEngine.NavMeshAgent::set_autoRepath", navigationbindings::Agent_SetAutoRepath) \
    X("VelkaEngine.NavMeshAgent::get_updatePosition", navigationbindings::Agent_GetUpdatePosition) \
    X("VelkaEngine.NavMeshAgent::set_updatePosition", navigationbindings::Agent_SetUpdatePosition) \
    X("VelkaEngine.NavMeshAgent::get_updateRotation", navigationbindings::Agent_GetUpdateRotation) \
    X("VelkaEngine.NavMeshAgent::set_updateRotation", navigationbindings::Agent_SetUpdateRotation) \
    X("VelkaEngine.NavMeshAgent::get_obstacleAvoidanceType", navigationbindings::Agent_GetObstacleAvoidanceType) \
    X("VelkaEngine.NavMeshAgent::set_obstacleAvoidanceType", navigationbindings::Agent_SetObstacleAvoidanceType) \
    X("VelkaEngine.NavMeshAgent::get_avoidancePriority", navigationbindings::Agent_GetAvoidancePriority) \
    X("VelkaEngine.NavMeshAgent::set_avoidancePriority", navigationbindings::Agent_SetAvoidancePriority) \
    X("VelkaEngine.NavMeshAgent::get_walkableMask", navigationbindings::Agent_GetAreaMask) \
    X("VelkaEngine.NavMeshAgent::set_walkableMask", navigationbindings::Agent_SetAreaMask) \
    X("VelkaEngine.NavMeshAgent::get_areaMask", navigationbindings::Agent_GetAreaMask) \
    X("VelkaEngine.NavMeshAgent::set_areaMask", navigationbindings::Agent_SetAreaMask) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_destination", navigationbindings::Agent_Get_destination) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_set_destination", navigationbindings::Agent_Set_destination) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_velocity", navigationbindings::Agent_Get_velocity) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_set_velocity", navigationbindings::Agent_Set_velocity) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_nextPosition", navigationbindings::Agent_Get_nextPosition) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_set_nextPosition", navigationbindings::Agent_Set_nextPosition) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_steeringTarget", navigationbindings::Agent_Get_steeringTarget) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_desiredVelocity", navigationbindings::Agent_Get_desiredVelocity) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_get_pathEndPosition", navigationbindings::Agent_Get_pathEndPosition) \
    X("VelkaEngine.NavMeshAgent::get_remainingDistance", navigationbindings::Agent_GetRemainingDistance) \
    X("VelkaEngine.NavMeshAgent::get_isOnOffMeshLink", navigationbindings::Agent_IsOnOffMeshLink) \
    X("VelkaEngine.NavMeshAgent::get_isOnNavMesh", navigationbindings::Agent_IsOnNavMesh) \
    X("VelkaEngine.NavMeshAgent::get_hasPath", navigationbindings::Agent_HasPath) \
    X("VelkaEngine.NavMeshAgent::get_pathPending", navigationbindings::Agent_PathPending) \
    X("VelkaEngine.NavMeshAgent::get_isPathStale", navigationbindings::Agent_IsPathStale) \
    X("VelkaEngine.NavMeshAgent::get_pathStatus", navigationbindings::Agent_PathStatus) \
    X("VelkaEngine.NavMeshAgent::ActivateCurrentOffMeshLink", navigationbindings::Agent_ActivateCurrentOffMeshLink) \
    X("VelkaEngine.NavMeshAgent::GetCurrentOffMeshLinkDataInternal", navigationbindings::Agent_CurrentLinkData) \
    X("VelkaEngine.NavMeshAgent::GetNextOffMeshLinkDataInternal", navigationbindings::Agent_NextLinkData) \
    X("VelkaEngine.NavMeshAgent::CompleteOffMeshLink", navigationbindings::Agent_CompleteOffMeshLink) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_CALL_Warp", navigationbindings::Agent_Warp) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_CALL_Move", navigationbindings::Agent_Move) \
    X("VelkaEngine.NavMeshAgent::StopInternal", navigationbindings::Agent_Stop) \
    X("VelkaEngine.NavMeshAgent::Resume", navigationbindings::Agent_Resume) \
    X("VelkaEngine.NavMeshAgent::ResetPath", navigationbindings::Agent_ResetPath) \
    X("VelkaEngine.NavMeshAgent::SetPath", navigationbindings::Agent_SetPath) \
    X("VelkaEngine.NavMeshAgent::CopyPathTo", navigationbindings::Agent_CopyPathTo) \
    X("VelkaEngine.NavMeshAgent::FindClosestEdge", navigationbindings::Agent_FindClosestEdge) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_CALL_Raycast", navigationbindings::Agent_Raycast) \
    X("VelkaEngine.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal", navigationbindings::Agent_CalculatePathInternal) \
    X("VelkaEngine.NavMeshAgent::SamplePathPosition", navigationbindings::Agent_SamplePathPosition) \
    X("VelkaEngine.NavMeshAgent::SetLayerCost", navigationbindings::Agent_SetAreaCost) \
    X("VelkaEngine.NavMeshAgent::GetLayerCost", navigationbindings::Agent_GetAreaCost) \
    X("VelkaEngine.NavMeshAgent::SetAreaCost", navigationbindings::Agent_SetAreaCost) \
    X("VelkaEngine.NavMeshAgent::GetAreaCost", navigationbindings::Agent_GetAreaCost)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kNavMeshBindings, VELKA_NAVMESH_BINDINGS_LIST)
VELKA_INTERNAL_CALL_TABLE(kNavMeshPathBindings, VELKA_NAVMESH_PATH_BINDINGS_LIST)
#undef VELKA_NAVMESH_BINDINGS_LIST
VELKA_INTERNAL_CALL_TABLE(kNavMeshObstacleBindings, VELKA_NAVMESH_OBSTACLE_BINDINGS_LIST)
VELKA_INTERNAL_CALL_TABLE(kOffMeshLinkBindings, VELKA_OFF_MESH_LINK_BINDINGS_LIST)
VELKA_INTERNAL_CALL_TABLE(kNavMeshAgentBindings, VELKA_NAVMESH_AGENT_BINDINGS_LIST)
#undef VELKA_NAVMESH_AGENT_BINDINGS_LIST
#undef VELKA_NAVMESH_PATH_BINDINGS_LIST
#undef VELKA_OFF_MESH_LINK_BINDINGS_LIST
#undef VELKA_NAVMESH_OBSTACLE_BINDINGS_LIST

void RegisterNavMeshAgentBindings() { RegisterInternalCallTable(kNavMeshAgentBindings); }
// Each of these functions registers one table, so that the classes can also be bound one at a
// time.
void RegisterNavMeshBindings() { RegisterInternalCallTable(kNavMeshBindings); }
void RegisterNavMeshPathBindings() { RegisterInternalCallTable(kNavMeshPathBindings); }
void RegisterNavMeshObstacleBindings() { RegisterInternalCallTable(kNavMeshObstacleBindings); }
void RegisterOffMeshLinkBindings() { RegisterInternalCallTable(kOffMeshLinkBindings); }

// Binds the five tables in one call. A table added above stays without effect until it is
// registered, here or by a caller of its own function.
void RegisterNavigationBindings()
{
    RegisterNavMeshAgentBindings();
    RegisterNavMeshBindings();
    RegisterNavMeshObstacleBindings();
    RegisterNavMeshPathBindings();
    RegisterOffMeshLinkBindings();
}
