// Reads fuzzed stored particle systems through the native and the
// byte-swapping streamed readers and the read-by-name reader (through the
// current layout's tree); then runs the loaded settings: the estimate the
// manager reserves from, a restarting simulation and a few updates (the
// maximum held small so that growth stays within the fuzzer's memory), and
// checks that no NaN reached the bounds. Prewarming and the playback speed
// are held down too: they only multiply the steps.
// Modes 3-5 read a stored ParticleSystemRenderer the same three ways and
// check that its repairs leave a usable size limit and normal bend.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name; plus 3 for
// the renderer), then the stored bytes.
// Built with VELKA_PARTICLE_SYSTEM_SEEDS it is instead the seed writer:
//   VelkaParticleSystemSeeds <dir>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start()
{
    // Renderers join the main thread's update lists.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartObjectModel({&RegisterClass_ParticleSystem, &RegisterClass_ParticleSystemRenderer});
}

} // namespace

#ifdef VELKA_PARTICLE_SYSTEM_SEEDS
namespace
{
// Every block enabled with something set, and a system with values outside
// the clamps.
StoredParticleSystem SeedSystem(bool outOfRange)
{
    StoredParticleSystem s;
    s.emission.GetRate().SetScalar(outOfRange ? std::numeric_limits<float>::infinity() : 30.0f);
    s.emission.SetBurstCount(2);
    s.emission.SetBurst(0, outOfRange ? -1.0f : 0.0f, 12);
    s.emission.SetBurst(1, 5.0f, 34);
    s.initial.GetLifeTimeCurve().SetScalar(outOfRange ? 1e30f : 2.0f);
    s.initial.SetMaxNumParticles(outOfRange ? 2147483647 : 500);
    s.initial.SetGravityModifier(outOfRange ? std::numeric_limits<float>::quiet_NaN() : 1.0f);
    s.main.lengthInSec = outOfRange ? 1e9f : 5.0f;
    s.main.speed = outOfRange ? -1.0f : 1.0f;
    s.size.SetEnabled(true);
    s.rotation.SetEnabled(true);
    s.color.SetEnabled(true);
    s.velocity.SetEnabled(true);
    s.uv.SetEnabled(true);
    s.uv.SetTiles(outOfRange ? 0 : 4, outOfRange ? 2147483647 : 2);
    s.force.SetEnabled(true);
    s.force.SetRandomizePerFrame(outOfRange);
    s.force.GetY().SetScalar(outOfRange ? std::numeric_limits<float>::infinity() : -2.0f);
    s.externalForces.SetEnabled(true);
    s.clampVelocity.SetEnabled(true);
    s.clampVelocity.SetDampen(outOfRange ? 5.0f : 0.5f);
    s.sizeBySpeed.SetEnabled(true);
    s.rotationBySpeed.SetEnabled(true);
    s.colorBySpeed.SetEnabled(true);
    s.shape.SetShape(outOfRange ? 5 : 8, outOfRange ? 0.0f : 1.0f, outOfRange ? std::numeric_limits<float>::quiet_NaN() : 30.0f, 2.0f,
                     outOfRange ? Vector3f(1e30f, 1e30f, 1e30f) : Vector3f(1, 1, 1), outOfRange ? -10.0f : 360.0f, 0);
    s.collision.SetEnabled(true);
    s.collision.SetResponse(outOfRange ? -1.0f : 0.5f, outOfRange ? 5.0f : 1.0f, outOfRange ? 2.0f : 0.25f, outOfRange ? -3.0f : 0.1f,
                            outOfRange ? 0.0f : 0.05f);
    // Planes in range, the world out of it (a negative voxel, low quality).
    s.collision.SetWorld(outOfRange ? 1 : 0, 0xFFFFFFFFu, outOfRange ? 2 : 0, outOfRange ? -1.0f : 0.5f, true);
    s.collision.SetPlane(0, PPtr<Transform>(FixtureReference(0, 91)));
    s.sub.SetEnabled(outOfRange);
    s.sub.SetSubEmitterInstanceID(SubModule::kSubEmitterDeath, 1, 77);
    return s;
}

// meshCount references to meshes of the file, and values outside the repairs.
StoredParticleSystemRenderer SeedRenderer(int meshCount, bool outOfRange)
{
    StoredParticleSystemRenderer r;
    r.data.renderMode = outOfRange ? 9 : meshCount % 5;
    r.data.sortMode = outOfRange ? -1 : 1;
    r.data.maxParticleSize = outOfRange ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
    r.data.normalDirection = outOfRange ? 7.0f : 0.5f;
    r.data.lengthScale = outOfRange ? -std::numeric_limits<float>::infinity() : 2.0f;
    r.data.velocityScale = outOfRange ? 1e30f : 0.1f;
    for (int k = 0; k < meshCount; ++k)
        r.meshes[k] = 40 + k;
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (bool outOfRange : {false, true})
        {
            WriteEveryWaySeeds(corpus, "particle-system-", [&](int read) {
                return MakeParticleSystemFile(SeedSystem(outOfRange), read == 1, read == 2).objects[0].data;
            });
        }
        for (int meshCount = 0; meshCount <= 4; ++meshCount)
        {
            WriteEveryWaySeeds(
                corpus, "particle-system-renderer-",
                [&](int read) {
                    return MakeParticleSystemRendererFile(SeedRenderer(meshCount, meshCount == 4), read == 1, read == 2).objects[0].data;
                },
                3);
        }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree tree;
    TypeTree rendererTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        Object* system = Object::Produce(CLASS_ID(ParticleSystem), 0, kMemBaseObject, kObjectCreationLocked);
        BuildTypeTree(*system, tree, kDontRequireAllMetaFlags);
        DestroySingleObject(system);
        Object* renderer = Object::Produce(CLASS_ID(ParticleSystemRenderer), 0, kMemBaseObject, kObjectCreationLocked);
        BuildTypeTree(*renderer, rendererTree, kDontRequireAllMetaFlags);
        DestroySingleObject(renderer);
    }
};


bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    if (data[0] % 6 >= 3)
    {
        auto* renderer = static_cast<ParticleSystemRenderer*>(
            Object::Produce(CLASS_ID(ParticleSystemRenderer), 0, kMemBaseObject, kObjectCreationLocked));
        FuzzReadEveryWay(*renderer, state->rendererTree, data, size);
        renderer->CheckConsistency();
        const float normal = renderer->GetNormalDirection();
        if (!(renderer->GetMaxParticleSize() >= 0.0f) || normal < 0.0f || normal > 1.0f)
            abort(); // the repairs left a bad limit or bend
        DestroySingleObject(renderer);
        return 0;
    }
    auto* system = static_cast<ParticleSystem*>(Object::Produce(CLASS_ID(ParticleSystem), 0, kMemBaseObject, kObjectCreationLocked));
    FuzzReadEveryWay(*system, state->tree, data, size);
    volatile int estimate = system->EstimateMaxParticles();
    (void)estimate;
    // The references lead nowhere in this process; the maximum stays small.
    system->GetSubModule().SetEnabled(false);
    InitialModule& initial = system->GetInitialModule();
    if (initial.GetMaxNumParticles() > 2000)
        initial.SetMaxNumParticles(2000);
    // A prewarm or a playback speed far up only costs more steps.
    system->GetReadOnlyState().prewarm = false;
    if (system->GetReadOnlyState().speed > 10.0f)
        system->GetReadOnlyState().speed = 10.0f;
    system->Simulate(0.5f, true);
    system->GetState().playing = true;
    for (int frame = 0; frame < 4; ++frame)
        system->Update(0.05f);
    system->UpdateBounds();
    if (!Finite(system->GetBounds().m_Min) || !Finite(system->GetBounds().m_Max))
        abort(); // a NaN or an infinity reached the bounds
    DestroySingleObject(system);
    return 0;
}
#endif
