/*
 * Stores a falling cube and the ground that stops it, with the script on the cube. For each object
 * the game object and transform come first, naming the component IDs, and then each collider or
 * body is produced with default values, adjusted if needed, and added under its ID. The add helper
 * also deletes the produced object, so the local references are dead after it.
 */
#include "Platform/Windows/Fixtures/PhysicsTourGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace physicstourgame
{
// Beside the other games' local IDs.
constexpr SInt64 kTourScript = 4955;
constexpr SInt64 kGround = 7230;
// The two bases lie 10 apart, which leaves room for the component IDs up to kCube + 4.
constexpr SInt64 kCube = 7240;

} // namespace physicstourgame

std::vector<int64_t> PhysicsTourGameScriptIDs() { return {physicstourgame::kTourScript}; }

void AddPhysicsTourGame(SceneFileFixture& fixture)
{
    using namespace physicstourgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kTourScript, GameAssemblyScript("Demo", "PhysicsTour"));

    // The ground: a 20 x 1 x 20 box whose top face is at 0.
    AddGameObjectWithTransform(fixture, kGround, "Ground", {{CLASS_ID(BoxCollider), kGround + 2}}, 0, Vector3f(0, -0.5f, 0));
    BoxCollider& ground = ProduceResetObjectToWrite<BoxCollider>();
    ground.SetSize(Vector3f(20, 1, 20));
    AddOwnedComponentAndDelete(fixture, kGround + 2, ground, kGround);

    // The ground has no rigidbody and stays put; the cube has one and falls. Its centre starts at
    // 3, so its lower face is at 2.5 and has that far to go.
    AddGameObjectWithTransform(fixture, kCube, "Cube",
                               {{CLASS_ID(BoxCollider), kCube + 2}, {CLASS_ID(Rigidbody), kCube + 3}, {114, kCube + 4}}, 0,
                               Vector3f(0, PhysicsTourGame::kDropHeight, 0));
    BoxCollider& box = ProduceResetObjectToWrite<BoxCollider>();
    AddOwnedComponentAndDelete(fixture, kCube + 2, box, kCube);
    Rigidbody& body = ProduceResetObjectToWrite<Rigidbody>();
    AddOwnedComponentAndDelete(fixture, kCube + 3, body, kCube);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCube + 4;
    behaviour.gameObject = kCube;
    behaviour.script = kTourScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
