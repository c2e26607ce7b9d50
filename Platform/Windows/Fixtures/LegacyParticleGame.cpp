/*
 * Stores one particle object and its script in a scene fixture, taking the numbers from the
 * header's constants. The game object goes in first with a list of component IDs; each component
 * is then built, set up and stored under the ID that list gave it. The script is stored before the
 * behaviour that names it.
 */
#include "Platform/Windows/Fixtures/LegacyParticleGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace legacyparticlegame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kProbeScript = 4933;
constexpr SInt64 kEmitter = 7730;
} // namespace legacyparticlegame

std::vector<int64_t> LegacyParticleGameScriptIDs() { return {legacyparticlegame::kProbeScript}; }

void AddLegacyParticleGame(SceneFileFixture& fixture)
{
    using namespace legacyparticlegame;
    using namespace LegacyParticleGame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "LegacyParticleProbe"));
    // The class numbers pair with what is stored below: 15 the emitter, 12 the animator, 26 the
    // renderer, 114 the script. An ID changed here must change there too.
    AddGameObjectWithTransform(fixture, kEmitter, "LegacyEmitter",
                               {{15, kEmitter + 2}, {12, kEmitter + 3}, {26, kEmitter + 4}, {114, kEmitter + 5}}, 0, Vector3f(0, 0, 0));

    EllipsoidParticleEmitter& emitter = ProduceResetObjectToWrite<EllipsoidParticleEmitter>();
    // Equal bounds leave no spread: each particle lives 2 s, while the script's 12 frames of 1 /
    // 50 s cover only 0.24 s.
    emitter.minEnergy = kEnergy;
    emitter.maxEnergy = kEnergy;
    emitter.minEmission = kMinEmission;
    emitter.maxEmission = kMaxEmission;
    emitter.useWorldSpace = true;
    AddOwnedComponentAndDelete(fixture, kEmitter + 2, emitter, kEmitter);

    ParticleAnimator& animator = ProduceResetObjectToWrite<ParticleAnimator>();
    animator.doesAnimateColor = true;
    // Only red varies, from 250 at k = 0 to 50 at k = 4, so a particle's red byte shows its age.
    for (int k = 0; k < 5; ++k)
        animator.colorAnimation[k] = ColorRGBA32(kRed[k], kGreen, kBlue, 255);
    AddOwnedComponentAndDelete(fixture, kEmitter + 3, animator, kEmitter);

    AddOwnedComponentAndDelete(fixture, kEmitter + 4, ProduceResetObjectToWrite<ParticleRenderer>(), kEmitter);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kEmitter + 5;
    behaviour.gameObject = kEmitter;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
