/*
 * Builds a scene with one edge collider and two scripted boxes dropped towards it, one of them a
 * child of the edge. The edge is assembled here piece by piece, while the boxes come from a shared
 * helper and differ in name, x position and parent. Both use the same script asset, which is added
 * first.
 */
#include "Platform/Windows/Fixtures/Edge2DGame.h"

#include "Platform/Windows/Fixtures/Box2DGameObjects.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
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
    // The link is stored at both ends: the edge lists the ghost's transform here, and the ghost's
    // box is given kEdge + 1 as its parent below. Change both together.
    transform.children = {kGhost + 1};
    fixture.Add(transform);
    EdgeCollider2D& collider = ProduceResetObjectToWrite<EdgeCollider2D>();
    // The line runs from (-5, 0) to (5, 0), so the boxes at x = -2 and x = 2 both start above it.
    const Vector2f points[] = {Vector2f(-Edge2DGame::kEdgeHalfWidth, 0), Vector2f(Edge2DGame::kEdgeHalfWidth, 0)};
    collider.SetPoints(points, 2);
    AddOwnedComponentAndDelete(fixture, kEdge + 2, collider, kEdge);
    // A parent of 0 leaves the lander at the root, unlike the ghost.
    AddScripted2DBox(fixture, kLander, "Lander", Vector3f(Edge2DGame::kLanderX, Edge2DGame::kDropHeight, 0), 0, kLanderScript);
    AddScripted2DBox(fixture, kGhost, "Ghost", Vector3f(Edge2DGame::kGhostX, Edge2DGame::kDropHeight, 0), kEdge + 1, kLanderScript);
}
