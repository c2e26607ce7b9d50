#pragma once
// The camera-facing line strip that line and trail renderers draw: two
// vertices a point, offset across the view direction, in camera space, with
// width and colour blended along the line and u running from 0 to 1. The
// strip is drawn as a triangle strip with the camera-to-world matrix as the
// world matrix.
// Threading: any thread; reads gGraphicsCaps' vertex colour order.
// Ownership: the caller provides the output (2 x count vertices), the points
// and the bounds box. Errors: none; count must be at least 2.
#include <cstddef>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class MinMaxAABB;

// One output vertex: the default layout of channels Vertex, Color, TexCoord0.
struct LineStripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineStripVertex) == 24, "the strip's vertex stride");

struct LineParameters
{
    LineStripVertex* outVertices = nullptr;
    MinMaxAABB* outAABB = nullptr;
    // Five colours blended along the line; null uses start and end colour.
    const ColorRGBA32* gradient = nullptr;
    ColorRGBA32 color1;
    ColorRGBA32 color2;
    Matrix4x4f cameraTransform = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
};

// The 2D part of cross(a, b) normalised and scaled by halfWidth; (0, 0)
// when it has no length (a segment along the view ray).
void CalculateStripSide(Vector2f& out, const Vector3f& a, const Vector3f& b, float halfWidth);

// Writes 2 x count vertices and grows *outAABB by every (untransformed) point.
void BuildLineStrip(const LineParameters& params, const Vector3f* points, int count);

// The colour at t of a five-colour table, blended two channels at a time in
// 8-bit fixed point; the last colour is approached but not reached.
ColorRGBA32 EvaluateLineGradient(const ColorRGBA32* table, float t);
