#pragma once
// Drawing a particle renderer's group: the gathering of renderer-less
// descendants, the sort, the render attributes and the quads, written into
// the device's dynamic buffer in chunks of at most kMaxParticlesPerChunk.
// Threading: main thread, inside the render loop; waits for the frame's
// particle jobs first.
// Ownership: every array lives for one call (temporary memory).
// Errors: a refused chunk ends the draw; particles already drawn stay.
#include <cstddef>

class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemRenderer;
struct ChannelAssigns;
struct ParticleRenderAttributes;
struct ParticleVertex;

// Prepares and draws the group's count particles, or with a buffer only
// writes them there; answers how many particles were written.
size_t RenderParticleSystem(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                            ParticleVertex* buffer, size_t count);
// Copies the group's particles into destination from position on (the
// root's first, then the descendants depth-first) in world space, with
// their render attributes.
void GatherChildParticles(size_t& position, ParticleSystemParticles& destination, ParticleRenderAttributes& attributes,
                          ParticleSystem& system, bool isRoot, bool copyAxis);
