// The internal calls of the scripts' 2D queries ("VelkaEngine.Physics2D"
// line, ray, circle, box and 3D-ray casts and point, circle and area
// overlaps), each in its single, All and NonAlloc form. The bindings pass
// false for start-in-colliders, so the settings decide; without a world
// every query finds nothing.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/Physics2D/Physics2DManager.h"

// A named namespace: the unity build joins this file with the others.
namespace physics2dquerybindings
{
constexpr int kCollider2DClassID = 53;

// A null object becomes a managed null without reaching the wrapper lookup.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// The member pointer selects which cached class to use. The lookup by name serves when the cache
// is absent or has no such entry, and the result is null when the engine image is missing as well.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

MonoClass* Collider2DClass()
{
    // The class registered for the ID is preferred, with the lookup by name behind it. A null
    // result makes ColliderArray return null.
    if (MonoClass* klass = Scripting::ClassIDToScriptingClass(kCollider2DClassID))
        return klass;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", "Collider2D") : nullptr;
}

MonoClass* HitClass() { return EngineClass(&CommonScriptingClasses::RaycastHit2D, "RaycastHit2D"); }

// Where the managed RaycastHit2D keeps its fields: read from the runtime's
// reflection, since the collider reference makes the managed value larger
// than the native record on a 64-bit runtime. Read on first use and again
// only when the class changes; a class without the fields, or too small for
// them, is logged once and its queries write nothing.
struct HitLayout
{
    // The class the offsets were read from, which decides whether they must be read again. Offsets
    // count bytes from the start of the unboxed value and may be used only while valid is true.
    MonoClass* klass = nullptr;
    bool valid = false;
    int size = 0;
    int centroid = 0, point = 0, normal = 0, distance = 0, fraction = 0, collider = 0;
};
const HitLayout& ManagedHitLayout()
{
    static HitLayout s_Layout;
    MonoClass* klass = HitClass();
    // While the class cannot be found, both sides are null and the invalid default is returned, so
    // each call tries the lookup again.
    if (klass == s_Layout.klass)
        return s_Layout;
    s_Layout = HitLayout();
    // Remembered before the fields are checked, so that a class that fails is neither read nor
    // logged again on the next query.
    s_Layout.klass = klass;
    if (klass == nullptr)
        return s_Layout;
    // The three tables run in parallel: index i names one field's destination, its managed name
    // and its native width. A new field needs an entry in each at the same index.
    int* const offsets[] = {&s_Layout.centroid, &s_Layout.point,    &s_Layout.normal,
                            &s_Layout.distance, &s_Layout.fraction, &s_Layout.collider};
    const char* const names[] = {"m_Centroid", "m_Point", "m_Normal", "m_Distance", "m_Fraction", "m_Collider"};
    const int widths[] = {int(sizeof(Vector2f)), int(sizeof(Vector2f)), int(sizeof(Vector2f)),
                          int(sizeof(float)),    int(sizeof(float)),    int(sizeof(MonoObject*))};
    // The element size is both the limit for the field checks and the stride for walking result
    // arrays.
    s_Layout.size = scripting_class_array_element_size(klass);
    s_Layout.valid = true;
    for (size_t i = 0; i < std::size(names); ++i)
    {
        // The runtime counts field offsets from the start of a boxed object, while array elements
        // and caller records have no header. With a header of 16 bytes, a reported 24 becomes 8. A
        // missing field gets -1, which the next check refuses.
        MonoClassField* field = scripting_class_get_field_from_name(klass, names[i]);
        *offsets[i] = field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
        // Each field has to end inside the value: an 8-byte vector at offset 16 needs a size of at
        // least 24. One failure keeps valid false for the rest of the loop.
        s_Layout.valid = s_Layout.valid && *offsets[i] >= 0 && *offsets[i] + widths[i] <= s_Layout.size;
    }
    if (!s_Layout.valid)
        ErrorString(
            Format("The managed RaycastHit2D has not the fields the 2D queries write (%d bytes); the queries return no hits", s_Layout.size)
                .c_str());
    return s_Layout;
}

// Copies raw bytes, so the destination needs no particular type or alignment. T has to be
// trivially copyable and as wide as the entry checked for it in ManagedHitLayout.
template<class T>
void StoreField(char* value, int offset, const T& field)
{
    std::memcpy(value + offset, &field, sizeof(T));
}
// Writes field by field, because the native and managed records are laid out differently. Callers
// must check layout.valid first, as an invalid layout may hold an offset of -1.
void StoreHit(const RaycastHit2D& hit, const HitLayout& layout, char* value)
{
    StoreField(value, layout.centroid, hit.centroid);
    StoreField(value, layout.point, hit.point);
    StoreField(value, layout.normal, hit.normal);
    StoreField(value, layout.distance, hit.distance);
    StoreField(value, layout.fraction, hit.fraction);
    // Only wrappers ever sit in managed memory, stored where the collector sees them.
    scripting_gc_store_object(value + layout.collider, WrapperOf(hit.collider));
}

MonoArray* HitArray(const std::vector<RaycastHit2D>& hits)
{
    const HitLayout& layout = ManagedHitLayout();
    // Null stands for an unusable class; a query that merely finds nothing gives an array of
    // length zero.
    if (!layout.valid)
        return nullptr;
    MonoArray* array = scripting_array_new(layout.klass, layout.size, int(hits.size()));
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        StoreHit(hits[i], layout, scripting_array_element_ptr(array, int(i), layout.size));
    return array;
}

// The first hits into the caller's array; the rest of it stays as it was.
int StoreHits(const std::vector<RaycastHit2D>& hits, MonoArray* results)
{
    const HitLayout& layout = ManagedHitLayout();
    if (!layout.valid)
        return 0;
    // With five hits and room for three, the first three are written and 3 is returned. The array
    // must not be null, which the NonAlloc bindings make sure of through HasRoom.
    const int count = std::min(int(hits.size()), scripting_array_length(results));
    for (int i = 0; i < count; ++i)
        StoreHit(hits[size_t(i)], layout, scripting_array_element_ptr(results, i, layout.size));
    return count;
}

// Asked before the query runs, so a null or empty array costs no search of the world.
bool HasRoom(MonoArray* results) { return results != nullptr && scripting_array_length(results) > 0; }

// The caller's record is the managed value itself.
void StoreFirst(const std::vector<RaycastHit2D>& hits, ScriptRaycastHit2D* out)
{
    // Without a hit the record is not written at all, so the script keeps whatever it held before
    // the call.
    const HitLayout& layout = ManagedHitLayout();
    if (!hits.empty() && layout.valid)
        StoreHit(hits.front(), layout, reinterpret_cast<char*>(out));
}

// Keeps the order of the query, so the collider with the lowest z comes first. No colliders give
// an empty array, and only a missing class gives null here.
MonoArray* ColliderArray(const std::vector<Collider2D*>& colliders)
{
    MonoClass* klass = Collider2DClass();
    if (klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(colliders.size());
    for (Collider2D* collider : colliders)
        wrappers.push_back(WrapperOf(collider));
    return scripting_array_from_objects(wrappers.data(), int(wrappers.size()), klass);
}

int StoreColliders(const std::vector<Collider2D*>& colliders, MonoArray* results)
{
    // The elements are references, so each goes through the collector's store and the stride is
    // one pointer. Slots from count onwards keep their old contents.
    const int count = std::min(int(colliders.size()), scripting_array_length(results));
    for (int i = 0; i < count; ++i)
        scripting_gc_store_object(scripting_array_element_ptr(results, i, int(sizeof(MonoObject*))), WrapperOf(colliders[size_t(i)]));
    return count;
}

// Every hit of a query, through the manager's list form; none without a world.
template<class Query>
std::vector<RaycastHit2D> Hits(Query query)
{
    // The list is local to the call, so the manager's own m_QueryHits is left alone while the
    // results are turned into managed values.
    std::vector<RaycastHit2D> hits;
    if (Physics2DManager* manager = GetPhysics2DManager())
        query(*manager, hits);
    return hits;
}
// The counterpart of Hits for the overlap queries, with the same empty result when there is no
// manager.
template<class Query>
std::vector<Collider2D*> Colliders(Query query)
{
    std::vector<Collider2D*> colliders;
    if (Physics2DManager* manager = GetPhysics2DManager())
        query(*manager, colliders);
    return colliders;
}

// Linecast.
auto LinecastQuery(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth)
{
    // The lambda copies the pointers and not the vectors behind them, so it must run before the
    // binding returns. Hits does so at once; do not store it. As the three forms share this query,
    // they see the same hits in the same order.
    return
        [=](Physics2DManager& m, std::vector<RaycastHit2D>& hits) { m.LinecastAll(*start, *end, mask, minDepth, maxDepth, false, hits); };
}
void Linecast(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth, ScriptRaycastHit2D* out)
{
    // Runs the complete query and keeps the front, which is the hit with the smallest fraction.
    StoreFirst(Hits(LinecastQuery(start, end, mask, minDepth, maxDepth)), out);
}
MonoArray* LinecastAll(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth)
{
    return HitArray(Hits(LinecastQuery(start, end, mask, minDepth, maxDepth)));
}
int LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results, int mask, float minDepth, float maxDepth)
{
    // The result is the number of hits written, not the number found, so a full array may mean
    // that there were more.
    return HasRoom(results) ? StoreHits(Hits(LinecastQuery(start, end, mask, minDepth, maxDepth)), results) : 0;
}

// Raycast.
auto RaycastQuery(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth)
{
    return [=](Physics2DManager& m, std::vector<RaycastHit2D>& hits) {
        // An infinite distance may be passed on as it is: the manager casts over a finite length
        // and gives the fraction in units.
        m.RaycastAll(*origin, *direction, distance, mask, minDepth, maxDepth, false, hits);
    };
}
void Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth,
             ScriptRaycastHit2D* out)
{
    StoreFirst(Hits(RaycastQuery(origin, direction, distance, mask, minDepth, maxDepth)), out);
}
MonoArray* RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth)
{
    return HitArray(Hits(RaycastQuery(origin, direction, distance, mask, minDepth, maxDepth)));
}
// The array sits before the distance in this signature but is not part of the shared query, so
// take care with the order when changing either.
int RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results, float distance, int mask, float minDepth,
                    float maxDepth)
{
    return HasRoom(results) ? StoreHits(Hits(RaycastQuery(origin, direction, distance, mask, minDepth, maxDepth)), results) : 0;
}

