/*
 * Builds four camera-dependent vertices per particle for the billboard, stretched and horizontal
 * or vertical modes. SetupParticleRenderContext must run first: it derives the matrices, size
 * limit, tile factors, axes and normal terms that the generators only read. GenerateParticleQuads
 * then picks a generator by mode. Each generator limits the size, builds world-space corners, and
 * drops quads with non-finite corners, so the output is packed and the returned quad count can be
 * smaller than the particle count.
 */
#include "Runtime/Particles/ParticleQuads.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
// Lower corner of the current tile (uc, vc) and of the next one (un, vn), the weight between them,
// and the tile size. The defaults span the whole texture with no blending, which is what a system
// without frames needs.
struct SheetUV
{
    float uc = 0, vc = 0, un = 0, vn = 0, blend = 0, w = 1, hgt = 1;
};

SheetUV CalculateSheetUV(const ParticleRenderContext& c, const ParticleRenderAttributes& attributes, size_t i)
{
    SheetUV s;
    if (!c.hasFrames)
        return s;
    // On a sheet of 4 by 2 tiles, 0.7 gives frame 5.6: tile 5 with a blend of 0.6 towards tile 6.
    // Tile 5 is column 1 of row 1, so uc is 0.25 and vc is 0.
    const float frame = attributes.sheetFrame[i] * c.totalFrames;
    const int k = int(frame);
    s.blend = frame - float(k);
    s.uc = float(k % c.tilesX) * c.invTilesX;
    // Rows count downwards from the top of the texture while v grows upwards, so row 0 starts at 1
    // - invTilesY.
    s.vc = (1.0f - c.invTilesY) - float(k / c.tilesX) * c.invTilesY;
    const int next = k + 1;
    s.un = float(next % c.tilesX) * c.invTilesX;
    s.vn = (1.0f - c.invTilesY) - float(next / c.tilesX) * c.invTilesY;
    s.w = c.invTilesX;
    s.hgt = c.invTilesY;
    return s;
}

// Half the particle's size after the screen-size limit. BillboardQuads has the same calculation
// written out in its loop, so a change to one has to be made in both.
float HalfSize(const ParticleRenderContext& c, const Vector3f& position, float size)
{
    const Matrix4x4f& m = c.viewTimesLocalToWorld;
    // Only the view-space depth is needed, so just the third row of the matrix is applied.
    const float z = m.Get(2, 0) * position.x + m.Get(2, 1) * position.y + m.Get(2, 2) * position.z + m.Get(2, 3);
    // In perspective the slope is negative and points ahead have a negative z, so the limit grows
    // with distance. With a slope of -1 and z = -4 the limit is 4, and a size of 6 gives a half
    // size of 2.
    const float limit = z * c.maxSizeSlope + c.maxSizeOffset;
    // Behind the camera (and for a NaN limit) nothing is limited.
    if (limit < 0.0f || std::isnan(limit))
        return 0.5f * size;
    return 0.5f * std::min(size, limit);
}

bool AllFinite(const Vector3f* v, int n)
{
    // An infinity or NaN in any component survives the additions, so a single test covers them
    // all. Finite values so large that their sum overflows are rejected too.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += v[i].x + v[i].y + v[i].z;
    return std::isfinite(sum);
}

// Corners in order with their normals; false (nothing written) when any
// value is not finite.
bool WriteQuad(ParticleVertex* out, const Vector3f corners[4], const Vector3f normals[4], ColorRGBA32 color, const SheetUV& s)
{
    // Finite corners make finite offsets, and so finite normals.
    if (!AllFinite(corners, 4))
        return false;
    // The order must match the corners: low u and high v first, then high u, then down to low v
    // and back.
    const Vector2f uv[4] = {{s.uc, s.vc + s.hgt}, {s.uc + s.w, s.vc + s.hgt}, {s.uc + s.w, s.vc}, {s.uc, s.vc}};
    const Vector2f next[4] = {{s.un, s.vn + s.hgt}, {s.un + s.w, s.vn + s.hgt}, {s.un + s.w, s.vn}, {s.un, s.vn}};
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = corners[k];
        out[k].normal = normals[k];
        out[k].color = color;
        out[k].uv = uv[k];
        out[k].uvNextAndBlend = Vector4f(next[k].x, next[k].y, s.blend, 0.0f);
    }
    return true;
}

