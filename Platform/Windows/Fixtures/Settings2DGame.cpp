/*
 * Writes the 2D physics scene into the fixture: the probe script, then the floor built piece by
 * piece, then two boxes that share the script. The floor is linked by local IDs, its transform at
 * kFloor + 1 and its collider at kFloor + 2.
 */
#include "Platform/Windows/Fixtures/Settings2DGame.h"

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
namespace settings2dgame
{
// Beside the other games' local IDs.
constexpr SInt64 kProbeScript = 13100;
constexpr SInt64 kFloor = 13110;
constexpr SInt64 kDropped = 13120;
constexpr SInt64 kBreaker = 13130;

} // namespace settings2dgame

std::vector<int64_t> Settings2DGameScriptIDs() { return {settings2dgame::kProbeScript}; }

void AddSettings2DGame(SceneFileFixture& fixture)
{
    using namespace settings2dgame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "Settings2DProbe"));
    StoredGameObject floor;
    floor.localID = kFloor;
    floor.name = "Floor";
    // The IDs listed here must be those under which the transform and the collider are written
    // below. No rigidbody is listed, which is what makes the floor static.
    floor.components = {{4, kFloor + 1}, {CLASS_ID(EdgeCollider2D), kFloor + 2}};
    fixture.Add(floor);
    StoredTransform floorTransform;
    floorTransform.localID = kFloor + 1;
    floorTransform.gameObject = kFloor;
    fixture.Add(floorTransform);
    EdgeCollider2D& edge = ProduceResetObjectToWrite<EdgeCollider2D>();
    const Vector2f points[] = {Vector2f(-Settings2DGame::kFloorHalfWidth, 0), Vector2f(Settings2DGame::kFloorHalfWidth, 0)};
    edge.SetPoints(points, 2);
    AddOwnedComponentAndDelete(fixture, kFloor + 2, edge, kFloor);

    // Both boxes start at the same height, at x = 0 and x = 3. The floor reaches from -5 to 5, so
    // each has ground below it.
    AddScripted2DBox(fixture, kDropped, "Dropped", Vector3f(0.0f, Settings2DGame::kDropHeight, 0), 0, kProbeScript);
    AddScripted2DBox(fixture, kBreaker, "Breaker", Vector3f(Settings2DGame::kBreakerX, Settings2DGame::kDropHeight, 0), 0, kProbeScript);
}
