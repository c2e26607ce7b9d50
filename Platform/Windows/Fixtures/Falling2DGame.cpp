/*
 * Builds a scene of two falling 2D bodies that differ in name, x position and interpolation mode.
 * AddBody writes each as a game object with transform, rigidbody and script at consecutive IDs.
 * The probe script is added once and shared by both.
 */
#include "Platform/Windows/Fixtures/Falling2DGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace falling2dgame
{
// Beside the other games' local IDs.
constexpr SInt64 kProbeScript = 4960;
constexpr SInt64 kFaller = 7300;
// Each body uses four IDs from its base, so 7300 to 7303 and 7310 to 7313 do not meet.
constexpr SInt64 kSmooth = 7310;

void AddBody(SceneFileFixture& fixture, SInt64 id, const char* name, float x, uint8_t interpolation)
{
    StoredGameObject go;
    go.localID = id;
    go.name = name;
    // 4 is the transform's class ID and 114 the script component's.
    go.components = {{4, id + 1}, {CLASS_ID(Rigidbody2D), id + 2}, {114, id + 3}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = id + 1;
    transform.gameObject = id;
    transform.position = Vector3f(x, Falling2DGame::kDropHeight, 0);
    fixture.Add(transform);
    auto* body = static_cast<Rigidbody2D*>(Object::Produce(CLASS_ID(Rigidbody2D), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(body);
    // Reset comes before the setters, so that the mass and interpolation given here are the values
    // stored.
    body->Reset();
    body->SetMass(Falling2DGame::kMass);
    body->SetInterpolation(interpolation);
    fixture.AddOwnedComponent(id + 2, *body, id);
    // The scene file needs the component just for writing, so the live object is destroyed
    // straight after.
    DeleteObjectUnlocked(body);
    StoredMonoBehaviour behaviour;
    behaviour.localID = id + 3;
    behaviour.gameObject = id;
    behaviour.script = kProbeScript;
    // This script has no stored fields, so it needs neither a field file nor a type number.
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
} // namespace falling2dgame

std::vector<int64_t> Falling2DGameScriptIDs() { return {falling2dgame::kProbeScript}; }

void AddFalling2DGame(SceneFileFixture& fixture)
{
    using namespace falling2dgame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "Falling2DProbe"));
    AddBody(fixture, kFaller, "Faller", 0.0f, kRigidbody2DInterpolateNone);
    // Same height and mass as the faller, so interpolation is what sets the two apart; x = 5
    // merely keeps them separate.
    AddBody(fixture, kSmooth, "Smooth", 5.0f, kRigidbody2DInterpolate);
}
