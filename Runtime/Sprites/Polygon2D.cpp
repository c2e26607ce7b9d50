/*
 * Edits a list of closed point paths, for callers that set points directly and for
 * GenerateFromSprite, which has a sprite append its outline here and then shifts the result. A new
 * polygon starts as the default square, so code that wants only its own paths has to replace or
 * clear that first.
 */
#include "Runtime/Sprites/Polygon2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Sprites/Sprite.h"

void Polygon2D::Default() { m_Paths.assign(1, Path{Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)}); }

void Polygon2D::SetPoints(const Vector2f* points, int count)
{
    // Null points or a count of zero or less still leave one path, an empty one.
    m_Paths.assign(1, Path());
    if (points != nullptr && count > 0)
        m_Paths[0].assign(points, points + count);
}

void Polygon2D::SetPathCount(int count) { m_Paths.resize(count > 0 ? size_t(count) : 0); }

bool Polygon2D::SetPath(int index, const Path& path)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.emplace_back();
    if (index < 0 || size_t(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return false;
    }
    m_Paths[size_t(index)] = path;
    return true;
}

int Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const Path& path : m_Paths)
        total += path.size();
    return int(total);
}

void Polygon2D::Offset(const Vector2f& offset)
{
    if (offset.x == 0 && offset.y == 0)
        return;
    for (Path& path : m_Paths)
        for (Vector2f& p : path)
            p = Vector2f(p.x + offset.x, p.y + offset.y);
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection)
{
    // Cleared first because GenerateOutline can return without touching the paths, and the old
    // ones would otherwise remain.
    Clear();
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, *this, 0);
    Offset(offset);
}
