#pragma once
// Polygon2D: a list of closed 2D paths (the last point joins the first), the
// shape of a polygon collider. A plain value with a few editing operations.
// Threading: none of its own. Errors: an out-of-range SetPath logs
// "Failed setting path. Index is out of bounds." and changes nothing.
#include <vector>

#include "Runtime/Math/Vector2.h"

class Polygon2D
{
public:
    using Path = std::vector<Vector2f>;

    Polygon2D() { Default(); }

    // One path: the square (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Default();
    void Clear() { m_Paths.clear(); }
    // Exactly one path, a copy of the points.
    void SetPoints(const Vector2f* points, int count);
    // Shrinking drops trailing paths, growing appends empty ones.
    void SetPathCount(int count);
    int GetPathCount() const { return int(m_Paths.size()); }
    // Index 0 on a polygon without paths adds the path first.
    bool SetPath(int index, const Path& path);
    // The index must be valid.
    const Path& GetPath(int index) const { return m_Paths[size_t(index)]; }
    int GetTotalPointCount() const;

    static constexpr const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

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

    std::vector<Path> m_Paths;
};

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    std::vector<std::vector<StoredPoint>> paths;
    if (!transfer.IsReading())
    {
        paths.resize(m_Paths.size());
        for (size_t i = 0; i < m_Paths.size(); ++i)
            for (const Vector2f& p : m_Paths[i])
                paths[i].push_back(StoredPoint{p.x, p.y});
    }
    transfer.Transfer(paths, "m_Paths");
    if (transfer.IsReading())
    {
        m_Paths.assign(paths.size(), Path());
        for (size_t i = 0; i < paths.size(); ++i)
        {
            m_Paths[i].reserve(paths[i].size());
            for (const StoredPoint& p : paths[i])
                m_Paths[i].emplace_back(p.x, p.y);
        }
    }
}
