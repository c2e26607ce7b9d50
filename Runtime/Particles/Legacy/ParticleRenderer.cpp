/*
 * Draws the particles of the emitter on the same game object as textured quads, four vertices
 * each, written on the CPU at every render. UpdateRenderer shows or hides the renderer by the
 * particle count, UpdateTransformInfo turns the emitter's box into bounds, and Render writes the
 * quads and issues the draw. Corners are computed in the space the particles are simulated in, so
 * the device's world matrix has to match that space. The emitter owns the particles, yet the
 * sorted mode reorders its array in place. The texture frames Render reads come from the tile
 * counts or from a list given to SetUVFrames, whichever was set last.
 */
#include "Runtime/Particles/Legacy/ParticleRenderer.h"

#include <alloca.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

IMPLEMENT_REGISTER_CLASS(ParticleRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
// Position, normal, colour and first texture coordinate.
constexpr uint32_t kLegacyParticleChannels = 0x0F;
// Squared speed, so the limit is a speed of about 0.003; below it a particle has no usable
// direction to stretch along.
constexpr float kRestSpeedSqr = 0.00001f;
// Half the diagonal of a unit square: the corners of a quad of size 2 lie 1.414 from its centre.
constexpr float kHalfSqrt2 = 0.70710677f;

float ClampNonNegative(float value) { return value >= 0.0f ? value : 0.0f; } // NaN fails the test too

// The format is looked up on the first call and its pointer kept, so it must stay alive between
// calls. The declaration is still fetched each time because it depends on the source map of the
// channels.
VertexDeclaration* LegacyDeclaration(const ChannelAssigns& channels)
{
    static VertexFormat* format = nullptr;
    if (format == nullptr)
        format = GetVertexFormatCache().GetVertexFormat(kLegacyParticleChannels);
    return format->GetVertexDeclaration(channels.sourceMap, nullptr);
}

// Values shared by all quads of one Render call. Particle space is world space for emitters that
// simulate there, otherwise the transform's local space without its scale.
struct DrawContext
{
    Matrix4x4f m;    // particle space to view space
    Matrix4x4f mInv; // its inverse: right, up, backward and the camera position
    Vector3f right, up, back;
    Vector3f cameraVelocity;
    bool orthographic = true;
    float limitScale = 0.0f; // the limit is -z * scale (perspective) or scale
    bool unlimited = true;

    // View-space z from the third row of m alone; points in front of the camera have negative z.
    float Depth(const Vector3f& p) const { return m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3); }
    // In perspective the limit grows with distance. With a far length of 100, a far distance of
    // 200 and a maxParticleSize of 0.25 the scale is 0.125, so at z = -40 a particle is drawn at
    // most 5 units large.
    float Limit(float z) const { return orthographic ? limitScale : -z * limitScale; }
    float DrawnSize(float size, float z) const { return unlimited ? size : std::min(size, Limit(z)); }
    // Turns a view-space offset into particle space. No translation is applied, so it suits
    // directions and not points.
    Vector3f FromView(float x, float y, float z) const { return right * x + up * y + back * z; }
};

void WriteCorner(LegacyParticleVertex& v, const Vector3f& p, const uint8_t color[4], float u, float t)
{
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.normal[0] = 0.0f;
    v.normal[1] = 0.0f;
    v.normal[2] = 1.0f;
    std::memcpy(v.color, color, 4);
    v.uv[0] = u;
    v.uv[1] = t;
}

// Corners go round the quad, starting at the one that gets the left end of the frame and its upper
// v. A caller that changes this order turns or mirrors the texture.
void WriteQuad(LegacyParticleVertex* out, const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, const Vector3f& c3,
               const uint8_t color[4], const Rectf& uv)
{
    WriteCorner(out[0], c0, color, uv.x, uv.y + uv.height);
    WriteCorner(out[1], c1, color, uv.x + uv.width, uv.y + uv.height);
    WriteCorner(out[2], c2, color, uv.x + uv.width, uv.y);
    WriteCorner(out[3], c3, color, uv.x, uv.y);
}

// The sheet frame of a particle: life 1 at birth shows frame 0.
Rectf FrameOf(const Particle& p, const dynamic_array<Rectf, 16>& frames, double totalFrames)
{
    if (frames.empty())
        return Rectf(0, 0, 1, 1);
    // A start energy of zero counts as life 0, the end of the animation, instead of dividing by
    // zero.
    float life = p.startEnergy > 0.0f ? p.energy / p.startEnergy : 0.0f;
    life = life >= 0.0f ? std::min(life, 1.0f) : 0.0f;
    // With 4 frames and 2 cycles totalFrames is 8: life 0.7 gives 2.4, frame 2, and life 0.3 gives
    // 5.6, step 5, which wraps to frame 1. Life 0 gives step 8 and wraps to frame 0.
    const double at = std::floor((1.0 - double(life)) * totalFrames);
    const uint64_t frame = uint64_t(at) % uint64_t(frames.size());
    return frames[size_t(frame)];
}
}

