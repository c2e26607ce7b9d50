#pragma once
// Particle quads: the per-draw context the generators read, and the four
// vertices per particle of the billboard, stretched and oriented modes,
// written straight into vertex memory in world space.
// Threading: main thread, inside the render loop.
// Ownership: the generators write into memory the caller owns.
// Errors: a particle whose corners come out non-finite (NaN position,
// size or limit) is skipped; the generators answer how many they wrote.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class ParticleSystemParticles;
struct ParticleRenderAttributes;
struct ParticleSystemRendererData;

// One corner; channels Vertex, Normal, Color, TexCoord0 and Tangent (the
// next sheet frame's UV and the blend) packed in channel order.
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
    Vector4f uvNextAndBlend;
};
static_assert(sizeof(ParticleVertex) == 52, "the 0x8F vertex layout");

inline constexpr uint32_t kParticleVertexChannels = 0x8F;
// Particles per chunk: 4 vertices each, within the dynamic buffer's limit.
inline constexpr size_t kMaxParticlesPerChunk = 5333;

struct ParticleRenderContext
{
    Matrix4x4f viewMatrix;
    Matrix4x4f localToWorld;
    Matrix4x4f viewTimesLocalToWorld;
    Matrix4x4f cameraToWorld;
    Vector3f cameraVelocityView = Vector3f(0, 0, 0);
    int tilesX = 1;
    int tilesY = 1;
    // Largest drawn size at view depth z: z * maxSizeSlope + maxSizeOffset.
    float maxSizeSlope = 0.0f;
    float maxSizeOffset = 0.0f;
    float totalFrames = 1.0f;
    float invTilesX = 1.0f;
    float invTilesY = 1.0f;
    Vector3f axisA = Vector3f(0, 0, 0);
    Vector3f axisB = Vector3f(0, 0, 0);
    bool hasFrames = false;
    float normalBend = 0.0f;
    Vector3f flatNormal = Vector3f(0, 0, 0);
};

// Fills the context for one draw. An orthographic camera limits sizes to a
// constant fraction of its view width; a perspective one to the fraction of
// the width at each particle's depth (farPlaneWidth at farDistance).
void SetupParticleRenderContext(ParticleRenderContext& context, const Matrix4x4f& viewMatrix, const Matrix4x4f& localToWorld,
                                const ParticleSystemRendererData& settings, bool orthographic, float farPlaneWidth, float farDistance,
                                const Vector3f& cameraVelocityWorld, int tilesX, int tilesY, bool hasFrames);

// Each writes 4 vertices per particle of [first, end) and answers how many
// particles it wrote.
size_t GenerateBillboardQuads(ParticleVertex* out, const ParticleRenderContext& context, const ParticleSystemRendererData& settings,
                              const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, size_t first,
                              size_t end);
size_t GenerateStretchedQuads(ParticleVertex* out, const ParticleRenderContext& context, const ParticleSystemRendererData& settings,
                              const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, size_t first,
                              size_t end);
size_t GenerateOrientedQuads(ParticleVertex* out, const ParticleRenderContext& context, const ParticleSystemRendererData& settings,
                             const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes, size_t first,
                             size_t end);
// The mode's generator; other modes write nothing.
size_t GenerateParticleQuads(size_t first, ParticleVertex* out, const ParticleRenderAttributes& attributes,
                             const ParticleSystemParticles& particles, const ParticleRenderContext& context,
                             const ParticleSystemRendererData& settings, size_t count, int mode);
