/*
 * Stores a scripted emitter whose particles can be computed by hand from the constants in the
 * header. The system is filled module by module in a local struct and handed over whole, so
 * settings must be made before AddStoredParticleSystem. The game object's component list, the
 * system and the behaviour are tied together by local IDs counted from kEmitter.
 */
#include "Platform/Windows/Fixtures/ParticleModuleGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace particlemodulegame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kProbeScript = 4927;
constexpr SInt64 kEmitter = 7650;

// Puts a curve into scalar mode as well as setting its value, so the result does not rest on the
// mode the curve had before.
void Constant(MinMaxCurve& curve, float value)
{
    curve.SetMode(kMinMaxCurveScalar);
    curve.SetScalar(value);
}
} // namespace particlemodulegame

std::vector<int64_t> ParticleModuleGameScriptIDs() { return {particlemodulegame::kProbeScript}; }

void AddParticleModuleGame(SceneFileFixture& fixture)
{
    using namespace particlemodulegame;
    using namespace ParticleModuleGame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "ModuleProbe"));

    AddGameObjectWithTransform(fixture, kEmitter, "Emitter", {{198, kEmitter + 2}, {114, kEmitter + 3}}, 0, Vector3f(0, 0, 0));

    StoredParticleSystem system;
    system.main.playOnAwake = false;
    // A fixed seed makes the random start speeds repeat from run to run.
    system.main.randomSeed = kSeed;
    // Colour over life follows age divided by this lifetime: at age 1 a particle is a tenth of the
    // way through the gradient.
    system.initial.GetLifeTimeCurve().SetScalar(10.0f);
    system.initial.SetMaxNumParticles(100);
    system.initial.SetGravityModifier(0.0f);
    // Random between two constants: scalar × the first key of each curve.
    MinMaxCurve& speed = system.initial.GetSpeedCurve();
    // The scalar multiplies both curves, so the lower bound is stored as a ratio: 2 / 4 = 0.5 in
    // each key, and 4 x 0.5 gives kMinSpeed again. The upper curve's keys stay as they are.
    for (int k = 0; k < speed.GetMinCurve().GetKeyCount(); ++k)
        speed.GetMinCurve().GetKey(k).value = kMinSpeed / kMaxSpeed;
    speed.SetScalar(kMaxSpeed);
    speed.SetMode(kMinMaxCurveRandomScalars);
    system.initial.GetColor().SetMode(kMinMaxGradientColor);
    system.initial.GetColor().maxColor = ColorRGBA32(kColor[0], kColor[1], kColor[2], kColor[3]);
    system.emission.GetRate().SetScalar(0.0f);
    system.emission.SetBurstCount(1);
    system.emission.SetBurst(0, 0.0f, uint16_t(kBurst));
    system.shape.SetEnabled(true);
    system.shape.SetShape(ShapeModule::kShapeCone, kRadius, 0.0f, 5.0f, Vector3f(1, 1, 1), 360.0f, 0);
    // Random directions would spoil the parallel paths that the cone's zero angle gives.
    system.shape.SetRandomDirection(false);
    system.velocity.SetEnabled(true);
    Constant(system.velocity.GetX(), kVelocityX);
    Constant(system.velocity.GetY(), 0.0f);
    Constant(system.velocity.GetZ(), 0.0f);
    system.force.SetEnabled(true);
    Constant(system.force.GetX(), 0.0f);
    Constant(system.force.GetY(), kForceY);
    Constant(system.force.GetZ(), 0.0f);
    system.color.SetEnabled(true);
    system.color.GetGradient().SetMode(kMinMaxGradientGradient);
    AddStoredParticleSystem(fixture, kEmitter + 2, kEmitter, system);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kEmitter + 3;
    behaviour.gameObject = kEmitter;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