// Frames run left to right from the top row down. With 4 by 2 tiles, frame 5 is column 1 of the
// second row: x 0.25, y 0, width 0.25, height 0.5. A single tile leaves the list empty, which
// FrameOf takes as the whole texture.
void BuildLegacyUVFrames(int xTile, int yTile, dynamic_array<Rectf, 16>& out)
{
    out.clear();
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    const uint64_t n = uint64_t(xTile) * uint64_t(yTile);
    if (n == 1 || n * sizeof(Rectf) > UINT32_MAX)
        return;
    out.resize_uninitialized(size_t(n));
    const float w = 1.0f / float(xTile), h = 1.0f / float(yTile);
    for (uint64_t i = 0; i < n; ++i)
        out[size_t(i)] = Rectf(float(i % uint64_t(xTile)) * w, 1.0f - h - float(i / uint64_t(xTile)) * h, w, h);
}

ParticleRenderer::ParticleRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode), m_UVFrames(kMemParticles)
{
    // Hidden until UpdateRenderer finds particles.
    SetVisible(false);
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Rebuilds from the loaded tile counts, which also replaces a list set through SetUVFrames.
    BuildUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Render uses this value unchecked; a negative one would make the size limit negative and turn
    // the quads inside out.
    maxParticleSize = ClampNonNegative(maxParticleSize);
    m_UVAnimation.cycles = ClampNonNegative(m_UVAnimation.cycles);
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    cameraVelocityScale = 0.0f;
    stretchParticles = kLegacyBillboard;
    lengthScale = 2.0f;
    velocityScale = 0.0f;
    maxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::BuildUVFrames()
{
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    BuildLegacyUVFrames(m_UVAnimation.xTile, m_UVAnimation.yTile, m_UVFrames);
}

void ParticleRenderer::SetUVAnimationXTile(int tiles)
{
    tiles = std::max(tiles, 1);
    // An unchanged count returns early, so a list set through SetUVFrames survives it; a changed
    // count replaces that list.
    if (tiles == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = tiles;
    BuildUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = tiles;
    BuildUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float cycles) { m_UVAnimation.cycles = ClampNonNegative(cycles); }

// The list is used in place of the tile grid, and its length sets how many frames one cycle plays.
// Null or an empty count clears it, so each quad shows the whole texture.
void ParticleRenderer::SetUVFrames(const Rectf* frames, int count)
{
    if (frames == nullptr || count <= 0)
    {
        m_UVFrames.clear();
        return;
    }
    m_UVFrames.assign(frames, frames + count);
}

// Looked up anew on each call and null without a game object or emitter, so callers must test the
// result.
ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool any = emitter->GetParticleCount() != 0;
        SetVisible(any);
        // The particles move even when the transform does not, so the bounds are reported as
        // changed on each update that has particles.
        if (any)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // Only the matrix depends on the dirty flag; the boxes below are recomputed on each call.
    if (IsTransformDirty() && transform != nullptr)
        m_TransformInfo.transformType = transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix);
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
        return;
    }
    const PrivateParticleInfo& info = emitter->GetPrivateInfo();
    MinMaxAABB box = info.aabb;
    // An emitter that never held a particle has an inverted box.
    if (!(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z))
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (stretchParticles == kLegacyStretchedBackward)
    {
        for (const Particle& p : emitter->GetParticles())
        {
            const float speedSqr = SqrMagnitude(p.velocity);
            if (!(speedSqr > kRestSpeedSqr))
                continue;
            // The same stretch as in Render: size 1, speed 4, lengthScale 2 and velocityScale 0
            // give k = 0.5, a tail end 2 units behind the particle.
            const float k = lengthScale * p.size / std::sqrt(speedSqr) + velocityScale;
            box.Encapsulate(p.position - p.velocity * k);
        }
    }
    // The box is widened by half a quad diagonal, so corners at any roll fit. This is the
    // emitter's maxParticleSize, not this class's limit on the drawn size.
    const float pad = info.maxParticleSize * kHalfSqrt2;
    box.m_Min -= Vector3f(pad, pad, pad);
    box.m_Max += Vector3f(pad, pad, pad);
    const AABB bounds(box);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
    // The box is in simulation space; the other one is derived from position and rotation without
    // scale, matching the matrix Render uses.
    if (info.useWorldSpace)
    {
        m_TransformInfo.worldAABB = bounds;
        InverseRotateAABB(bounds, position, rotation, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        RotateAABB(bounds, position, rotation, m_TransformInfo.worldAABB);
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return;
    ParticleArray& particles = emitter->GetParticles();
    const int count = emitter->GetParticleCount();
    GfxDevice& device = GetGfxDevice();
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    const Transform* transform = GetGameObject().QueryComponentTransform();
    DrawContext ctx;
    const Matrix4x4f view = device.GetViewMatrix();
    const Vector3f cameraVelocity = camera != nullptr ? camera->GetVelocity() : Vector3f(0, 0, 0);
    if (emitter->GetPrivateInfo().useWorldSpace || transform == nullptr)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        ctx.m = view;
        ctx.cameraVelocity = cameraVelocity;
    }
    else
    {
        const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrixNoScale();
        MultiplyMatrices4x4(&view, &localToWorld, &ctx.m);
        device.SetWorldMatrix(localToWorld);
        // Brought into particle space so that it can be subtracted from the particle velocities
        // there.
        ctx.cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
    }
    InvertMatrix4x4General3D(ctx.m.m_Data, ctx.mInv.m_Data);
    // The columns of the inverse are the view axes expressed in particle space, so corners can be
    // offset without transforming each one back.
    ctx.right = ctx.mInv.GetAxisX();
    ctx.up = ctx.mInv.GetAxisY();
    ctx.back = ctx.mInv.GetAxisZ();
    if (camera != nullptr)
    {
        // Without a camera nothing limits the sizes.
        ctx.unlimited = false;
        ctx.orthographic = camera->GetOrthographic();
        const float width = camera->CalculateFarPlaneWorldSpaceLength();
        ctx.limitScale = ctx.orthographic ? width * maxParticleSize : width * maxParticleSize / camera->GetFar();
    }

    const int mode = stretchParticles;
    if (mode == kLegacySortedBillboard && count > 1)
    {
        const size_t bytes = size_t(count) * sizeof(float) + 15;
        // Up to 496 particles (1999 bytes with the alignment slack) use the stack; from 497 on the
        // depths go to the heap.
        void* heap = bytes < 2000 ? nullptr : VELKA_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(float), 16);
        float* depth = heap != nullptr ? static_cast<float*>(heap) : static_cast<float*>(alloca(bytes));
        if (heap == nullptr)
            depth = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(depth) + 15) & ~uintptr_t(15));
        for (int i = 0; i < count; ++i)
            depth[i] = ctx.Depth(particles[size_t(i)].position);
        // Insertion by neighbour swaps, stepping back after each swap. Ascending z puts the
        // farthest particle first, as blending needs. The order stays in the emitter's array, so a
        // later call starts nearly sorted and takes few steps; a reversed array costs quadratic
        // time. Depths and particles must be swapped together.
        for (int i = 0; i < count - 1;)
        {
            if (depth[i + 1] < depth[i])
            {
                std::swap(depth[i], depth[i + 1]);
                std::swap(particles[size_t(i)], particles[size_t(i) + 1]);
                i = i == 0 ? 1 : i - 1;
            }
            else
                ++i;
        }
        if (heap != nullptr)
            VELKA_FREE(kMemTempAlloc, heap);
    }

    // Stored cycles may not have been checked: negative and NaN play no
    // frames, huge counts are cut rather than overflowing an int.
    const double cycles = m_UVAnimation.cycles >= 0.0f ? double(m_UVAnimation.cycles) : 0.0;
    // The floor keeps whole frames: 1.5 cycles of 3 frames play 4.
    const double totalFrames = std::min(std::floor(cycles * double(m_UVFrames.size())), 2147483647.0);

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), uint32_t(count) * 4, 0, kPrimitiveQuads, chunk))
        return;
    auto* out = static_cast<LegacyParticleVertex*>(chunk.vertices);

    Vector3f axisA(1, 0, 0), axisB(0, 0, 1);
    if (mode == kLegacyVerticalBillboard)
    {
        axisB = Vector3f(0, 1, 0);
        Vector3f forward(0, 0, 1);
        if (const Velka::GameObject* cameraObject = camera != nullptr ? camera->GetGameObjectPtr() : nullptr)
            if (const Transform* cameraTransform = cameraObject->QueryComponentTransform())
                forward = RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0, 0, 1));
        const Vector3f across = Cross(Vector3f(0, 1, 0), forward);
        const float length = Magnitude(across);
        // A camera looking straight up or down leaves no horizontal direction; the axis becomes
        // zero instead of being divided by almost nothing.
        axisA = length > 0.00001f ? across / length : Vector3f(0, 0, 0);
    }
    const bool flat = mode == kLegacyHorizontalBillboard || mode == kLegacyVerticalBillboard;
    const bool stretched = mode == kLegacyStretched || mode == kLegacyStretchedBackward;
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    bool rotated = false;
    for (int i = 0; i < count; ++i, out += 4)
    {
        const Particle& p = particles[size_t(i)];
        uint8_t color[4] = {p.color.r, p.color.g, p.color.b, p.color.a};
        if (swizzle)
            std::swap(color[0], color[2]);
        const Rectf uv = FrameOf(p, m_UVFrames, totalFrames);
        const float z = ctx.Depth(p.position);
        rotated = rotated || p.rotation != 0.0f;
        if (stretched)
        {
            const Vector3f v = p.velocity - ctx.cameraVelocity * cameraVelocityScale;
            const float speedSqr = SqrMagnitude(v);
            // The first term gives a length of lengthScale times size at any speed, the second
            // adds velocityScale times speed. Size 0.5, speed 5, lengthScale 2 and velocityScale
            // 0.1 give k = 0.3, a length of 1.5.
            const float k = speedSqr <= kRestSpeedSqr ? 0.0f : lengthScale * p.size / std::sqrt(speedSqr) + velocityScale;
            const Vector3f P = ctx.m.MultiplyPoint3(p.position);
            Vector3f o;
            Vector3f end;
            if (mode == kLegacyStretched)
            {
                end = p.position + v * k;
                const Vector3f Q = ctx.m.MultiplyPoint3(end);
                float dx = Q.x - P.x, dy = Q.y - P.y;
                // Seen end-on the stretch has no direction on screen, so view x stands in and the
                // width runs along up.
                if (dx * dx + dy * dy < 0.00001f)
                {
                    dx = 1.0f;
                    dy = 0.0f;
                }
                // Dividing by the length here normalises the perpendicular (-dy, dx). For dx 3, dy
                // 4 and size 1, w is 0.1 and o is -0.4 right, 0.3 up: half a unit, at right angles
                // to the stretch.
                const float w = ctx.DrawnSize(p.size, Q.z) * 0.5f / std::sqrt(dx * dx + dy * dy);
                o = ctx.right * (-dy * w) + ctx.up * (dx * w);
            }
            else
            {
                end = p.position - v * k;
                const Vector3f Q = ctx.m.MultiplyPoint3(end);
                // The eye is the origin of view space, so this is the normal of the plane through
                // the eye and the segment. Widening along its x and y turns the quad towards the
                // camera.
                const Vector3f across = Cross(P, P - Q);
                const float length = std::sqrt(across.x * across.x + across.y * across.y);
                const float half = ctx.DrawnSize(p.size, Q.z) * 0.5f;
                // At rest there is no stretch plane: the width goes along up,
                // as in the forward mode.
                if (length > 0.0f && std::isfinite(length))
                    o = ctx.right * (across.x / length * half) + ctx.up * (across.y / length * half);
                else
                    o = ctx.up * half;
            }
            WriteQuad(out, p.position + o, end + o, end - o, p.position - o, color, uv);
            continue;
        }
        Vector3f e1, e2;
        if (flat)
        {
            const float s = ctx.DrawnSize(p.size, rotated ? z : z - p.size * kHalfSqrt2);
            const float h = s * 0.5f;
            Vector3f a, b;
            if (rotated)
            {
                const float sn = std::sin(p.rotation) * h, cs = std::cos(p.rotation) * h;
                a = axisA * cs + axisB * sn;
                b = axisB * cs - axisA * sn;
            }
            else
            {
                a = axisB * h - axisA * h;
                b = axisA * h + axisB * h;
            }
            e1 = ctx.FromView(a.x, a.y, a.z);
            e2 = ctx.FromView(b.x, b.y, b.z);
        }
        else
        {
            // Billboards; modes outside the table draw as billboards too.
            const float h = ctx.DrawnSize(p.size, z) * 0.5f;
            // Angles are in radians. A quarter turn (sn = h, cs = 0) moves the top left corner to
            // the top right, clockwise on screen. At angle 0 the result equals the other branch.
            if (rotated)
            {
                const float sn = std::sin(p.rotation) * h, cs = std::cos(p.rotation) * h;
                e1 = ctx.right * (sn - cs) + ctx.up * (cs + sn);
                e2 = ctx.right * (cs + sn) + ctx.up * (cs - sn);
            }
            else
            {
                e1 = ctx.up * h - ctx.right * h;
                e2 = ctx.right * h + ctx.up * h;
            }
        }
        WriteQuad(out, p.position + e1, p.position + e2, p.position - e1, p.position - e2, color, uv);
    }
    // The chunk is released with the number of vertices written before it is drawn.
    vbo.ReleaseChunk(chunk, uint32_t(count) * 4, 0);
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        device.SetShaderProperties(*block);
    vbo.DrawChunk(chunk, channels, LegacyDeclaration(channels), 0, 0, 0, 0, 0);
}
