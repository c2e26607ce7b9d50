/*
 * Writes a single game object that carries a cloth, two colliders and the script that exercises
 * them. The object's component list is stored first and fixes the local IDs; the transform,
 * components and behaviour are then written under those IDs. The three physics components follow
 * one pattern: produce, cache the class ID, reset, write, delete.
 */
#include "Platform/Windows/Fixtures/ClothGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace clothgame
{
// Beside the other games' local IDs.
constexpr SInt64 kProbeScript = 4970;
// The object's parts take the five IDs after this one, 7501 to 7505, so that range must stay free.
constexpr SInt64 kCloth = 7500;
} // namespace clothgame

std::vector<int64_t> ClothGameScriptIDs() { return {clothgame::kProbeScript}; }

void AddClothGame(SceneFileFixture& fixture)
{
    using namespace clothgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeScript, GameAssemblyScript("Demo", "ClothProbe"));

    StoredGameObject go;
    go.localID = kCloth;
    go.name = "Cloth";
    // The colliders the probe hands to the cloth and reads back.
    go.components = {{4, kCloth + 1},
                     {CLASS_ID(Cloth), kCloth + 2},
                     {114, kCloth + 3},
                     {CLASS_ID(SphereCollider), kCloth + 4},
                     {CLASS_ID(CapsuleCollider), kCloth + 5}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kCloth + 1;
    transform.gameObject = kCloth;
    fixture.Add(transform);
    // The object is produced without being registered, since it lives only long enough to be
    // serialized. Reset supplies the values that end up in the file, so it has to come before the
    // write.
    auto* cloth = static_cast<Cloth*>(Object::Produce(CLASS_ID(Cloth), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(cloth);
    cloth->Reset();
    fixture.AddOwnedComponent(kCloth + 2, *cloth, kCloth);
    // Deleted only after the fixture has written it; the same order holds for both colliders
    // below.
    DeleteObjectUnlocked(cloth);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCloth + 3;
    behaviour.gameObject = kCloth;
    behaviour.script = kProbeScript;
    // No field values are stored with the behaviour, so the script gets no references from the
    // scene and has to look up the cloth and colliders itself.
    AddMonoBehaviourToDescription(description, behaviour);
    auto* sphere =
        static_cast<SphereCollider*>(Object::Produce(CLASS_ID(SphereCollider), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(sphere);
    sphere->Reset();
    fixture.AddOwnedComponent(kCloth + 4, *sphere, kCloth);
    DeleteObjectUnlocked(sphere);
    auto* capsule =
        static_cast<CapsuleCollider*>(Object::Produce(CLASS_ID(CapsuleCollider), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(capsule);
    capsule->Reset();
    fixture.AddOwnedComponent(kCloth + 5, *capsule, kCloth);
    DeleteObjectUnlocked(capsule);
}
