/*
 * Keeps a box or circle in local space and turns it into one solver fixture on demand. Loading and
 * the setters clamp their values, and a setter then has the base class rebuild, which drops the
 * old fixture and calls Create here. Create gets the target body and matrix from the base, maps
 * the shape and hands it to CreateFixtures.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(BoxCollider2D)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
IMPLEMENT_REGISTER_CLASS(CircleCollider2D)
IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

namespace
{
// A box side at this floor is still too thin to build at unit scale: IsValidSolverPolygon merges
// corners closer than 0.0025, so two corner pairs collapse and the box is refused.
constexpr float kMinExtent = 0.0001f;
constexpr float kMaxRadius = 1000000.0f;

Vector2f ClampSize(const Vector2f& size)
{
    return Vector2f(size.x > kMinExtent ? size.x : kMinExtent, size.y > kMinExtent ? size.y : kMinExtent);
}

// NaN takes the lower bound.
float ClampRadius(float radius) { return radius >= kMinExtent ? std::min(radius, kMaxRadius) : kMinExtent; }
} // namespace

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
BoxCollider2D::~BoxCollider2D() = default;

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1, 1);
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector3f center, extents;
    if (!GetLocalRendererBounds(center, extents))
        return;
    m_Size = Vector2f(2.0f * extents.x, 2.0f * extents.y);
    SetStoredOffset(Vector2f(center.x, center.y));
}

void BoxCollider2D::ClampStoredValues()
{
    Super::ClampStoredValues();
    // One non-finite component discards both: (NaN, 4) becomes (1, 1), while the finite (-3, 4)
    // becomes (0.0001, 4).
    m_Size = IsFinite(m_Size) ? ClampSize(m_Size) : Vector2f(1, 1);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Size = ClampSize(size);
    // Runs even when no fixture exists, since a box refused at the old size may be accepted at the
    // new one.
    Recreate(true, nullptr);
}

void BoxCollider2D::Create(const Rigidbody2D* excluded)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f m;
    CalculateBodyAndMatrix(excluded, body, m);
    const Vector2f o = GetOffset();
    const float hx = m_Size.x * 0.5f, hy = m_Size.y * 0.5f;
    // The offset is added before the matrix, so it scales and turns with the object. Size (2, 1)
    // with offset (1, 0) spans x from 0 to 2; an x scale of 3 makes that 0 to 6.
    const b2Vec2 corners[4] = {MapPoint(m, Vector2f(o.x - hx, o.y - hy)), MapPoint(m, Vector2f(o.x + hx, o.y - hy)),
                               MapPoint(m, Vector2f(o.x + hx, o.y + hy)), MapPoint(m, Vector2f(o.x - hx, o.y + hy))};
    if (!IsValidSolverPolygon(corners, 4))
    {
        m_ErrorState = 1;
        return;
    }
    b2PolygonShape shape;
    shape.m_radius = b2_runtimeSettings.polygonRadius;
    shape.Set(corners, 4);
    b2FixtureDef def;
    def.shape = &shape;
    CreateFixtures(m, def, body);
}

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector3f center, extents;
    if (!GetLocalRendererBounds(center, extents))
        return;
    m_Radius = ClampRadius(std::max(extents.x, extents.y));
    SetStoredOffset(Vector2f(center.x, center.y));
}

void CircleCollider2D::ClampStoredValues()
{
    Super::ClampStoredValues();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 1e-6f)
        return;
    m_Radius = ClampRadius(radius);
    // Without a fixture there is nothing to replace; the next Create reads the stored radius.
    if (GetShapeCount() > 0)
        Recreate(true, nullptr);
}

void CircleCollider2D::Create(const Rigidbody2D* excluded)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f m;
    CalculateBodyAndMatrix(excluded, body, m);
    const Vector3f scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    // A circle stays a circle: the larger axis scale wins.
    const float s = std::max(std::fabs(scale.x), std::fabs(scale.y));
    b2CircleShape shape;
    shape.m_p = MapPoint(m, GetOffset());
    // Clamped again because scaling can leave the range: radius 0.5 at scale (2, -3) gives 1.5,
    // but at scale (0, 0) the product is 0 and becomes 0.0001.
    shape.m_radius = ClampRadius(m_Radius * s);
    b2FixtureDef def;
    def.shape = &shape;
    CreateFixtures(m, def, body);
}
