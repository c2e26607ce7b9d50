/*
 * Turns the stored closed paths into convex fixtures on a solver body. Create finds the body and
 * the shape matrix, DecomposeToSolverPolygons moves the points through that matrix and tessellates
 * them, and CreateFixtures receives the resulting pieces. Reset and SmartReset only replace the
 * paths and build nothing themselves. Failures are not returned but left in m_ErrorState.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <algorithm>
#include <cmath>

#include "External/Tess2/Tessellator.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Sprites/SpriteRenderer.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PolygonCollider2D, &PolygonCollider2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

namespace
{
// Square of 0.0025, compared with squared distances to spare a root: points 0.002 apart (4e-6)
// merge, points 0.003 apart (9e-6) stay separate.
constexpr float kPolygonWeldSquared = 6.25e-6f;
constexpr float kFarSquared = 1e12f;
// Also the stride of the tessellator's element array, so the tessellation call and the loop that
// reads its result must use the same value.
constexpr int kMaxPieceVertices = 8;

float DistanceSquared(float ax, float ay, float bx, float by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

// Frees the tessellator on every way out.
struct TessellatorHandle
{
    TESStesselator* tess = tessNewTess(nullptr);
    ~TessellatorHandle() { tessDeleteTess(tess); }
};
} // namespace

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
PolygonCollider2D::~PolygonCollider2D() = default;

// Lets data stored under the field name m_Poly load into m_Points.
void PolygonCollider2D::InitializeClass() { RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points"); }

void PolygonCollider2D::Reset()
{
    Super::Reset();
    CreatePrimitive(5, Vector2f(1, 1), Vector2f(0, 0), false);
}

void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    // The sprite's outline first; a sprite without one (no texture, an
    // unreadable or all-clear one) falls back to the renderer's bounds.
    if (const Velka::GameObject* go = GetGameObjectPtr())
    {
        const auto* renderer = static_cast<const SpriteRenderer*>(go->QueryComponentExactTypeImplementation(CLASS_ID(SpriteRenderer)));
        if (const Sprite* sprite = renderer != nullptr ? renderer->GetSprite() : nullptr)
        {
            m_Points.GenerateFromSprite(*sprite, Vector2f(0, 0), 0.25f, 200, true);
            if (m_Points.GetPathCount() > 0)
                return;
        }
    }
    Vector3f center, extents;
    if (GetLocalRendererBounds(center, extents))
    {
        float r = std::max(extents.x, extents.y);
        // Bounds with no width and no height, or NaN, would collapse the pentagon to a point, so
        // it takes radius 1. Extents of 2 by 0.5 give radius 2 on both axes.
        if (!(r > 0.0f))
            r = 1.0f;
        CreatePrimitive(5, Vector2f(r, r), Vector2f(center.x, center.y), false);
        return;
    }
    CreatePrimitive(5, Vector2f(1, 1), Vector2f(0, 0), false);
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild)
{
    if (sides < 3)
        return;
    // Four sides with scale 1 and no offset step by a quarter turn and give about (0, 1), (1, 0),
    // (0, -1), (-1, 0).
    const float step = 6.2831855f / float(sides);
    Polygon2D::Path points;
    points.reserve(size_t(sides));
    float theta = 0.0f;
    for (int i = 0; i < sides; ++i)
    {
        points.emplace_back(offset.x + scale.x * std::sin(theta), offset.y + scale.y * std::cos(theta));
        theta = theta + step;
    }
    // Drops any further paths and makes index 0 valid for the call below.
    m_Points.SetPathCount(1);
    m_Points.SetPath(0, points);
    if (rebuild)
        Recreate(true, nullptr);
}

void PolygonCollider2D::Create(const Rigidbody2D* excluded)
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        m_ErrorState = 1;
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f m;
    CalculateBodyAndMatrix(excluded, body, m);
    std::vector<b2PolygonShape> pieces;
    DecomposeToSolverPolygons(m, pieces);
    if (pieces.empty())
    {
        m_ErrorState = 1;
        return;
    }
    // These pointers lead into pieces, which must not grow or go away before CreateFixtures
    // returns.
    std::vector<b2Shape*> shapes;
    shapes.reserve(pieces.size());
    for (b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef def;
    CreateFixtures(m, def, body, &shapes);
}

void PolygonCollider2D::DecomposeToSolverPolygons(const Matrix4x4f& m, std::vector<b2PolygonShape>& shapes)
{
    TessellatorHandle handle;
    if (handle.tess == nullptr)
        return;
    const Vector2f offset = GetOffset();
    int added = 0;
    std::vector<float> buffer;
    // All paths go into one tessellation, since holes and overlaps only come out when the contours
    // are seen together.
    for (int i = 0; i < m_Points.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = m_Points.GetPath(i);
        if (path.size() < 3)
            continue;
        buffer.clear();
        bool usable = true;
        for (const Vector2f& p : path)
        {
            const Vector3f q = m.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || q.x * q.x + q.y * q.y + q.z * q.z > kFarSquared)
            {
                usable = false;
                break;
            }
            const size_t n = buffer.size();
            // Compares with the last point kept, not the last one read, so a run of tiny steps
            // still yields a point once it has moved far enough.
            if (n == 0 || DistanceSquared(q.x, q.y, buffer[n - 2], buffer[n - 1]) > kPolygonWeldSquared)
            {
                buffer.push_back(q.x);
                buffer.push_back(q.y);
            }
        }
        // One bad point discards the whole path: it is then added as a contour of no points.
        if (!usable)
            buffer.clear();
        tessAddContour(handle.tess, 2, buffer.data(), int(2 * sizeof(float)), int(buffer.size() / 2));
        ++added;
    }
    if (added == 0)
        return;
    // Under the odd rule a square inside another is a hole whichever way it runs: its inside has
    // winding 2 or 0, both even.
    if (tessTesselate(handle.tess, TESS_WINDING_ODD, TESS_POLYGONS, kMaxPieceVertices, 2, nullptr) != 1)
        return;
    const int count = tessGetElementCount(handle.tess);
    // Both arrays belong to the tessellator, so the handle has to outlive the loop below.
    const TESSindex* elements = tessGetElements(handle.tess);
    const TESSreal* vertices = tessGetVertices(handle.tess);
    if (count <= 0 || elements == nullptr || vertices == nullptr)
        return;
    shapes.reserve(shapes.size() + size_t(count));
    for (int e = 0; e < count; ++e)
    {
        b2Vec2 kept[kMaxPieceVertices];
        int keptCount = 0;
        for (int k = 0; k < kMaxPieceVertices; ++k)
        {
            // Each piece owns 8 slots, so piece 2 starts at slot 16; a piece with fewer vertices
            // ends at the first TESS_UNDEF.
            const TESSindex index = elements[e * kMaxPieceVertices + k];
            if (index == TESS_UNDEF)
                break;
            const b2Vec2 v(vertices[2 * index], vertices[2 * index + 1]);
            if (keptCount == 0 || DistanceSquared(v.x, v.y, kept[keptCount - 1].x, kept[keptCount - 1].y) > kPolygonWeldSquared)
                kept[keptCount++] = v;
        }
        // Welding can leave fewer than 3 vertices. Such a piece is skipped and the others are
        // still built; if none remains, Create replaces this 2 with 1.
        if (keptCount < 3 || !IsValidSolverPolygon(kept, keptCount))
        {
            m_ErrorState = 2;
            continue;
        }
        b2PolygonShape piece;
        piece.m_radius = b2_runtimeSettings.polygonRadius;
        piece.Set(kept, keptCount);
        shapes.push_back(piece);
    }
}
