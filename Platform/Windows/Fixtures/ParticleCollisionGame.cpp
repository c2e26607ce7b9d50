/*
 * Writes two particle emitters above a floor, one set to collide with a plane and the other with
 * the world's colliders, and puts one probe script on both emitters and the floor.
 * AddParticleCollisionGame stores the script, the plane's transform and the floor, then calls
 * AddSparks twice with a different side and collision type. The emitters are otherwise alike, so
 * their results can be compared. References go by local ID.
 */
#include "Platform/Windows/Fixtures/ParticleCollisionGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace particlecollisiongame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kProbeScript = 4928;
// The objects are 10 apart; the offsets + 1 to + 3 hold the transform, the main component and the
// probe.
constexpr SInt64 kPlane = 7660;
constexpr SInt64 kFloor = 7670;
constexpr SInt64 kPlaneSparks = 7680;
constexpr SInt64 kWorldSparks = 7690;


void AddProbe(SceneFileFixture& fixture, SInt64 localID, SInt64 gameObject)
{
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = gameObject;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}

// type is 0 for the plane and 1 for the world.
void AddSparks(SceneFileFixture& fixture, SInt64 id, const char* name, float x, int type)
{
    using namespace ParticleCollisionGame;
    // A quarter turn about x points the emitter's +z down.
    AddGameObjectWithTransform(fixture, id, name, {{198, id + 2}, {114, id + 3}}, 0, Vector3f(x, kHeight, 0),
                               Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f));
    StoredParticleSystem system;
    system.main.playOnAwake = true;
    system.main.moveWithTransform = false;
    system.initial.GetLifeTimeCurve().SetScalar(10.0f);
    system.initial.GetSpeedCurve().SetScalar(kSpeed);
    system.initial.SetMaxNumParticles(100);
    system.initial.SetGravityModifier(0.0f);
    // No steady stream: the single burst at time 0 is the source of the particles.
    system.emission.GetRate().SetScalar(0.0f);
    system.emission.SetBurstCount(1);
    system.emission.SetBurst(0, 0.0f, uint16_t(kBurst));
    system.shape.SetEnabled(false);
    system.collision.SetEnabled(true);
    // The particles fall from 0.3 m to the radius of 0.01 m at 5 m a second, so they hit after
    // about 0.058 seconds and bounce back at full speed.
    system.collision.SetResponse(0.0f, 1.0f, 0.0f, 0.0f, kRadius);
    system.collision.SetWorld(type, 0xFFFFFFFFu, 0, 0.5f, true);
    // Set for both types, though WorldSparks collides with the world instead. The ID is that of
    // the plane's transform, not its object.
    system.collision.SetPlane(0, PPtr<Transform>(FixtureReference(0, kPlane + 1)));
    AddStoredParticleSystem(fixture, id + 2, id, system);
    AddProbe(fixture, id + 3, id);
}
} // namespace particlecollisiongame

std::vector<int64_t> ParticleCollisionGameScriptIDs() { return {particlecollisiongame::kProbeScript}; }

void AddParticleCollisionGame(SceneFileFixture& fixture)
{
    using namespace particlecollisiongame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "SparkProbe"));
    AddGameObjectWithTransform(fixture, kPlane, "Plane", {}, 0, Vector3f(0, 0, 0));
    // A 20 x 1 x 20 static box whose top face is at y = 0.
    AddGameObjectWithTransform(fixture, kFloor, "Floor", {{CLASS_ID(BoxCollider), kFloor + 2}, {114, kFloor + 3}}, 0,
                               Vector3f(0, -0.5f, 0));
    // AddOwnedComponentAndDelete ends the collider's life, so box must not be used after that
    // call.
    BoxCollider& box = ProduceResetObjectToWrite<BoxCollider>();
    box.SetSize(Vector3f(20, 1, 20));
    AddOwnedComponentAndDelete(fixture, kFloor + 2, box, kFloor);
    AddProbe(fixture, kFloor + 3, kFloor);
    // Both emitters, at x = -3 and 3, stand over the floor, which reaches from -10 to 10.
    AddSparks(fixture, kPlaneSparks, "PlaneSparks", -ParticleCollisionGame::kOffset, 0);
    AddSparks(fixture, kWorldSparks, "WorldSparks", ParticleCollisionGame::kOffset, 1);
}
