#pragma once
// EdgeCollider2D (class 68): one open chain fixture through its points.
// Points closer than the weld distance to the last kept one are dropped; fewer
// than two left builds nothing and sets errorState 1.
// Threading: main thread only.
#include <vector>

#include "Runtime/Physics2D/Collider2D.h"

class EdgeCollider2D final : public Collider2D
{
    REGISTER_DERIVED_CLASS(EdgeCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody2D* excluded) override;

    const std::vector<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return int(m_Points.size()); }
    int GetEdgeCount() const { return int(m_Points.size()) - 1; }
    // False, keeping the old points, for fewer than two.
    bool SetPoints(const Vector2f* points, int count);

protected:
    ~EdgeCollider2D() override;

private:
    // The stored element: a Vector2f field of its own.
    struct StoredPoint
    {
        float x = 0.0f, y = 0.0f;
        static constexpr const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    std::vector<Vector2f> m_Points{Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
};

void RegisterClass_EdgeCollider2D();

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<StoredPoint> points;
    if (!transfer.IsReading())
        for (const Vector2f& p : m_Points)
            points.push_back(StoredPoint{p.x, p.y});
    transfer.Transfer(points, "m_Points", TransferMetaFlags(0x10));
    if (transfer.IsReading())
    {
        m_Points.clear();
        for (const StoredPoint& p : points)
            m_Points.emplace_back(p.x, p.y);
    }
}
