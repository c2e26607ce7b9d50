/*
 * Stores the particles of one system in parallel arrays and keeps those arrays at a common length.
 * ForEachPresentArray names the arrays that exist under the current flags; sizing, swapping,
 * reordering and block borrowing all go through it, so they agree on what takes part. Lifetimes
 * are held as an age in percent and an inverse start lifetime, converted when records come in and
 * turned back when they go out. The per-element writers do not grow anything themselves, so the
 * length has to be set before they run.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
// Every array the storage keeps at the particle count, in block order.
template<class Storage, class F>
void ForEachPresentArray(Storage& s, bool axes, bool rotationalSpeed, int accumulators, F&& f)
{
    // BorrowArrays lays out its block in this order and BorrowedBlockSize sums the same list. A
    // new per-particle array belongs here and in the element-by-element copies below, or it would
    // keep its old length after a resize.
    f(s.position);
    f(s.velocity);
    f(s.animatedVelocity);
    f(s.rotation);
    if (rotationalSpeed)
        f(s.rotationalSpeed);
    f(s.size);
    f(s.color);
    f(s.randomSeed);
    f(s.agePercent);
    f(s.invStartLifetime);
    if (axes)
        f(s.axisOfRotation);
    for (int k = 0; k < accumulators; ++k)
        f(s.emitAccumulator[k]);
}

template<class T>
void SwapAt(dynamic_array<T>& a, size_t i, size_t j)
{
    std::swap(a[i], a[j]);
}
}

ParticleSystemParticles::ParticleSystemParticles() = default;

void ParticleSystemParticles::SetLifetimes(size_t i, float remaining, float start)
{
    // A start lifetime of 0 gives age 0 and an infinite inverse, which the
    // next step removes; dividing by it would store a NaN age.
    if (start == 0.0f)
    {
        agePercent[i] = 0.0f;
        // CopyToScriptParticles divides by this value, so both lifetimes read back as 0.
        invStartLifetime[i] = std::numeric_limits<float>::infinity();
        return;
    }
    // With a start lifetime of 5 and 2 remaining, (5 - 2) / 5 * 100 stores an age of 60 percent,
    // and the inverse below is 0.2.
    agePercent[i] = float((double(start) - double(remaining)) / double(start) * 100.0);
    invStartLifetime[i] = float(1.0 / double(start));
}

bool MergeParticleStorage(ParticleSystemParticles& main, ParticleSystemParticles& secondary)
{
    const size_t m = secondary.array_size();
    if (m == 0)
        return true;
    // Taken before the resize, because the appended particles start at the old count.
    const size_t n = main.array_size();
    // By half at least, as the emission grows the storage.
    const size_t capacity = main.position.capacity();
    // With a capacity of 100 and 90 + 20 particles, max(110, 150) asks for 150. A refusal of this
    // larger request is not final: Resize then asks for exactly n + m, and its answer decides.
    if (n + m > capacity)
        main.Reserve(std::max(n + m, capacity + capacity / 2));
    const bool grown = main.Resize(n + m);
    if (grown)
        main.CopyFromArrayAt(secondary, n, main.GetUsesAxisOfRotation(), main.GetNumEmitAccumulators() > 0);
    secondary.Resize(0);
    return grown;
}

// After the first refusal the remaining arrays are skipped. Some arrays may then have more room
// than others, but no length has changed.
bool ParticleSystemParticles::Reserve(size_t n)
{
    bool ok = true;
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& a) {
        if (ok)
            ok = a.reserve(n);
    });
    return ok;
}

bool ParticleSystemParticles::Resize(size_t n)
{
    // Room first, so that a refusal leaves every array at the same length.
    if (n > array_size() && !Reserve(n))
        return false;
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& a) { a.resize_uninitialized(n); });
    return true;
}

// Expects n to be no larger than the current count: nothing is reserved here and no failure can be
// reported.
void ParticleSystemParticles::ShrinkTo(size_t n)
{
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& a) { a.resize_uninitialized(n); });
}

bool ParticleSystemParticles::AddParticle(const ScriptParticle& p)
{
    // The old count is the index of the new slot. Resize leaves that slot uninitialised, so each
    // present array has to be written below.
    const size_t i = array_size();
    if (!Resize(i + 1))
        return false;
    position[i] = p.position;
    velocity[i] = p.velocity;
    // A new particle starts with zero animated velocity and zero accumulators whatever the record
    // holds; CopyFromScriptParticles takes those fields from the record instead.
    animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    SetLifetimes(i, p.lifetime, p.startLifetime);
    size[i] = p.size;
    rotation[i] = p.rotation;
    color[i] = p.color;
    randomSeed[i] = p.randomSeed;
    if (usesRotationalSpeed)
        rotationalSpeed[i] = p.rotationalSpeed;
    if (usesAxisOfRotation)
        axisOfRotation[i] = p.axisOfRotation;
    for (int k = 0; k < numEmitAccumulators; ++k)
        emitAccumulator[k][i] = 0.0f;
    return true;
}

void ParticleSystemParticles::CopyParticle(size_t dst, size_t src)
{
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& a) { a[dst] = a[src]; });
}

void ParticleSystemParticles::SwapParticles(size_t a, size_t b)
{
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& array) { SwapAt(array, a, b); });
}

// One array is gathered at a time, so the scratch needs room for the widest element only: 12000
// bytes for 1000 particles.
size_t ParticleSystemParticles::GatherScratchBytes(size_t n) { return n * sizeof(Vector3f); }

void ParticleSystemParticles::GatherInOrder(const uint32_t* order, void* scratch)
{
    const size_t n = array_size();
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& array) {
        using Element = std::remove_reference_t<decltype(array[0])>;
        static_assert(sizeof(Element) <= sizeof(Vector3f), "the scratch holds one array of the widest element");
        Element* gathered = static_cast<Element*>(scratch);
        const Element* data = array.data();
        // With order {2, 0, 1}, the values a, b, c become c, a, b. They go through the scratch
        // because writing in place would overwrite values still to be read.
        for (size_t c = 0; c < n; ++c)
            gathered[c] = data[order[c]];
        std::copy(gathered, gathered + n, array.data());
    });
}

void ParticleSystemParticles::CopyFromArrayAt(const ParticleSystemParticles& source, size_t offset, bool copyAxes, bool copyAccumulators)
{
    const size_t n = source.array_size();
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = offset + k;
        position[i] = source.position[k];
        velocity[i] = source.velocity[k];
        animatedVelocity[i] = source.animatedVelocity[k];
        rotation[i] = source.rotation[k];
        // This storage's own flag decides here, while the caller decides about axes and
        // accumulators. The source must have the array whenever this storage uses it.
        if (usesRotationalSpeed)
            rotationalSpeed[i] = source.rotationalSpeed[k];
        size[i] = source.size[k];
        color[i] = source.color[k];
        randomSeed[i] = source.randomSeed[k];
        agePercent[i] = source.agePercent[k];
        invStartLifetime[i] = source.invStartLifetime[k];
        if (copyAxes)
            axisOfRotation[i] = source.axisOfRotation[k];
        if (copyAccumulators)
        {
            // The count is this storage's, so the source needs at least as many accumulator
            // arrays.
            for (int a = 0; a < numEmitAccumulators; ++a)
                emitAccumulator[a][i] = source.emitAccumulator[a][k];
        }
    }
}

void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    // From here on the shared array list includes the axes, so the array must reach the particle
    // count before the next operation on all arrays.
    usesAxisOfRotation = true;
    axisOfRotation.resize_initialized(array_size(), Vector3f(0.0f, 1.0f, 0.0f));
    // Particles that were already there get the axis too.
    for (Vector3f& axis : axisOfRotation)
        axis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ParticleSystemParticles::SetUsesRotationalSpeed()
{
    usesRotationalSpeed = true;
    rotationalSpeed.resize_initialized(array_size(), 0.0f);
    for (float& speed : rotationalSpeed)
        speed = 0.0f;
}

void ParticleSystemParticles::SetNumEmitAccumulators(int n)
{
    if (n < 0)
        n = 0;
    if (n > kMaxNumEmitAccumulators)
        n = kMaxNumEmitAccumulators;
    // Only newly enabled accumulators are sized and zeroed: going from 1 to 2 leaves the first
    // one's values alone. Lowering the count just takes arrays out of use, and enabling them again
    // resets them.
    for (int k = numEmitAccumulators; k < n; ++k)
    {
        emitAccumulator[k].resize_initialized(array_size(), 0.0f);
        for (float& value : emitAccumulator[k])
            value = 0.0f;
    }
    numEmitAccumulators = n;
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool on)
{
    usesCollisionEvents = on;
    if (!on)
    {
        // Switching off drops the recorded events of both buffers by replacing them with empty
        // arrays.
        for (auto& events : collisionEvents)
            events = dynamic_array<ParticleCollisionEvent>();
    }
}

void ParticleSystemParticles::CopyFromScriptParticles(const ScriptParticle* records, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const ScriptParticle& p = records[i];
        position[i] = p.position;
        velocity[i] = p.velocity;
        animatedVelocity[i] = p.animatedVelocity;
        if (usesAxisOfRotation)
            axisOfRotation[i] = p.axisOfRotation;
        rotation[i] = p.rotation;
        if (usesRotationalSpeed)
            rotationalSpeed[i] = p.rotationalSpeed;
        size[i] = p.size;
        color[i] = p.color;
        randomSeed[i] = p.randomSeed;
        for (int k = 0; k < numEmitAccumulators; ++k)
            emitAccumulator[k][i] = p.emitAccumulator[k];
        SetLifetimes(i, p.lifetime, p.startLifetime);
    }
}

void ParticleSystemParticles::CopyToScriptParticles(ScriptParticle* records, size_t n) const
{
    for (size_t i = 0; i < n; ++i)
    {
        ScriptParticle& p = records[i];
        p.position = position[i];
        p.velocity = velocity[i];
        p.animatedVelocity = animatedVelocity[i];
        p.axisOfRotation = axisOfRotation[i];
        p.rotation = rotation[i];
        // Without the array the record's field is left untouched, so it keeps whatever the caller
        // had there.
        if (usesRotationalSpeed)
            p.rotationalSpeed = rotationalSpeed[i];
        p.size = size[i];
        p.color = color[i];
        p.randomSeed = randomSeed[i];
        // Undoes SetLifetimes: an age of 60 percent with an inverse of 0.2 gives (1 - 0.6) / 0.2 =
        // 2 remaining, and 1 / 0.2 = 5 as the start lifetime.
        p.lifetime = (1.0f - agePercent[i] * 0.01f) / invStartLifetime[i];
        p.startLifetime = 1.0f / invStartLifetime[i];
        p.emitAccumulator[0] = emitAccumulator[0][i];
        p.emitAccumulator[1] = emitAccumulator[1][i];
    }
}

size_t ParticleSystemParticles::BorrowedBlockSize(size_t n) const
{
    size_t bytes = 0;
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators,
                        [&](const auto& a) { bytes += n * sizeof(a[0]); });
    return bytes;
}

void ParticleSystemParticles::BorrowArrays(void* block, size_t n)
{
    char* at = static_cast<char*>(block);
    ForEachPresentArray(*this, usesAxisOfRotation, usesRotationalSpeed, numEmitAccumulators, [&](auto& a) {
        using Element = std::remove_reference_t<decltype(a[0])>;
        // The arrays follow one another without padding, which works because each element size is
        // a multiple of 4 bytes. For 10 particles the positions fill bytes 0 to 119 and the
        // velocities begin at 120. The block must stay alive while the arrays point into it.
        a.assign_external(reinterpret_cast<Element*>(at), n);
        at += n * sizeof(Element);
    });
}

void ParticleRenderAttributes::Swap(size_t a, size_t b)
{
    std::swap(color[a], color[b]);
    std::swap(size[a], size[b]);
    // Only the sheet frames are optional; colour and size are used without a check and must be
    // set.
    if (sheetFrame != nullptr)
        std::swap(sheetFrame[a], sheetFrame[b]);
}
