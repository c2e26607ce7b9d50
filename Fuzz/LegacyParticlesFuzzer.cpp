// Reads fuzzed stored legacy particle components (ellipsoid and mesh
// emitters, animator, renderer, world collider) through the native and the
// byte-swapping streamed readers and the read-by-name reader (through the
// current layout's tree), then runs what the loaded values feed: the
// check, the emitter's capacity, and the renderer's sheet-frame table
// (for grids of at most 65536 cells; larger ones only cost memory).
// Input: one byte, the class (byte / 3 % 5) and the reader (byte % 3: 0
// native, 1 byte-swapped, 2 by name), then the stored bytes.
// Built with VELKA_LEGACY_PARTICLES_SEEDS it is instead the seed writer:
//   VelkaLegacyParticlesSeeds <dir>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "Fuzz/FuzzedObjectRead.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/Fixtures/LegacyParticleFixtures.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
constexpr int kLegacyClasses[] = {15, 87, 12, 26, 76};

void Start()
{
    // Renderers join the main thread's update lists.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartObjectModel({&RegisterParticlesLegacyModuleClasses});
}

Velka::Component* Produce(int classID)
{
    auto* c = static_cast<Velka::Component*>(Object::Produce(ClassIDType(classID), 0, kMemBaseObject, kObjectCreationLocked));
    c->Reset();
    return c;
}
} // namespace

#ifdef VELKA_LEGACY_PARTICLES_SEEDS
namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Something set in every class, and values outside the repairs.
void SetUp(Velka::Component& c, bool outOfRange)
{
    if (auto* e = dynamic_cast<ParticleEmitter*>(&c))
    {
        e->maxEnergy = outOfRange ? kNaN : 4.0f;
        e->maxEmission = outOfRange ? kInf : 20.0f;
        e->minSize = outOfRange ? -1.0f : 0.2f;
        e->emitterVelocityScale = outOfRange ? 1e30f : 0.1f;
        e->oneShot = outOfRange;
    }
    if (auto* e = dynamic_cast<EllipsoidParticleEmitter*>(&c))
    {
        e->m_Ellipsoid = outOfRange ? Vector3f(kNaN, -1, 1e30f) : Vector3f(1, 2, 3);
        e->m_MinEmitterRange = outOfRange ? 5.0f : 0.5f;
    }
    if (auto* m = dynamic_cast<MeshParticleEmitter*>(&c))
    {
        m->m_Systematic = true;
        m->m_InterpolateTriangles = outOfRange;
        m->m_MaxNormalVelocity = outOfRange ? kInf : 1.0f;
    }
    if (auto* a = dynamic_cast<ParticleAnimator*>(&c))
    {
        a->sizeGrow = outOfRange ? -1e30f : 0.5f;
        a->force = Vector3f(0, outOfRange ? kNaN : -1.0f, 0);
        a->colorAnimation[1] = ColorRGBA32(10, 20, 30, 40);
        a->SetAutodestruct(outOfRange);
    }
    if (auto* r = dynamic_cast<ParticleRenderer*>(&c))
    {
        r->stretchParticles = outOfRange ? 9 : 3;
        r->maxParticleSize = outOfRange ? kNaN : 0.5f;
        r->SetStoredUVAnimation(outOfRange ? 0 : 4, outOfRange ? 2147483647 : 2, outOfRange ? -1.0f : 2.0f);
    }
    if (auto* w = dynamic_cast<WorldParticleCollider*>(&c))
    {
        w->m_BounceFactor = outOfRange ? kNaN : 0.5f;
        w->m_CollisionEnergyLoss = outOfRange ? -3.0f : 0.1f;
        w->m_SendCollisionMessage = true;
    }
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (int k = 0; k < 5; ++k)
            for (bool outOfRange : {false, true})
                for (uint8_t reader : {0, 1, 2})
                    for (int version : {1, 2})
                    {
                        // The first version differs only for emitters and the
                        // renderer, and is told apart by its type tree only.
                        if (version == 1 && (kLegacyClasses[k] == 12 || kLegacyClasses[k] == 76 || reader != 2))
                            continue;
                        Velka::Component* c = Produce(kLegacyClasses[k]);
                        SetUp(*c, outOfRange);
                        const SerializedFileDescription file = MakeLegacyParticleFile(*c, version, reader == 1, reader == 2);
                        DestroySingleObject(c);
                        if (file.objects.empty())
                            return corpus.Fail();
                        corpus.WriteMode(corpus.Next("legacy-particles-"), uint8_t(k * 3 + reader), file.objects[0].data);
                    }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree trees[5];

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        for (int k = 0; k < 5; ++k)
        {
            Velka::Component* c = Produce(kLegacyClasses[k]);
            BuildTypeTree(*c, trees[k], kDontRequireAllMetaFlags);
            DestroySingleObject(c);
        }
    }
};


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    const int k = data[0] / 3 % 5;
    Velka::Component* c = Produce(kLegacyClasses[k]);
    FuzzReadEveryWay(*c, state->trees[k], data, size);
    c->CheckConsistency();
    if (auto* e = dynamic_cast<ParticleEmitter*>(c))
    {
        const int capacity = LegacyEmitterCapacity(e->maxEnergy, e->maxEmission, e->oneShot);
        if (capacity < 0 || capacity > kMaxParticleCount)
            abort(); // the clamps let a count through
    }
    if (auto* r = dynamic_cast<ParticleRenderer*>(c))
    {
        if (!(r->maxParticleSize >= 0.0f) || !(r->GetUVAnimationCycles() >= 0.0f) || r->GetUVAnimationXTile() < 1 ||
            r->GetUVAnimationYTile() < 1)
            abort(); // the check left a bad size, cycle count or grid
        if (int64_t(r->GetUVAnimationXTile()) * r->GetUVAnimationYTile() <= 65536)
        {
            r->BuildUVFrames();
            const size_t cells = size_t(r->GetUVAnimationXTile()) * size_t(r->GetUVAnimationYTile());
            if (r->GetUVFrames().size() != (cells == 1 ? 0 : cells))
                abort(); // the table does not match the grid
        }
    }
    DestroySingleObject(c);
    return 0;
}
#endif
