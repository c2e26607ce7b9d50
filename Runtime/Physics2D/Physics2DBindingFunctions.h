/*
 * Lets the binding table name functions that are defined in several other source files, grouped by
 * one namespace per source. Vectors, rays and hit records cross as pointers, while numbers and
 * masks cross by value. Queries hand back their result in one of three ways: through an out record
 * or a single object, as a new managed array, or into an array the caller supplies. The joint and
 * effector functions take the managed wrapper as self, and the joint ones resolve it to the native
 * component before forwarding the call.
 */
#pragma once
// The internal calls that live beside their classes (the queries, the joints
// and the effectors), declared for the module's one table in
// Physics2DBindings.cpp. Threading and errors: as the table's other rows.
#include "Runtime/Mono/MonoTypes.h"

// Forward declarations are enough because only pointers to these types appear, which keeps the
// math headers out of every includer.
class Ray;
struct Vector2f;

namespace physics2dquerybindings
{
// Left incomplete here: includers can pass its address along but cannot create one or read its
// fields.
struct ScriptRaycastHit2D;
void Linecast(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth, ScriptRaycastHit2D* out);
MonoArray* LinecastAll(const Vector2f* start, const Vector2f* end, int mask, float minDepth, float maxDepth);
// The caller owns the results array, so repeated queries can reuse one array; the int return takes
// the place of a new array.
int LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results, int mask, float minDepth, float maxDepth);
void Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth,
             ScriptRaycastHit2D* out);
MonoArray* RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth);
int RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results, float distance, int mask, float minDepth,
                    float maxDepth);
void CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask, float minDepth, float maxDepth,
                ScriptRaycastHit2D* out);
MonoArray* CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int mask, float minDepth,
                         float maxDepth);
int CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, MonoArray* results, float distance, int mask,
                       float minDepth, float maxDepth);
void BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, int mask, float minDepth,
             float maxDepth, ScriptRaycastHit2D* out);
MonoArray* BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, int mask,
                      float minDepth, float maxDepth);
int BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, MonoArray* results,
                    float distance, int mask, float minDepth, float maxDepth);
// The ray queries take no depth range, unlike the other queries here.
void GetRayIntersection(const Ray* ray, float distance, int mask, ScriptRaycastHit2D* out);
MonoArray* GetRayIntersectionAll(const Ray* ray, float distance, int mask);
int GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance, int mask);
MonoObject* OverlapPoint(const Vector2f* point, int mask, float minDepth, float maxDepth);
MonoArray* OverlapPointAll(const Vector2f* point, int mask, float minDepth, float maxDepth);
int OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int mask, float minDepth, float maxDepth);
MonoObject* OverlapCircle(const Vector2f* centre, float radius, int mask, float minDepth, float maxDepth);
MonoArray* OverlapCircleAll(const Vector2f* centre, float radius, int mask, float minDepth, float maxDepth);
int OverlapCircleNonAlloc(const Vector2f* centre, float radius, MonoArray* results, int mask, float minDepth, float maxDepth);
MonoObject* OverlapArea(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth);
MonoArray* OverlapAreaAll(const Vector2f* a, const Vector2f* b, int mask, float minDepth, float maxDepth);
int OverlapAreaNonAlloc(const Vector2f* a, const Vector2f* b, MonoArray* results, int mask, float minDepth, float maxDepth);
} // namespace physics2dquerybindings

namespace jointbindings
{
// Returns null when the stored reference does not resolve to a rigidbody.
MonoObject* GetConnectedBody(MonoObject* self);
// A null body stores an empty reference, which ties the joint to the ground body. The solver joint
// is rebuilt on each call.
void SetConnectedBody(MonoObject* self, MonoObject* body);
void GetAnchor(MonoObject* self, Vector2f* out);
// The const is part of the signature: a definition without it would be a different overload, and
// the table's use of this one would fail at link time.
void SetAnchor(MonoObject* self, const Vector2f* value);
void GetConnectedAnchor(MonoObject* self, Vector2f* out);
void SetConnectedAnchor(MonoObject* self, const Vector2f* value);
// The vector leaves through out, while the torque below is a plain float and is returned directly.
void ReactionForce(MonoObject* self, float timeStep, Vector2f* out);
float ReactionTorque(MonoObject* self, float timeStep);
} // namespace jointbindings

namespace effectorbindings
{
int GetMask(MonoObject* self);
void SetMask(MonoObject* self, int mask);
// This and the next two are queries only; no setter is declared for them.
bool RequiresCollider(MonoObject* self);
bool DesignedForTrigger(MonoObject* self);
bool DesignedForNonTrigger(MonoObject* self);
} // namespace effectorbindings
