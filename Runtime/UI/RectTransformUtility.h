#pragma once
// Screen-point tests against UI rectangles and snapping of UI geometry to
// whole pixels of a canvas, for the scripts' rect transform utility.
// Threading: main thread only. Nothing here changes the objects it reads
// or logs; missing or unusable inputs return the input unchanged (a
// missing rect transform gives the zero rect).
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

// Without a camera the point is in overlay pixels and edges count as inside.
bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Camera* camera);
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, const Canvas* canvas);

// How far the parents of element (up to canvasRect) fall short of whole pixels, in canvas units.
Vector3f AccumulatedPixelOffset(const Transform& element, const Transform* canvasRect, float scale);
