#pragma once
// Mesh particles: every particle drawn as a copy of one of the renderer's
// cached meshes, placed, turned about its axis, scaled by its size and
// tinted by its colour, in chunks of the device's dynamic buffer with
// 16-bit triangle indices.
// Threading: main thread, inside the render loop, after the particle jobs.
// Ownership: reads the meshes' vertex data for the duration of one draw.
// Errors: a refused chunk ends the draw; particles that are not finite and
// meshes that cannot be drawn (see IsDrawableParticleMesh) are skipped.
#include <cstdint>

class Mesh;
class ParticleSystemParticles;
class ParticleSystemRenderer;
struct ChannelAssigns;
struct ParticleRenderAttributes;
struct ParticleRenderContext;

// A chunk stops taking particles at this many indices, and never holds more
// vertices than 16-bit indices address.
inline constexpr uint32_t kMeshParticleChunkIndices = 32000;
inline constexpr uint32_t kMeshParticleChunkVertices = 65536;

// Positions as at least three floats, and no more vertices than one chunk holds.
bool IsDrawableParticleMesh(const Mesh& mesh);
// Which of meshCount meshes a particle with this random seed takes; the
// same while the seed is unchanged.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);
// Draws every particle of particles as mesh copies, in the particles' space
// (the context's local-to-world matrix is the world matrix).
void DrawMeshParticles(const ParticleRenderContext& context, const ParticleSystemRenderer& renderer,
                       const ParticleSystemParticles& particles, const ParticleRenderAttributes& attributes,
                       const ChannelAssigns& channels);
