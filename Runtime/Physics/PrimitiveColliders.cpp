/*
 * Turns the stored centre and sizes of box, sphere and capsule colliders into physics shapes. A
 * size goes through ScaleOf and the scaling helpers into a geometry, used by Create for a new
 * shape and by ScaleChanged for an existing one; a centre goes through CentredFrame into a pose.
 * The setters drop equal values, store the new one, update the geometry or the pose, and refresh
 * the body's mass frame last, so that it is worked out from the updated shape.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include <algorithm>

#include "External/PhysX/PxGeometry.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(BoxCollider)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
IMPLEMENT_REGISTER_CLASS(SphereCollider)
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)
IMPLEMENT_REGISTER_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
// False without a game object or when no local bounds can be calculated; the SmartReset methods
// then use default sizes and leave the box unread.
bool LocalBoundsOf(const Collider& collider, AABB& out)
{
    Velka::GameObject* go = collider.GetGameObjectPtr();
    if (go == nullptr)
        return false;
    SceneObjectBounds bounds(*go);
    return CalculateLocalAABB(bounds, out);
}

// Multiplies per axis; a missing Transform counts as scale 1. A world scale of (2, 1, 3) with
// extra (1, 2, 1) gives (2, 2, 3).
Vector3f ScaleOf(const Collider& collider, const Vector3f& extra)
{
    const Transform* transform = collider.GetGameObjectPtr() ? collider.GetGameObject().QueryComponentTransform() : nullptr;
    const Vector3f s = transform ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    return Vector3f(s.x * extra.x, s.y * extra.y, s.z * extra.z);
}

// Centre through position, rotation and scale; rotation without scale.
void CentredFrame(const Transform& transform, const Vector3f& center, const Quaternionf& axis, Matrix4x4f& out)
{
    // The axis turn stands on the right, so it acts in the collider's local space before the
    // Transform's rotation. For an unrotated Transform at (5, 0, 0) with scale 2, centre (1, 0, 0)
    // lands at (7, 0, 0).
    out.SetTR(transform.TransformPoint(center), transform.GetRotation() * axis);
}
physx::PxBoxGeometry BoxGeometry(const Vector3f& h) { return physx::PxBoxGeometry(physx::PxVec3(h.x, h.y, h.z)); }
// PhysX wants half the length of the cylinder, without the round caps: a cylinder length of 3 is
// passed as 1.5.
physx::PxCapsuleGeometry CapsuleGeometry(const CapsuleDimensions& d) { return physx::PxCapsuleGeometry(d.radius, d.cylinderLength * 0.5f); }

// Stored when different as floats: a NaN always differs.
template<class T>
bool Differs(const T& a, const T& b)
{
    return !(a == b);
}
} // namespace

void BoxCollider::Create() { CreateWithGeometry(BoxGeometry(GetScaledHalfExtents())); }

// Without a shape there is nothing to update: Create reads the size and scale afresh when it makes
// one.
void BoxCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(BoxGeometry(GetScaledHalfExtents()));
}

// A centre moves the shape but leaves its geometry alone, hence the pose update in place of
// ScaleChanged. The body's mass frame depends on where its shapes sit, so it follows.
void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!Differs(center, m_Center))
        return;
    m_Center = center;
    SetStaticPose();
    UpdateBodyMassFrame();
}

// A size changes the geometry and not the pose, so ScaleChanged does the work here.
void BoxCollider::SetSize(const Vector3f& size)
{
    if (!Differs(size, m_Size))
        return;
    m_Size = size;
    ScaleChanged();
    UpdateBodyMassFrame();
}

void SphereCollider::Create() { CreateWithGeometry(physx::PxSphereGeometry(GetScaledRadius())); }

void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(physx::PxSphereGeometry(GetScaledRadius()));
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!Differs(center, m_Center))
        return;
    m_Center = center;
    SetStaticPose();
    UpdateBodyMassFrame();
}

void SphereCollider::SetRadius(float radius)
{
    if (!Differs(radius, m_Radius))
        return;
    m_Radius = radius;
    ScaleChanged();
    UpdateBodyMassFrame();
}

void CapsuleCollider::Create() { CreateWithGeometry(CapsuleGeometry(GetScaledDimensions())); }

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(CapsuleGeometry(GetScaledDimensions()));
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!Differs(center, m_Center))
        return;
    m_Center = center;
    SetStaticPose();
    UpdateBodyMassFrame();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (!Differs(radius, m_Radius))
        return;
    m_Radius = radius;
    ScaleChanged();
    UpdateBodyMassFrame();
}

void CapsuleCollider::SetHeight(float height)
{
    if (!Differs(height, m_Height))
        return;
    m_Height = height;
    ScaleChanged();
    UpdateBodyMassFrame();
}

// The pose takes the new axis; the dimensions stay until the next scale change.
void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    SetStaticPose();
    UpdateBodyMassFrame();
}

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

// Writes the fields directly and not through the setters, so these assignments do not touch an
// existing shape.
void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

// Uses the setters, so an existing shape follows. The bounds hold half sizes: an extent of (0.5,
// 1, 2) becomes size (1, 2, 4).
void BoxCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalBoundsOf(*this, bounds))
    {
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
    }
}

void BoxCollider::GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, CapsuleAxisRotation(0), out);
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& extraScale) const
{
    return ScaledBoxHalfExtents(m_Size, ScaleOf(*this, extraScale));
}

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalBoundsOf(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The largest half size becomes the radius, so the sphere reaches the box's farthest faces
        // but not its corners: extents (1, 2, 0.5) give radius 2, while a corner lies about 2.29
        // from the centre.
        SetRadius(std::max({e.x, e.y, e.z}));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0, 0, 0));
    }
}

void SphereCollider::GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, CapsuleAxisRotation(0), out);
}

float SphereCollider::GetScaledRadius(const Vector3f& extraScale) const { return ScaledSphereRadius(m_Radius, ScaleOf(*this, extraScale)); }

Vector3f SphereCollider::GetWorldCenter() const { return GetOwnTransform().TransformPoint(m_Center); }

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalBoundsOf(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The fit assumes an upright capsule: the wider of x and z gives the radius and the full y
        // size the height. Extents (0.3, 1, 0.5) give radius 0.5 and height 2.
        SetRadius(std::max(e.x, e.z));
        SetHeight(e.y * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0, 0, 0));
    }
    SetDirection(1);
}

void CapsuleCollider::GetTransformMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CentredFrame(transform, m_Center, CapsuleAxisRotation(m_Direction), out);
}

CapsuleDimensions CapsuleCollider::GetScaledDimensions(const Vector3f& extraScale) const
{
    return ScaledCapsuleDimensions(m_Radius, m_Height, m_Direction, ScaleOf(*this, extraScale));
}

// Holds position and rotation without scale; a caller that needs the scaled radius and length
// takes them from GetScaledDimensions.
Matrix4x4f CapsuleCollider::GetWorldMatrix() const
{
    Matrix4x4f m;
    GetTransformMatrix(GetOwnTransform(), m);
    return m;
}
