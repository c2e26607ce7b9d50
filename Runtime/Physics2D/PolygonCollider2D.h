#pragma once
// PolygonCollider2D (class 60): closed paths, possibly concave, overlapping
// or with holes, decomposed at every build into convex solver polygons of
// at most 8 vertices under the odd winding rule, one fixture each. Paths
// with a point that is not finite or beyond 1e6 from the shape frame's
// origin are left out whole; pieces the solver would refuse are dropped
// (errorState 2), and with none left there is no fixture (errorState 1).
// Threading: main thread only. Errors: nothing is logged.
#include <vector>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Sprites/Polygon2D.h"

class b2PolygonShape;

class PolygonCollider2D final : public Collider2D
{
    REGISTER_DERIVED_CLASS(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    // The outline of the sprite renderer's sprite (with its holes), else a
    // pentagon about the renderer's bounds, else the unit pentagon.
    void SmartReset() override;
    void Create(const Rigidbody2D* excluded) override;

    const Polygon2D& GetPolygon() const { return m_Points; }
    Polygon2D& GetPolygon() { return m_Points; }
    // After every change of the paths through GetPolygon.
    void RebuildAfterPathChange() { Recreate(true, nullptr); }
    // One regular polygon, its first point straight above the offset,
    // running clockwise.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild);
    // The pieces in solver space, appended to shapes; empty when none.
    void DecomposeToSolverPolygons(const Matrix4x4f& shapeMatrix, std::vector<b2PolygonShape>& shapes);

protected:
    ~PolygonCollider2D() override;

private:
    Polygon2D m_Points;
};

void RegisterClass_PolygonCollider2D();

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points", TransferMetaFlags(0x10));
}