// CircleCast.
auto CircleCastQuery(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask, float minDepth,
                     float maxDepth)
{
    return [=](Physics2DManager& m, std::vector<RaycastHit2D>& hits) {
        // There is no start flag to pass here; CircleCastAll itself leaves that choice to the
        // settings.
        m.CircleCastAll(*origin, radius, *direction, distance, mask, minDepth, maxDepth, hits);
    };
}
void CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth,
                ScriptRaycastHit2D* out)
{
    // A radius of 1e-4 or less finds nothing, so the script's record then stays untouched.
    StoreFirst(Hits(CircleCastQuery(origin, radius, direction, distance, mask, minDepth, maxDepth)), out);
}
MonoArray* CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask, float minDepth,
                         float maxDepth)
{
    return HitArray(Hits(CircleCastQuery(origin, radius, direction, distance, mask, minDepth, maxDepth)));
}
int CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, MonoArray* results, float distance, int mask,
                       float minDepth, float maxDepth)
{
    return HasRoom(results) ? StoreHits(Hits(CircleCastQuery(origin, radius, direction, distance, mask, minDepth, maxDepth)), results) : 0;
}

// BoxCast.
auto BoxCastQuery(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, int mask,
                  float minDepth, float maxDepth)
{
    return [=](Physics2DManager& m, std::vector<RaycastHit2D>& hits) {
        // The angle is handed on in degrees, and the manager converts it.
        m.BoxCastAll(*origin, *size, angle, *direction, distance, mask, minDepth, maxDepth, hits);
    };
}
void BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, int mask, float minDepth,
             float maxDepth, ScriptRaycastHit2D* out)
{
    StoreFirst(Hits(BoxCastQuery(origin, size, angle, direction, distance, mask, minDepth, maxDepth)), out);
}
MonoArray* BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, int mask,
                      float minDepth, float maxDepth)
{
    // Both sides of the size must exceed 1e-4; otherwise the script gets an empty array.
    return HitArray(Hits(BoxCastQuery(origin, size, angle, direction, distance, mask, minDepth, maxDepth)));
}
int BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, MonoArray* results,
                    float distance, int mask, float minDepth, float maxDepth)
{
    return HasRoom(results) ? StoreHits(Hits(BoxCastQuery(origin, size, angle, direction, distance, mask, minDepth, maxDepth)), results)
                            : 0;
}

