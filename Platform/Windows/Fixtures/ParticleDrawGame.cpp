/*
 * Writes a scene for drawing particles: a main camera with an orthographic view, a second,
 * disabled camera with a perspective view from the same point, and a particle system at the origin
 * with its renderer and a script. The material assets come first, and the renderer then refers to
 * the material by local ID. Each engine object is produced, reset, set up, handed to the fixture
 * and deleted before the next one. The IDs in an object's component list must match those its
 * components are stored under.
 */
#include "Platform/Windows/Fixtures/ParticleDrawGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleMaterialFixtures.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace particledrawgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 4997;
constexpr SInt64 kShader = 9800;
constexpr SInt64 kMaterial = 9801;
constexpr SInt64 kCamera = 9810;
// The emitter uses the offsets up to + 4 (9824), one more than the other objects' components need,
// so the next base must lie beyond that.
constexpr SInt64 kEmitter = 9820;
constexpr SInt64 kSideCamera = 9830;
constexpr UInt16 kMainCameraTag = 5;
} // namespace particledrawgame

std::vector<int64_t> ParticleDrawGameScriptIDs() { return {particledrawgame::kShowScript}; }

void AddParticleDrawGame(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddParticleMaterialAssets(description, particledrawgame::kShader, particledrawgame::kMaterial, 0);
    AddMonoScriptToDescription(description, particledrawgame::kShowScript, GameAssemblyScript("Demo", "ParticleShow"));

    AddGameObjectWithTransform(fixture, particledrawgame::kCamera, "Main Camera", {{CLASS_ID(Camera), particledrawgame::kCamera + 2}},
                               particledrawgame::kMainCameraTag, Vector3f(0, 0, -ParticleDrawGame::kCameraDistance));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    // Reset comes first, as it would undo the settings below.
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    // Without perspective a particle's size on screen doesn't depend on its depth. The view is 2 *
    // kOrthoSize units high.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(ParticleDrawGame::kOrthoSize);
    fixture.AddOwnedComponent(particledrawgame::kCamera + 2, *camera, particledrawgame::kCamera);
    DeleteObjectUnlocked(camera);

    AddGameObjectWithTransform(fixture, particledrawgame::kSideCamera, "Side Camera",
                               {{CLASS_ID(Camera), particledrawgame::kSideCamera + 2}}, 0,
                               Vector3f(0, 0, -ParticleDrawGame::kCameraDistance));
    // Shares the main camera's position and background, so the pictures differ by projection. It
    // has no main camera tag.
    Camera* side = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    side->Reset();
    side->SetClearFlags(2);
    side->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    side->SetRenderingPath(1);
    side->SetFov(ParticleDrawGame::kFieldOfView);
    // Stored disabled, so it doesn't draw on its own each frame and can't paint over the main
    // camera's picture.
    side->SetEnabled(false);
    fixture.AddOwnedComponent(particledrawgame::kSideCamera + 2, *side, particledrawgame::kSideCamera);
    DeleteObjectUnlocked(side);

    AddGameObjectWithTransform(
        fixture, particledrawgame::kEmitter, "Particles",
        {{198, particledrawgame::kEmitter + 2}, {199, particledrawgame::kEmitter + 3}, {114, particledrawgame::kEmitter + 4}}, 0,
        Vector3f(0, 0, 0));
    // With speed and gravity at 0, particles stay where they are put, and 100 seconds of life
    // outlast a short run. The emission rate is 0 and no burst is set here, so the system makes no
    // steady stream of its own.
    StoredParticleSystem system;
    system.main.playOnAwake = true;
    system.initial.GetLifeTimeCurve().SetScalar(100.0f);
    system.initial.GetSpeedCurve().SetScalar(0.0f);
    system.initial.SetGravityModifier(0.0f);
    system.emission.GetRate().SetScalar(0.0f);
    AddStoredParticleSystem(fixture, particledrawgame::kEmitter + 2, particledrawgame::kEmitter, system);
    auto* renderer = ProduceObjectToWrite<ParticleSystemRenderer>(CLASS_ID(ParticleSystemRenderer));
    renderer->Reset();
    // The slot must exist before the material goes into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, particledrawgame::kMaterial)), 0);
    fixture.AddOwnedComponent(particledrawgame::kEmitter + 3, *renderer, particledrawgame::kEmitter);
    DeleteObjectUnlocked(renderer);

    // The script sits on the emitter's own object, beside the system and its renderer. It is
    // stored without field values.
    StoredMonoBehaviour behaviour;
    behaviour.localID = particledrawgame::kEmitter + 4;
    behaviour.gameObject = particledrawgame::kEmitter;
    behaviour.script = particledrawgame::kShowScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
