#pragma once
// Projection helpers shared by the camera, the render loops and image
// effects: rounding pixel rectangles, the six planes of a clip matrix, and
// projecting and unprojecting single points through given matrices.
// Plain functions: any thread, no allocation.
// Errors: a point that cannot be projected or unprojected answers
// (0, 0, 0) and false.
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

// X = floor(x + 0.5); the width runs to the truncated right edge.
RectT<int> RoundRectToInt(const Rectf& rect);
// Truncated toward 0; NaN gives 0 and huge values are clamped to ±2^29.
int FloatToIntClamped(float value);
float Clamp01(float value);

// Left, right, bottom, top, near, far; each normalized by its normal's length.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6]);
void ExtractProjectionNearPlane(const Matrix4x4f& m, Plane& plane);

// Pixels with z the distance in front of the camera.
bool WorldToScreenPointWithMatrices(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                                    const RectT<int>& rect, Vector3f& out);
// p.z is the distance in front of the camera.
bool ScreenToWorldPointWithMatrices(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                                    const RectT<int>& rect, Vector3f& out);
