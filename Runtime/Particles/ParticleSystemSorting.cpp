/*
 * Puts a system's particles into drawing order inside their own storage. SortParticles derives a
 * depth plane from the matrix, has CalculateSortKeys write one key per particle, sorts those small
 * records and then moves the particle data to match. Short lists move by swaps, with the keys on
 * the stack; longer ones are gathered array by array through a scratch block, and fall back to the
 * swaps when that block cannot be had. Render attributes follow the same permutation when the
 * caller asks for it.
 */
#include "Runtime/Particles/ParticleSystemSorting.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// Slightly below zero, so a clamped key keeps the sign bit of the other distance keys and,
// compared as an unsigned integer, sorts after those of larger magnitude.
constexpr float kBehindCameraKey = -1.1920929e-07f;

// order[c] is the old slot of the element that ends up in c: data {a, b, c} with order {2, 0, 1}
// becomes {c, a, b}. The detour through scratch, which must hold count elements of T, keeps every
// source intact until it has been read.
template<class T>
void GatherArray(T* data, const uint32_t* order, size_t count, void* scratch)
{
    T* gathered = static_cast<T*>(scratch);
    for (size_t c = 0; c < count; ++c)
        gathered[c] = data[order[c]];
    std::copy(gathered, gathered + count, data);
}

void GatherAttributes(ParticleRenderAttributes& attributes, const uint32_t* order, size_t count, void* scratch)
{
    GatherArray(attributes.color, order, count, scratch);
    GatherArray(attributes.size, order, count, scratch);
    if (attributes.sheetFrame != nullptr)
        GatherArray(attributes.sheetFrame, order, count, scratch);
}
}

void CalculateSortKeys(ParticleSortKey* keys, const float plane[4], const ParticleSystemParticles& particles, int sortMode)
{
    const size_t count = particles.array_size();
    for (size_t i = 0; i < count; ++i)
        keys[i].index = uint32_t(i);
    if (sortMode == 1)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles.position[i];
            const float dot = float(double(plane[0]) * p.x + double(plane[1]) * p.y + double(plane[2]) * p.z);
            const float e = float(double(dot) + double(plane[3]));
            // At or behind the camera (and NaN) all share the smallest key.
            keys[i].key = e < kBehindCameraKey ? e : kBehindCameraKey;
        }
    }
    else if (sortMode == 2)
    {
        // Age 10 gives 90 and age 60 gives 40, so the descending sort starts with the youngest.
        for (size_t i = 0; i < count; ++i)
            keys[i].key = float(100.0 - double(particles.agePercent[i]));
    }
    else if (sortMode == 3)
    {
        for (size_t i = 0; i < count; ++i)
            keys[i].key = particles.agePercent[i];
    }
}

// Follows the cycles of the permutation. Each swap brings one record to its final slot, so
// destinations {1, 2, 0} need two swaps: {2, 1, 0}, then {0, 1, 2}. The destinations must be a
// true permutation; with a duplicate the inner loop would not end.
void ApplySortPermutation(ParticleSortKey* keys, size_t count, ParticleSystemParticles& particles, ParticleRenderAttributes* attributes)
{
    for (size_t i = 0; i < count; ++i)
    {
        while (keys[i].destination != i)
        {
            const size_t j = keys[i].destination;
            std::swap(keys[i], keys[j]);
            particles.SwapParticles(i, j);
            if (attributes != nullptr)
                attributes->Swap(i, j);
        }
    }
}

void SortParticles(const Matrix4x4f& m, ParticleSystemParticles& particles, int sortMode, ParticleRenderAttributes* attributes,
                   bool permuteAttributes)
{
    const ParticleSystemManager* manager = GetParticleSystemManager();
    AssertMsg(manager == nullptr || !manager->updateInFlight, "Particles are sorted only after the frame's updates have finished");
    (void)manager;

    // The third row of m, not its third column.
    float plane[4] = {m.m_Data[2], m.m_Data[6], m.m_Data[10], 0.0f};
    plane[3] = -float(double(m.m_Data[12]) * m.m_Data[2] + double(m.m_Data[13]) * m.m_Data[6] + double(m.m_Data[14]) * m.m_Data[10]);

    const size_t count = particles.array_size();
    if (count == 0)
        return;
    alignas(16) unsigned char stackKeys[kParticleSortStackBytes];
    void* heap = nullptr;
    ParticleSortKey* keys = reinterpret_cast<ParticleSortKey*>(stackKeys);
    // 248 particles need 1984 bytes plus 15 and still fit; from 249 on the keys go to the heap.
    if (!ParticleSortKeysFitOnStack(count))
    {
        heap = VELKA_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(ParticleSortKey), 16);
        keys = static_cast<ParticleSortKey*>(heap);
    }

    CalculateSortKeys(keys, plane, particles, sortMode);
    // Equal keys, such as those of particles behind the camera, come out in no particular order.
    std::sort(keys, keys + count, [](const ParticleSortKey& a, const ParticleSortKey& b) { return CompareSortKeysDescending(a, b); });
    ParticleRenderAttributes* permuted = permuteAttributes ? attributes : nullptr;
    // Requested only for heap-sized lists. A null result leads to the swap path, which needs no
    // further memory.
    void* scratch = heap != nullptr ? VELKA_MALLOC_ALIGNED(kMemTempAlloc, ParticleSystemParticles::GatherScratchBytes(count), 16) : nullptr;
    if (scratch != nullptr)
    {
        // Many particles: gather each array in sorted order, a sequential
        // write per array instead of a swap chain through all of them. The
        // indices are packed first ("sorted slot c holds particle k"),
        // each written at or before where it was read.
        uint32_t* order = reinterpret_cast<uint32_t*>(keys);
        for (size_t c = 0; c < count; ++c)
        {
            const uint32_t index = keys[c].index;
            std::memcpy(order + c, &index, sizeof(index));
        }
        particles.GatherInOrder(order, scratch);
        if (permuted != nullptr)
            GatherAttributes(*permuted, order, count, scratch);
        VELKA_FREE(kMemTempAlloc, scratch);
    }
    else
    {
        // Turn "sorted slot c holds particle k" into "particle k goes to c".
        // Only the key members are overwritten, so every index stays readable.
        for (size_t c = 0; c < count; ++c)
            keys[keys[c].index].destination = uint32_t(c);
        ApplySortPermutation(keys, count, particles, permuted);
    }

    if (heap != nullptr)
        VELKA_FREE(kMemTempAlloc, heap);
}
