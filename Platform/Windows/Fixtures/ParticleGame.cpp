/*
 * Stores a scene of one scripted particle emitter as plain data, with no engine object made on the
 * way. The script asset goes into the description under its own local ID, then the game object
 * lists its components by ID. The particle system and the behaviour follow under those same IDs,
 * so the list and the later calls must agree.
 */
#include "Platform/Windows/Fixtures/ParticleGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace particlegame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kProbeScript = 4925;
constexpr SInt64 kEmitter = 7600;
} // namespace particlegame

std::vector<int64_t> ParticleGameScriptIDs() { return {particlegame::kProbeScript}; }

void AddParticleGame(SceneFileFixture& fixture)
{
    using namespace particlegame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "ParticleProbe"));

    AddGameObjectWithTransform(fixture, kEmitter, "Emitter", {{198, kEmitter + 2}, {114, kEmitter + 3}}, 0, Vector3f(0, 0, 0));

    StoredParticleSystem system;
    system.main.playOnAwake = true;
    system.initial.GetLifeTimeCurve().SetScalar(ParticleGame::kLifetime);
    // The limit of 12 lies below kBurst + kEmit = 15, so the script's later emission runs into it.
    system.initial.SetMaxNumParticles(ParticleGame::kMaxParticles);
    system.initial.SetGravityModifier(0.0f);
    // With no rate, the burst is the only emission over time, and the count does not depend on
    // frame lengths.
    system.emission.GetRate().SetScalar(0.0f);
    system.emission.SetBurstCount(1);
    system.emission.SetBurst(0, 0.0f, uint16_t(ParticleGame::kBurst));
    AddStoredParticleSystem(fixture, kEmitter + 2, kEmitter, system);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kEmitter + 3;
    behaviour.gameObject = kEmitter;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
