#pragma once
// Drawing order of a system's particles: farthest first, youngest first or
// oldest first. The sort permutes the storage it is given in place (and the
// render attributes with it), so a system drawn from its own storage keeps
// the sorted order afterwards, and scripts read it that way.
// Threading: main thread, after the frame's particle jobs (asserted in
// debug builds).
// Errors: none; sort modes outside 1-3 leave the keys unset.
#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ParticleSystemParticles;
struct ParticleRenderAttributes;

struct ParticleSortKey
{
    uint32_t index;
    // The key while sorting, then the particle's destination slot.
    union
    {
        float key;
        uint32_t destination;
    };
};
static_assert(sizeof(ParticleSortKey) == 8, "keys and indices sort as one record");

// Keys of this many particles live on the stack; more go to the heap.
inline constexpr size_t kParticleSortStackBytes = 2000;
constexpr bool ParticleSortKeysFitOnStack(size_t count) { return count * sizeof(ParticleSortKey) + 15 < kParticleSortStackBytes; }

// m maps the particles' space to the camera's: its third row gives the
// depth measure, the camera position its zero.
void SortParticles(const Matrix4x4f& m, ParticleSystemParticles& particles, int sortMode, ParticleRenderAttributes* attributes,
                   bool permuteAttributes);
void CalculateSortKeys(ParticleSortKey* keys, const float plane[4], const ParticleSystemParticles& particles, int sortMode);
// Keys compared as unsigned integers: descending age keys, and distance
// keys (all negative) by magnitude, the farthest first.
inline bool CompareSortKeysDescending(const ParticleSortKey& a, const ParticleSortKey& b) { return a.destination > b.destination; }
// keys[i].destination is where the particle in slot i goes.
void ApplySortPermutation(ParticleSortKey* keys, size_t count, ParticleSystemParticles& particles, ParticleRenderAttributes* attributes);
