#pragma once
// A game in which a unit cube with a rigidbody falls from kDropHeight onto
// a static box whose top is at y = 0; the cube's "PhysicsTour" script makes
// a character controller and a hinged door, casts a ray down at the cube,
// pushes it with an explosion, walks the controller and reads the hinge,
// logging each ("PhysicsTour: ..." lines), and quits after 60 fixed steps.
// Threading: one writer per process at a time. The collider and rigidbody
// classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace PhysicsTourGame
{
inline constexpr float kDropHeight = 3.0f;
inline constexpr float kRayStartY = 10.0f;
} // namespace PhysicsTourGame

std::vector<int64_t> PhysicsTourGameScriptIDs();
void AddPhysicsTourGame(SceneFileFixture& fixture);