// The billboard and oriented corner pattern: P + R, P + U, P - R, P - U.
bool WriteCrossQuad(ParticleVertex* out, const ParticleRenderContext& c, const Vector3f& p, const Vector3f& rw, const Vector3f& uw,
                    ColorRGBA32 color, const SheetUV& s)
{
    // rw and uw are half-diagonals, not half-edges, so adding and subtracting them gives the
    // corners in order around the quad.
    const Vector3f corners[4] = {p + rw, p + uw, p - rw, p - uw};
    // Each normal leans towards its own corner by normalBend, which gives the flat quad a rounded
    // look under lighting.
    const Vector3f normals[4] = {c.flatNormal + rw * c.normalBend, c.flatNormal + uw * c.normalBend, c.flatNormal - rw * c.normalBend,
                                 c.flatNormal - uw * c.normalBend};
    return WriteQuad(out, corners, normals, color, s);
}
}

void SetupParticleRenderContext(ParticleRenderContext& c, const Matrix4x4f& viewMatrix, const Matrix4x4f& localToWorld,
                                const ParticleSystemRendererData& settings, bool orthographic, float farPlaneWidth, float farDistance,
                                const Vector3f& cameraVelocityWorld, int tilesX, int tilesY, bool hasFrames)
{
    c.viewMatrix = viewMatrix;
    c.localToWorld = localToWorld;
    c.viewTimesLocalToWorld = viewMatrix * localToWorld;
    // Has to precede the normal setup at the end, which takes flatNormal through this matrix.
    InvertMatrix4x4General3D(viewMatrix.m_Data, c.cameraToWorld.m_Data);
    c.cameraVelocityView = viewMatrix.MultiplyVector3(cameraVelocityWorld);
    if (orthographic)
    {
        // Without perspective the apparent size does not change with depth, so the limit is a
        // constant.
        c.maxSizeSlope = 0.0f;
        c.maxSizeOffset = farPlaneWidth * settings.maxParticleSize;
    }
    else
    {
        // The plane's width shrinks in proportion to depth. A far width of 20 at distance 10 with
        // maxParticleSize 0.5 gives a slope of -1, so a particle 4 units ahead may be at most 4
        // wide.
        c.maxSizeSlope = -farPlaneWidth * settings.maxParticleSize / farDistance;
        c.maxSizeOffset = 0.0f;
    }
    // At least one tile each way keeps the divisions below and the modulo in CalculateSheetUV away
    // from zero.
    c.tilesX = std::max(tilesX, 1);
    c.tilesY = std::max(tilesY, 1);
    c.totalFrames = float(c.tilesX * c.tilesY);
    c.invTilesX = 1.0f / float(c.tilesX);
    c.invTilesY = 1.0f / float(c.tilesY);
    c.hasFrames = hasFrames;

    const int mode = settings.renderMode;
    // These starting axes span the world's horizontal plane, as horizontal billboards need;
    // vertical ones replace both.
    Vector3f a(-1, 0, 0), b(0, 0, 1);
    if (mode == kParticleRenderVerticalBillboard)
    {
        b = Vector3f(0, 1, 0);
        const Vector3f cross = Cross(Vector3f(0, 1, 0), viewMatrix.MultiplyVector3(Vector3f(0, 0, 1)));
        const float length = Magnitude(cross);
        // When the two directions are nearly parallel the cross product is too short to normalise.
        // A zero axis avoids dividing by almost nothing, and the quad collapses to a line.
        a = length > 1e-5f ? cross / length : Vector3f(0, 0, 0);
    }
    // Kept in view space; GenerateOrientedQuads takes its corner offsets back to world space.
    c.axisA = viewMatrix.MultiplyVector3(a);
    c.axisB = viewMatrix.MultiplyVector3(b);

    // normalDirection scales a quarter turn, converted to radians. At 0 the sine is 0 and the
    // normals point purely outwards to the corners; at 1 the cosine is practically 0 and all four
    // share flatNormal.
    const float alpha = float(double(settings.normalDirection) * 90.0 * 0.01745329238474369);
    Vector3f t(0, 0, 1);
    if (mode == kParticleRenderHorizontalBillboard || mode == kParticleRenderVerticalBillboard)
    {
        const Vector3f ab = Cross(c.axisA, c.axisB);
        const float length = Magnitude(ab);
        t = length > 1e-5f ? viewMatrix.MultiplyVector3(ab / length) : Vector3f(0, 0, 0);
    }
    c.flatNormal = c.cameraToWorld.MultiplyVector3(t * std::sin(alpha));
    // Billboard corner offsets are sqrt(2) times the half size long, while the other modes bend by
    // offsets of one half size. The factor 1 / sqrt(2) evens this out.
    c.normalBend = std::cos(alpha) * (mode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
}

namespace
{
// Every fifth element of the flat array lies on the diagonal. The comparison is exact on purpose
// of correctness: a matrix off by the smallest amount still gets the full transform.
bool IsExactIdentity(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (m.m_Data[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}

// Billboards without sheet frames (the common case) take constant UVs; a
// system in world space skips its identity transform.
template<bool kFrames, bool kLocal>
size_t BillboardQuads(ParticleVertex* out, const ParticleRenderContext& c, const ParticleSystemParticles& ps,
                      const ParticleRenderAttributes& attributes, size_t first, size_t end)
{
    // The same corners that a default SheetUV would produce in WriteQuad.
    static constexpr Vector2f kPlainUV[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    const Vector3f* positions = ps.position.data();
    const float* rotations = ps.rotation.data();
    const float* sizes = attributes.size;
    const ColorRGBA32* colors = attributes.color;
    const Matrix4x4f& m = c.viewTimesLocalToWorld;
    const float zx = m.Get(2, 0), zy = m.Get(2, 1), zz = m.Get(2, 2), zw = m.Get(2, 3);
    // The first two columns of cameraToWorld are the camera's right and up directions in world
    // space.
    const Vector3f camX(c.cameraToWorld.Get(0, 0), c.cameraToWorld.Get(1, 0), c.cameraToWorld.Get(2, 0));
    const Vector3f camY(c.cameraToWorld.Get(0, 1), c.cameraToWorld.Get(1, 1), c.cameraToWorld.Get(2, 1));
    const Vector3f flat = c.flatNormal;
    const float bend = c.normalBend;
    ParticleVertex* v = out;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f& position = positions[i];
        const float z = zx * position.x + zy * position.y + zz * position.z + zw;
        const float limit = z * c.maxSizeSlope + c.maxSizeOffset;
        const float size = sizes[i];
        // Behind the camera (and for a NaN limit) nothing is limited.
        const float h = 0.5f * (limit < 0.0f || std::isnan(limit) ? size : std::min(size, limit));
        const float sn = std::sin(rotations[i]) * h;
        const float cs = std::cos(rotations[i]) * h;
        // At rotation 0, sn is 0 and cs is h, so rw points up and left and uw up and right. The
        // corners then run upper left, upper right, lower right, lower left, in step with the UVs.
        const Vector3f rw = camX * (sn - cs) + camY * (cs + sn);
        const Vector3f uw = camX * (cs + sn) + camY * (cs - sn);
        const Vector3f p = kLocal ? c.localToWorld.MultiplyPoint3(position) : position;
        const Vector3f corners[4] = {p + rw, p + uw, p - rw, p - uw};
        // Finite corners make finite offsets, and so finite normals.
        if (!AllFinite(corners, 4))
            continue;
        const Vector3f offsets[4] = {rw, uw, -rw, -uw};
        const ColorRGBA32 color = colors[i];
        if constexpr (kFrames)
        {
            const SheetUV sheet = CalculateSheetUV(c, attributes, i);
            const Vector2f uv[4] = {{sheet.uc, sheet.vc + sheet.hgt},
                                    {sheet.uc + sheet.w, sheet.vc + sheet.hgt},
                                    {sheet.uc + sheet.w, sheet.vc},
                                    {sheet.uc, sheet.vc}};
            const Vector2f next[4] = {{sheet.un, sheet.vn + sheet.hgt},
                                      {sheet.un + sheet.w, sheet.vn + sheet.hgt},
                                      {sheet.un + sheet.w, sheet.vn},
                                      {sheet.un, sheet.vn}};
            for (int k = 0; k < 4; ++k)
            {
                v[k].position = corners[k];
                v[k].normal = flat + offsets[k] * bend;
                v[k].color = color;
                v[k].uv = uv[k];
                v[k].uvNextAndBlend = Vector4f(next[k].x, next[k].y, sheet.blend, 0.0f);
            }
        }
        else
        {
            for (int k = 0; k < 4; ++k)
            {
                v[k].position = corners[k];
                v[k].normal = flat + offsets[k] * bend;
                v[k].color = color;
                v[k].uv = kPlainUV[k];
                v[k].uvNextAndBlend = Vector4f(kPlainUV[k].x, kPlainUV[k].y, 0.0f, 0.0f);
            }
        }
        // Reached only for a quad that was written, so a skipped particle leaves no gap and quad n
        // need not belong to particle first + n.
        v += 4;
    }
    return size_t(v - out) / 4;
}
} // namespace

size_t GenerateBillboardQuads(ParticleVertex* out, const ParticleRenderContext& c, const ParticleSystemRendererData&,
                              const ParticleSystemParticles& ps, const ParticleRenderAttributes& attributes, size_t first, size_t end)
{
    // Both choices are the same for the whole batch, so they are made once here and compiled into
    // the loop instead of being tested per particle.
    const bool local = !IsExactIdentity(c.localToWorld);
    if (c.hasFrames)
        return local ? BillboardQuads<true, true>(out, c, ps, attributes, first, end)
                     : BillboardQuads<true, false>(out, c, ps, attributes, first, end);
    return local ? BillboardQuads<false, true>(out, c, ps, attributes, first, end)
                 : BillboardQuads<false, false>(out, c, ps, attributes, first, end);
}

size_t GenerateStretchedQuads(ParticleVertex* out, const ParticleRenderContext& c, const ParticleSystemRendererData& settings,
                              const ParticleSystemParticles& ps, const ParticleRenderAttributes& attributes, size_t first, size_t end)
{
    size_t written = 0;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f& position = ps.position[i];
        const float size = attributes.size[i];
        const float h = HalfSize(c, position, size);
        const Vector3f p = c.localToWorld.MultiplyPoint3(position);
        const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
        // Motion as seen in view space, less a share of the camera's own movement, so the streak
        // can follow relative speed.
        const Vector3f vv = c.viewTimesLocalToWorld.MultiplyVector3(v) - c.cameraVelocityView * settings.cameraVelocityScale;
        // Products and sum are in double, and only the result is narrowed to float.
        const float l2 = float(double(vv.x) * vv.x + double(vv.y) * vv.y + double(vv.z) * vv.z);
        Vector3f tail = p;
        Vector3f side(h, 0.0f, 0.0f);
        // Below this speed there is no usable direction. The tail stays on the head, so the quad
        // has no area but is still written and counted.
        if (l2 > 1e-5f)
        {
            const Vector3f pv = c.viewMatrix.MultiplyPoint3(p);
            // Multiplied by vv this gives a streak of lengthScale * size + velocityScale * speed.
            // With speed 4, size 1, lengthScale 2 and velocityScale 0.5, k is 1 and the streak is
            // 4 long. The unlimited size is used, so the screen limit narrows the quad without
            // shortening it.
            const float k = settings.lengthScale * size / std::sqrt(l2) + settings.velocityScale;
            const Vector3f tv = pv - vv * k;
            tail = c.cameraToWorld.MultiplyPoint3(tv);
            // The x and y of the cross product of tail and head as seen from the camera:
            // perpendicular to the streak, so the width is turned to the viewer.
            Vector2f d(tv.y * pv.z - tv.z * pv.y, tv.z * pv.x - tv.x * pv.z);
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            // Zero when the streak points straight at the camera; d then stays zero and the quad
            // has no width.
            if (length > 0.0f)
                d = Vector2f(d.x / length, d.y / length);
            side = Vector3f(d.x * h, d.y * h, 0.0f);
        }
        const Vector3f s = c.cameraToWorld.MultiplyVector3(side);
        const Vector3f corners[4] = {p + s, tail + s, tail - s, p - s};
        const Vector3f bend = s * c.normalBend;
        // Head and tail on the same side share a normal, so shading varies across the streak and
        // not along it.
        const Vector3f normals[4] = {c.flatNormal + bend, c.flatNormal + bend, c.flatNormal - bend, c.flatNormal - bend};
        if (WriteQuad(out + written * 4, corners, normals, attributes.color[i], CalculateSheetUV(c, attributes, i)))
            ++written;
    }
    return written;
}

size_t GenerateOrientedQuads(ParticleVertex* out, const ParticleRenderContext& c, const ParticleSystemRendererData&,
                             const ParticleSystemParticles& ps, const ParticleRenderAttributes& attributes, size_t first, size_t end)
{
    size_t written = 0;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f& position = ps.position[i];
        const float h = HalfSize(c, position, attributes.size[i]);
        // The extra 45 degrees turns the axes into diagonals: at rotation 0 rw points halfway
        // between axisA and axisB and uw halfway between axisB and the reverse of axisA.
        const float theta = ps.rotation[i] + 0.78539812564849854f;
        const float sn = std::sin(theta) * h;
        const float cs = std::cos(theta) * h;
        const Vector3f rw = c.cameraToWorld.MultiplyVector3(c.axisA * cs + c.axisB * sn);
        const Vector3f uw = c.cameraToWorld.MultiplyVector3(c.axisB * cs - c.axisA * sn);
        if (WriteCrossQuad(out + written * 4, c, c.localToWorld.MultiplyPoint3(position), rw, uw, attributes.color[i],
                           CalculateSheetUV(c, attributes, i)))
            ++written;
    }
    return written;
}

// out needs room for 4 * count vertices, though fewer may be filled. mode should match the
// renderMode the context was set up with, because the axes and normal terms depend on it.
size_t GenerateParticleQuads(size_t first, ParticleVertex* out, const ParticleRenderAttributes& attributes,
                             const ParticleSystemParticles& particles, const ParticleRenderContext& context,
                             const ParticleSystemRendererData& settings, size_t count, int mode)
{
    switch (mode)
    {
    case kParticleRenderBillboard: return GenerateBillboardQuads(out, context, settings, particles, attributes, first, first + count);
    case kParticleRenderStretched: return GenerateStretchedQuads(out, context, settings, particles, attributes, first, first + count);
    case kParticleRenderHorizontalBillboard:
    case kParticleRenderVerticalBillboard:
        return GenerateOrientedQuads(out, context, settings, particles, attributes, first, first + count);
    // Any other mode leaves out untouched and reports no quads.
    default: return 0;
    }
}
