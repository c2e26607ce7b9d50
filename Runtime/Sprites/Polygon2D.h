#pragma once
// Closed 2D paths: the shape of the 2D polygon collider and the target a
// sprite's outline is generated into. A plain value: one thread at a time.
// Bad indices log and change nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"

class Sprite;

class Polygon2D
{
public:
    using Path = std::vector<Vector2f>;

    Polygon2D() { Default(); }

    // One clockwise square path (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Default();
    void Clear() { m_Paths.clear(); }
    // Exactly one path, a copy of the points.
    void SetPoints(const Vector2f* points, int count);
    void SetPathCount(int count);
    int GetPathCount() const { return int(m_Paths.size()); }
    // Index 0 on an empty polygon adds the path; other indices must exist
    // (false, with the message, when one does not).
    bool SetPath(int index, const Path& path);
    const Path& GetPath(int index) const { return m_Paths[size_t(index)]; }
    int GetTotalPointCount() const;
    // Adds offset to every point.
    void Offset(const Vector2f& offset);
    // Takes the paths of a generated outline (local units).
    void SetPaths(std::vector<Path> paths) { m_Paths = std::move(paths); }
    // Replaces every path with the sprite's outline and holes (local units of
    // the sprite, no extrusion), each point moved by offset; no path when the
    // sprite's texture is missing or unreadable (the latter logged).
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection);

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
        for (const Path& path : m_Paths)
        {
            paths.emplace_back();
            for (const Vector2f& p : path)
                paths.back().push_back(StoredPoint{p.x, p.y});
        }
    }
    transfer.Transfer(paths, "m_Paths");
    if (transfer.IsReading())
    {
        m_Paths.clear();
        for (const std::vector<StoredPoint>& stored : paths)
        {
            m_Paths.emplace_back();
            for (const StoredPoint& p : stored)
                m_Paths.back().push_back(Vector2f(p.x, p.y));
        }
    }
}
