/*
 * Stores one game object with a transform, a box collider and a script. The transform and
 * behaviour are plain stored structs, while the collider is a real engine object made just long
 * enough to be written. All of them hang on local IDs counted from kProbeObject, which must match
 * the component list.
 */
#include "Platform/Windows/Fixtures/PhysicsGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace physicsgame
{
// Beside the demo's and the skybox game's local IDs.
constexpr SInt64 kProbeScript = 4940;
constexpr SInt64 kProbeObject = 7100;
} // namespace physicsgame

std::vector<int64_t> PhysicsGameScriptIDs() { return {physicsgame::kProbeScript}; }

void AddPhysicsGame(SceneFileFixture& fixture)
{
    using namespace physicsgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "PhysicsProbe"));
    StoredGameObject go;
    go.localID = kProbeObject;
    go.name = "Probe";
    // Pairs of class ID and local ID; 4 is the transform and 114 the script behaviour.
    go.components = {{4, kProbeObject + 1}, {CLASS_ID(BoxCollider), kProbeObject + 2}, {114, kProbeObject + 3}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kProbeObject + 1;
    transform.gameObject = kProbeObject;
    fixture.Add(transform);
    auto* box = static_cast<BoxCollider*>(Object::Produce(CLASS_ID(BoxCollider), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(box);
    // Reset gives the collider its default values, which are what gets stored, as nothing else is
    // set on it.
    box->Reset();
    fixture.AddOwnedComponent(kProbeObject + 2, *box, kProbeObject);
    // The collider is finished with once it has been added, so no pointer to it may be kept past
    // this call.
    DeleteObjectUnlocked(box);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kProbeObject + 3;
    behaviour.gameObject = kProbeObject;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