// GetRayIntersection: the depth is taken along the ray.
auto RayIntersectionQuery(const Ray* ray, float distance, int mask)
{
    return [=](Physics2DManager& m, std::vector<RaycastHit2D>& hits) {
        // No depth range is passed, because the manager takes it from the z span of the ray. The
        // direction need not have unit length, as the manager normalises it.
        m.GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, mask, hits);
    };
}
void GetRayIntersection(const Ray* ray, float distance, int mask, ScriptRaycastHit2D* out)
{
    // The first hit is the collider whose depth the ray reaches first, which need not be the one
    // with the lowest z.
    StoreFirst(Hits(RayIntersectionQuery(ray, distance, mask)), out);
}
MonoArray* GetRayIntersectionAll(const Ray* ray, float distance, int mask)
{
    return HitArray(Hits(RayIntersectionQuery(ray, distance, mask)));
}
int GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance, int mask)
{
    // The hits are written in the order in which the ray passes their depths, so a short array
    // keeps the ones met first.
    return HasRoom(results) ? StoreHits(Hits(RayIntersectionQuery(ray, distance, mask)), results) : 0;
}

// Overlaps.
auto PointQuery(const Vector2f* point, int mask, float minDepth, float maxDepth)
{
    // The colliders come back in ascending z, and the single, All and NonAlloc forms all rely on
    // that order.
    return [=](Physics2DManager& m, std::vector<Collider2D*>& found) { m.OverlapPointAll(*point, mask, minDepth, maxDepth, found); };
}
auto CircleQuery(const Vector2f* centre, float radius, int mask, float minDepth, float maxDepth)
{
    // A radius below 1e-5 is answered as a point test at the centre, and a NaN or infinite one
    // finds nothing.
    return
        [=](Physics2DManager& m, std::vector<Collider2D*>& found) { m.OverlapCircleAll(*centre, radius, mask, minDepth, maxDepth, found); };
}
auto AreaQuery(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth)
{
    // Any two opposite corners will do, since the manager sorts out the lower and the upper one.
    return [=](Physics2DManager& m, std::vector<Collider2D*>& found) { m.OverlapAreaAll(*a, *b, mask, minDepth, maxDepth, found); };
}
// Gives the collider with the lowest z, the instance ID deciding between equals, or a managed null
// when nothing was found.
MonoObject* First(const std::vector<Collider2D*>& found) { return found.empty() ? nullptr : WrapperOf(found.front()); }

