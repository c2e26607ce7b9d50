/*
 * Writes a small physics scene: a ground box and a car body with four wheel objects as children,
 * driven by a script on the body. AddObject stores a game object with its transform, and
 * NewComponent makes a default component that is adjusted, serialized through the fixture and then
 * deleted. The component list given to AddObject only announces IDs, so each one must be matched
 * by a component written under that ID.
 */
#include "Platform/Windows/Fixtures/CarGame.h"

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace cargame
{
// Beside the other games' local IDs.
constexpr SInt64 kDriverScript = 4960;
constexpr SInt64 kGround = 7400;
constexpr SInt64 kCar = 7410;
constexpr SInt64 kFirstWheel = 7420; // four objects, 10 apart

// Produces a live object that was never registered, gives it its cached class ID, then resets it
// to defaults. The caller owns the result and has to delete it once the fixture has written it.
template<class T>
T& NewComponent()
{
    auto* c = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(c);
    c->Reset();
    return *c;
}

// The transform is always stored at id + 1, so the component list must contain {4, id + 1}. The
// father and children are transform IDs, not game object IDs.
void AddObject(SceneFileFixture& fixture, SInt64 id, const char* name, const Vector3f& position,
               std::vector<std::pair<SInt32, SInt64>> components, SInt64 father = 0, std::vector<SInt64> children = {})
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
    transform.father = father;
    transform.children = std::move(children);
    fixture.Add(transform);
}
} // namespace cargame

std::vector<int64_t> CarGameScriptIDs() { return {cargame::kDriverScript}; }

void AddCarGame(SceneFileFixture& fixture)
{
    using namespace cargame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kDriverScript, GameAssemblyScript("Demo", "CarDriver"));

    // The box is 1 high and centred at y = -0.5, which puts its top at y = 0.
    AddObject(fixture, kGround, "Ground", Vector3f(0, -0.5f, 0), {{4, kGround + 1}, {CLASS_ID(BoxCollider), kGround + 2}});
    BoxCollider& ground = NewComponent<BoxCollider>();
    ground.SetSize(Vector3f(400, 1, 400));
    fixture.AddOwnedComponent(kGround + 2, ground, kGround);
    DeleteObjectUnlocked(&ground);

    // Wheels 0 and 1 in front; their local positions are below the body's origin.
    std::vector<SInt64> wheelTransforms;
    // The car's transform lists its children before they are written, so their IDs are worked out
    // in advance: 7421, 7431, 7441 and 7451. The formula must match the one in the wheel loop.
    for (int i = 0; i < 4; ++i)
        wheelTransforms.push_back(kFirstWheel + 10 * i + 1);
    AddObject(fixture, kCar, "Car", Vector3f(0, 0.73f, 0),
              {{4, kCar + 1}, {CLASS_ID(BoxCollider), kCar + 2}, {CLASS_ID(Rigidbody), kCar + 3}, {114, kCar + 4}}, 0, wheelTransforms);
    BoxCollider& box = NewComponent<BoxCollider>();
    box.SetSize(Vector3f(2.0f, 0.5f, 4.0f));
    fixture.AddOwnedComponent(kCar + 2, box, kCar);
    DeleteObjectUnlocked(&box);
    Rigidbody& body = NewComponent<Rigidbody>();
    body.SetMass(CarGame::kMass);
    fixture.AddOwnedComponent(kCar + 3, body, kCar);
    DeleteObjectUnlocked(&body);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCar + 4;
    behaviour.gameObject = kCar;
    behaviour.script = kDriverScript;
    AddMonoBehaviourToDescription(description, behaviour);

    const char* names[4] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
    for (int i = 0; i < 4; ++i)
    {
        const SInt64 id = kFirstWheel + 10 * i;
        // Even indices are on the left and the first two in front: i = 2 gives (-0.8, 0, -1.25),
        // the rear left wheel.
        AddObject(fixture, id, names[i], Vector3f(i % 2 == 0 ? -0.8f : 0.8f, 0.0f, i < 2 ? 1.25f : -1.25f),
                  {{4, id + 1}, {CLASS_ID(WheelCollider), id + 2}}, kCar + 1);
        WheelCollider& wheel = NewComponent<WheelCollider>();
        // The wheel is written as Reset left it, so changing kWheelRadius or kWheelMass in the
        // header does not alter it.
        fixture.AddOwnedComponent(id + 2, wheel, id);
        DeleteObjectUnlocked(&wheel);
    }
}
