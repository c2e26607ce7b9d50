/*
 * Turns world points into a camera-facing ribbon and draws it through the dynamic vertex buffer.
 * DrawLineStrip reserves a chunk, points its own copy of the parameters at it and calls
 * BuildLineStrip, which walks the points once and writes two vertices for each. CalculateStripSide
 * supplies the sideways offset there, and EvaluateLineGradient or ColorLerp the colour. The chunk
 * is released before it is drawn, and the world matrix has to undo the view transform already
 * applied to the vertices.
 */
#include "Runtime/Renderers/LineBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Renderers/RendererFields.h"

// The camera sits at the origin of camera space, so a is also the view ray to the point. With a =
// (0, 0, -5), b = (-1, 0, 0) and halfWidth 0.5 the cross part is (0, 5), its length 5, and out
// becomes (0, 0.5).
void CalculateStripSide(Vector2f& out, const Vector3f& a, const Vector3f& b, float halfWidth)
{
    out.x = a.y * b.z - b.y * a.z;
    out.y = b.x * a.z - a.x * b.z;
    const float length = std::sqrt(out.x * out.x + out.y * out.y);
    if (length > 0.0f)
    {
        const float scale = halfWidth / length;
        out.x *= scale;
        out.y *= scale;
    }
    else
        out = Vector2f(0.0f, 0.0f);
}

ColorRGBA32 EvaluateLineGradient(const ColorRGBA32* table, float t)
{
    // 262143 is 4 x 65536 - 1, so the top bits pick one of four spans and the low 16 bits the
    // place within it. t = 0.25 rounds to 65536, which is index 1 with weight 0; t = 1 gives index
    // 3 with weight 255 of 256.
    const int f = RoundfToIntPositive(t * 262143.0f);
    // Entry index + 1 is read too, so 3 is the highest index a five-colour table allows.
    const int index = std::clamp(f >> 16, 0, 3);
    const uint32_t weight = uint32_t(f & 0xFFFF) >> 8;
    const uint32_t a = table[index].GetUInt32();
    const uint32_t b = table[index + 1].GetUInt32();
    // Red with blue, then green with alpha: borrows between the two fields
    // of a pair cancel once the result is masked.
    const uint32_t aRB = a & 0x00FF00FFu, bRB = b & 0x00FF00FFu;
    const uint32_t aGA = (a >> 8) & 0x00FF00FFu, bGA = (b >> 8) & 0x00FF00FFu;
    const uint32_t rb = (aRB + (((bRB - aRB) * weight) >> 8)) & 0x00FF00FFu;
    const uint32_t ga = (aGA + (((bGA - aGA) * weight) >> 8)) & 0x00FF00FFu;
    return ColorRGBA32(rb | (ga << 8));
}

namespace
{
// The start and end colours as fractions, computed once per strip.
struct ColorLerp
{
    float start[4], end[4];
    ColorLerp(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        for (int c = 0; c < 4; ++c)
        {
            start[c] = float(a[c]) / 255.0f;
            end[c] = float(b[c]) / 255.0f;
        }
    }
    ColorRGBA32 At(float t) const
    {
        // Clamping comes before the scaling, so the half added for rounding cannot carry past 255:
        // halfway from 0 to 255 gives 127.5 + 0.5 = 128, and full gives 255.5, cut to 255.
        float v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = std::min(std::max(start[c] * (1.0f - t) + end[c] * t, 0.0f), 1.0f) * 255.0f + 0.5f;
        return ColorRGBA32(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
    }
};
} // namespace

void BuildLineStrip(const LineParameters& params, const Vector3f* points, int count)
{
    // Locals throughout: the output could alias the parameters, which would
    // make every write reload them.
    const Matrix4x4f view = params.cameraTransform;
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    // A single point would make t 0 / 0, hence the minimum of two.
    const float last = float(count - 1);
    const float startWidth = params.startWidth, endWidth = params.endWidth;
    const ColorRGBA32* gradient = params.gradient;
    const ColorLerp lerp(params.color1, params.color2);
    LineStripVertex* out = params.outVertices;
    MinMaxAABB box = params.outAABB != nullptr ? *params.outAABB : MinMaxAABB();

    // The last point keeps the segment before it.
    Vector3f current = view.MultiplyPoint3(points[0]);
    Vector3f delta(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        Vector3f next = current;
        if (i + 1 < count)
        {
            next = view.MultiplyPoint3(points[i + 1]);
            delta = current - next;
        }
        const float t = float(i) / last;
        // Widths 1 to 3 over three points give half widths 0.5, 1 and 1.5.
        const float halfWidth = (startWidth * (1.0f - t) + endWidth * t) * 0.5f;
        Vector2f side;
        CalculateStripSide(side, current, delta, halfWidth);

        ColorRGBA32 color = gradient != nullptr ? EvaluateLineGradient(gradient, t) : lerp.At(t);
        if (swizzle)
            color = SwizzleColorRGBA32(color);

        out[0].position = Vector3f(current.x - side.x, current.y - side.y, current.z);
        out[0].color = color;
        out[0].uv = Vector2f(t, 1.0f);
        out[1].position = Vector3f(current.x + side.x, current.y + side.y, current.z);
        out[1].color = color;
        out[1].uv = Vector2f(t, 0.0f);
        out += 2;
        box.Encapsulate(points[i]);
        // Carried over so that each point is transformed once.
        current = next;
    }
    if (params.outAABB != nullptr)
        *params.outAABB = box;
}

// params is a copy, so the pointers and the matrix set below do not reach the caller's settings.
bool DrawLineStrip(LineParameters params, const ColorRGBA32* gradient, const Vector3f* points, int count, const Camera& camera,
                   const MaterialPropertyBlock* block, const ChannelAssigns& channels, MinMaxAABB* bounds)
{
    if (count < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const uint32_t vertices = uint32_t(count) * 2;
    if (!vbo.GetChunk(sizeof(LineStripVertex), vertices, 0, kPrimitiveTriangleStrip, chunk))
        return false;
    MinMaxAABB scratch;
    params.outVertices = static_cast<LineStripVertex*>(chunk.vertices);
    params.outAABB = bounds != nullptr ? bounds : &scratch;
    params.gradient = gradient;
    params.cameraTransform = camera.GetWorldToCameraMatrix();
    BuildLineStrip(params, points, count);
    vbo.ReleaseChunk(chunk, vertices, 0);
    device.SetWorldMatrix(camera.GetCameraToWorldMatrix());
    if (block != nullptr)
        device.SetShaderProperties(*block);
    // The offsets follow LineStripVertex: 12 bytes of position, 4 of colour, then uv at 16.
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    vbo.DrawChunk(chunk, channels, device.GetVertexDeclaration(layout), 0, 0, 0, 0, 0);
    return true;
}
