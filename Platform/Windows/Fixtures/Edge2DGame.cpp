#include "Platform/Windows/Fixtures/Edge2DGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace edge2dgame
{
// Beside the other games' local IDs.
constexpr SInt64 kLanderScript = 4970;
constexpr SInt64 kEdge = 7400;
constexpr SInt64 kLander = 7410;
constexpr SInt64 kGhost = 7420;

void AddBox(SceneFileFixture& fixture, SInt64 id, const char* name, float x, SInt64 father)
{
    StoredGameObject go;
    go.localID = id;
    go.name = name;
    go.components = {{4, id + 1}, {CLASS_ID(Rigidbody2D), id + 2}, {CLASS_ID(BoxCollider2D), id + 3}, {114, id + 4}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = id + 1;
    transform.gameObject = id;
    transform.position = Vector3f(x, Edge2DGame::kDropHeight, 0);
    transform.father = father;
    fixture.Add(transform);
    AddOwnedComponentAndDelete(fixture, id + 2, ProduceResetObjectToWrite<Rigidbody2D>(), id);
    AddOwnedComponentAndDelete(fixture, id + 3, ProduceResetObjectToWrite<BoxCollider2D>(), id);
    StoredMonoBehaviour behaviour;
    behaviour.localID = id + 4;
    behaviour.gameObject = id;
    behaviour.script = kLanderScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
} // namespace edge2dgame

std::vector<int64_t> Edge2DGameScriptIDs() { return {edge2dgame::kLanderScript}; }

void AddEdge2DGame(SceneFileFixture& fixture)
{
    using namespace edge2dgame;
    AddMonoScriptToDescription(fixture.Description(), kLanderScript, GameAssemblyScript("Demo", "EdgeLander"));
    StoredGameObject edge;
    edge.localID = kEdge;
    edge.name = "Edge";
    edge.components = {{4, kEdge + 1}, {CLASS_ID(EdgeCollider2D), kEdge + 2}};
    fixture.Add(edge);
    StoredTransform transform;
    transform.localID = kEdge + 1;
    transform.gameObject = kEdge;
    transform.children = {kGhost + 1};
    fixture.Add(transform);
    EdgeCollider2D& collider = ProduceResetObjectToWrite<EdgeCollider2D>();
    const Vector2f points[] = {Vector2f(-Edge2DGame::kEdgeHalfWidth, 0), Vector2f(Edge2DGame::kEdgeHalfWidth, 0)};
    collider.SetPoints(points, 2);
    AddOwnedComponentAndDelete(fixture, kEdge + 2, collider, kEdge);
    AddBox(fixture, kLander, "Lander", Edge2DGame::kLanderX, 0);
    AddBox(fixture, kGhost, "Ghost", Edge2DGame::kGhostX, kEdge + 1);
}
