/*
 * Adds a ground edge and a box hung from a hinge to the caller's scene description, along with the
 * script that the box's behaviour names by local ID. A game object sits at its base ID, its
 * transform at base + 1 and its components from base + 2 on; the IDs in the component list must be
 * the ones the components are then written under. The native components are produced, filled,
 * written and deleted one at a time, while the script's behaviour goes in as a stored record.
 */
#include "Platform/Windows/Fixtures/Hinge2DGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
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
} // namespace hinge2dgame

std::vector<int64_t> Hinge2DGameScriptIDs() { return {hinge2dgame::kProbeScript}; }

void AddHinge2DGame(SceneFileFixture& fixture)
{
    using namespace hinge2dgame;
    AddMonoScriptToDescription(fixture.Description(), kProbeScript, GameAssemblyScript("Demo", "HingeProbe"));

    AddGameObjectWithTransform(fixture, kEdge, "Edge", {{CLASS_ID(EdgeCollider2D), kEdge + 2}}, 0, Vector3f(0, 0, 0));
    EdgeCollider2D& collider = ProduceResetObjectToWrite<EdgeCollider2D>();
    const Vector2f points[] = {Vector2f(-10, 0), Vector2f(10, 0)};
    // The second argument is the number of points: two make a single segment, 20 units long.
    collider.SetPoints(points, 2);
    AddOwnedComponentAndDelete(fixture, kEdge + 2, collider, kEdge);

    AddGameObjectWithTransform(
        fixture, kBob, "Bob",
        {{CLASS_ID(Rigidbody2D), kBob + 2}, {CLASS_ID(BoxCollider2D), kBob + 3}, {CLASS_ID(HingeJoint2D), kBob + 4}, {114, kBob + 5}}, 0,
        Vector3f(0, Hinge2DGame::kPivotHeight - Hinge2DGame::kArm, 0));
    AddOwnedComponentAndDelete(fixture, kBob + 2, ProduceResetObjectToWrite<Rigidbody2D>(), kBob);
    AddOwnedComponentAndDelete(fixture, kBob + 3, ProduceResetObjectToWrite<BoxCollider2D>(), kBob);
    // Hung from the world: the connected anchor is the pivot's world position.
    HingeJoint2D& hinge = ProduceResetObjectToWrite<HingeJoint2D>();
    // The anchor is in the body's own space. Bob's centre lies at 5 - 2 = 3, so 2 above it is y =
    // 5, the same point as the connected anchor, and the joint starts without a gap to close.
    hinge.SetAnchor(Vector2f(0, Hinge2DGame::kArm));
    hinge.SetConnectedAnchor(Vector2f(0, Hinge2DGame::kPivotHeight));
    AddOwnedComponentAndDelete(fixture, kBob + 4, hinge, kBob);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kBob + 5;
    behaviour.gameObject = kBob;
    behaviour.script = kProbeScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
