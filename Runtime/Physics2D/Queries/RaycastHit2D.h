#pragma once
// The hit record of the 2D queries, in the managed structure's field order;
// the bindings swap the collider for its wrapper.
#include "Runtime/Math/Vector2.h"

class Collider2D;

struct RaycastHit2D
{
    // Where the cast shape's centre was at the hit; the point itself for rays.
    Vector2f centroid{0, 0};
    Vector2f point{0, 0};
    Vector2f normal{0, 0};
    // 0 when the fraction is 0.
    float distance = 0;
    // Of the query's length, or the distance travelled for an infinite one.
    float fraction = 0;
    Collider2D* collider = nullptr;
};
