#include "Platform/Windows/Fixtures/Hinge2DGame.h"

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace hinge2dgame
{
// Beside the other games' local IDs.
constexpr SInt64 kProbeScript = 4980;
constexpr SInt64 kEdge = 7500;
constexpr SInt64 kBob = 7510;

template<class T>
T& Produce()
{
    auto* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    object->Reset();
    return *object;
}

void AddOwned(SceneFileFixture& fixture, SInt64 id, Object& component, SInt64 gameObject)
{
    fixture.AddOwnedComponent(id, component, gameObject);
    DeleteObjectUnlocked(&component);
}
} // namespace hinge2dgame

std::vector<int64_t> Hinge2DGameScriptIDs() { return {hinge2dgame::kProbeScript}; }

void AddHinge2DGame(SceneFileFixture& fixture)
{
    using namespace hinge2dgame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "HingeProbe"));

    StoredGameObject edge;
    edge.localID = kEdge;
    edge.name = "Edge";
    edge.components = {{4, kEdge + 1}, {CLASS_ID(EdgeCollider2D), kEdge + 2}};
    fixture.Add(edge);
    StoredTransform edgeTransform;
    edgeTransform.localID = kEdge + 1;
    edgeTransform.gameObject = kEdge;
    fixture.Add(edgeTransform);
    EdgeCollider2D& collider = Produce<EdgeCollider2D>();
    const Vector2f points[] = {Vector2f(-10, 0), Vector2f(10, 0)};
    collider.SetPoints(points, 2);
    AddOwned(fixture, kEdge + 2, collider, kEdge);

    StoredGameObject bob;
    bob.localID = kBob;
    bob.name = "Bob";
    bob.components = {{4, kBob + 1},
                      {CLASS_ID(Rigidbody2D), kBob + 2},
                      {CLASS_ID(BoxCollider2D), kBob + 3},
                      {CLASS_ID(HingeJoint2D), kBob + 4},
                      {114, kBob + 5}};
    fixture.Add(bob);
    StoredTransform bobTransform;
    bobTransform.localID = kBob + 1;
    bobTransform.gameObject = kBob;
    bobTransform.position = Vector3f(0, Hinge2DGame::kPivotHeight - Hinge2DGame::kArm, 0);
    fixture.Add(bobTransform);
    AddOwned(fixture, kBob + 2, Produce<Rigidbody2D>(), kBob);
    AddOwned(fixture, kBob + 3, Produce<BoxCollider2D>(), kBob);
    // Hung from the world: the connected anchor is the pivot's world position.
    HingeJoint2D& hinge = Produce<HingeJoint2D>();
    hinge.SetAnchor(Vector2f(0, Hinge2DGame::kArm));
    hinge.SetConnectedAnchor(Vector2f(0, Hinge2DGame::kPivotHeight));
    AddOwned(fixture, kBob + 4, hinge, kBob);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kBob + 5;
    behaviour.gameObject = kBob;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
