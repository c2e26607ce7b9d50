#include "Platform/Windows/Fixtures/PhysicsTourGame.h"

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
constexpr SInt64 kCube = 7240;

template<class T>
T& NewComponent()
{
    auto* c = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(c);
    c->Reset();
    return *c;
}

void AddObject(SceneFileFixture& fixture, SInt64 id, const char* name, const Vector3f& position,
               std::vector<std::pair<SInt32, SInt64>> components)
{
    StoredGameObject go;
    go.localID = id;
    go.name = name;
    go.components = std::move(components);
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = id + 1;
    transform.gameObject = id;
    transform.position = position;
    fixture.Add(transform);
}
} // namespace physicstourgame

std::vector<int64_t> PhysicsTourGameScriptIDs() { return {physicstourgame::kTourScript}; }

void AddPhysicsTourGame(SceneFileFixture& fixture)
{
    using namespace physicstourgame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kTourScript, GameAssemblyScript("Demo", "PhysicsTour"));

    // The ground: a 20 x 1 x 20 box whose top face is at 0.
    AddObject(fixture, kGround, "Ground", Vector3f(0, -0.5f, 0), {{4, kGround + 1}, {CLASS_ID(BoxCollider), kGround + 2}});
    BoxCollider& ground = NewComponent<BoxCollider>();
    ground.SetSize(Vector3f(20, 1, 20));
    fixture.AddOwnedComponent(kGround + 2, ground, kGround);
    DeleteObjectUnlocked(&ground);

    AddObject(fixture, kCube, "Cube", Vector3f(0, PhysicsTourGame::kDropHeight, 0),
              {{4, kCube + 1}, {CLASS_ID(BoxCollider), kCube + 2}, {CLASS_ID(Rigidbody), kCube + 3}, {114, kCube + 4}});
    BoxCollider& box = NewComponent<BoxCollider>();
    fixture.AddOwnedComponent(kCube + 2, box, kCube);
    DeleteObjectUnlocked(&box);
    Rigidbody& body = NewComponent<Rigidbody>();
    fixture.AddOwnedComponent(kCube + 3, body, kCube);
    DeleteObjectUnlocked(&body);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCube + 4;
    behaviour.gameObject = kCube;
    behaviour.script = kTourScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