MonoObject* OverlapPoint(const Vector2f* point, int mask, float minDepth, float maxDepth)
{
    return First(Colliders(PointQuery(point, mask, minDepth, maxDepth)));
}
MonoArray* OverlapPointAll(const Vector2f* point, int mask, float minDepth, float maxDepth)
{
    return ColliderArray(Colliders(PointQuery(point, mask, minDepth, maxDepth)));
}
int OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int mask, float minDepth, float maxDepth)
{
    // When the array is short, the colliders with the lowest z are the ones kept.
    return HasRoom(results) ? StoreColliders(Colliders(PointQuery(point, mask, minDepth, maxDepth)), results) : 0;
}
MonoObject* OverlapCircle(const Vector2f* centre, float radius, int mask, float minDepth, float maxDepth)
{
    return First(Colliders(CircleQuery(centre, radius, mask, minDepth, maxDepth)));
}
MonoArray* OverlapCircleAll(const Vector2f* centre, float radius, int mask, float minDepth, float maxDepth)
{
    return ColliderArray(Colliders(CircleQuery(centre, radius, mask, minDepth, maxDepth)));
}
int OverlapCircleNonAlloc(const Vector2f* centre, float radius, MonoArray* results, int mask, float minDepth, float maxDepth)
{
    return HasRoom(results) ? StoreColliders(Colliders(CircleQuery(centre, radius, mask, minDepth, maxDepth)), results) : 0;
}
MonoObject* OverlapArea(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth)
{
    return First(Colliders(AreaQuery(a, b, mask, minDepth, maxDepth)));
}
MonoArray* OverlapAreaAll(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth)
{
    return ColliderArray(Colliders(AreaQuery(a, b, mask, minDepth, maxDepth)));
}
int OverlapAreaNonAlloc(const Vector2f* a, const Vector2f* b, MonoArray* results, int mask, float minDepth, float maxDepth)
{
    // As with the other NonAlloc forms, zero can mean an array without room as well as an area
    // without colliders.
    return HasRoom(results) ? StoreColliders(Colliders(AreaQuery(a, b, mask, minDepth, maxDepth)), results) : 0;
}

} // namespace physics2dquerybindings
