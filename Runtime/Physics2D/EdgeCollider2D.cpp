/*
 * Turns a list of local points into one chain shape on the collider's body. SetPoints stores the
 * list and calls Recreate; Create then maps the points through the body matrix, thins them and
 * hands the chain to CreateFixtures. The thinned list is local to Create, so m_Points keeps the
 * points as given and GetPointCount can exceed the vertices built.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(EdgeCollider2D)
IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

namespace
{
constexpr float kWeldDistanceSquared = 5.025e-5f;
}

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
EdgeCollider2D::~EdgeCollider2D() = default;

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
}

void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector3f center, extents;
    if (!GetLocalRendererBounds(center, extents))
        return;
    if (extents.x < kWeldDistanceSquared)
    {
        m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
        return;
    }
    const Vector2f ends[2] = {Vector2f(center.x - extents.x, center.y), Vector2f(center.x + extents.x, center.y)};
    SetPoints(ends, 2);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    // The input must not point into m_Points, since vector::assign does not allow a range of its
    // own elements.
    m_Points.assign(points, points + count);
    Recreate(true, nullptr);
    return true;
}

void EdgeCollider2D::Create(const Rigidbody2D* excluded)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    if (m_Points.size() < 2)
    {
        m_ErrorState = 1;
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f m;
    CalculateBodyAndMatrix(excluded, body, m);
    const Vector2f offset = GetOffset();
    std::vector<b2Vec2> kept;
    kept.reserve(m_Points.size());
    for (const Vector2f& p : m_Points)
    {
        // The offset is added before the matrix, so it is transformed along with the point.
        // Welding then works on mapped distances, and scaling can change which points merge.
        const b2Vec2 mapped = MapPoint(m, Vector2f(p.x + offset.x, p.y + offset.y));
        // The comparison is with the last kept point, not the previous input, so tiny steps add
        // up: for x = 0, 0.004, 0.008 the middle one is dropped (0.000016) and the last kept
        // (0.000064).
        if (kept.empty() || b2DistanceSquared(mapped, kept.back()) > kWeldDistanceSquared)
            kept.push_back(mapped);
    }
    if (kept.size() < 2)
    {
        m_ErrorState = 1;
        return;
    }
    for (size_t i = 1; i < kept.size(); ++i)
        if (b2DistanceSquared(kept[i - 1], kept[i]) < kWeldDistanceSquared)
        {
            m_ErrorState = 1;
            return;
        }
    // The chain lives on the stack, so the pointer in shapes is valid only until Create returns.
    b2ChainShape chain;
    chain.m_radius = b2_runtimeSettings.polygonRadius;
    chain.CreateChain(kept.data(), int32_t(kept.size()));
    b2FixtureDef def;
    std::vector<b2Shape*> shapes{&chain};
    CreateFixtures(m, def, body, &shapes);
}
