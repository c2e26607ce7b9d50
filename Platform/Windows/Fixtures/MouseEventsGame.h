#pragma once
// A game for the scripts' mouse messages: "Main Camera" at (0, 0, kCameraZ)
// looks along +z at "Target", a static unit box collider at the origin, and
// "Target2D", a unit 2D box collider (no rigidbody) at (kTarget2DX, 0, 0),
// each with the "MouseProbe" script. The script logs the first arrival of
// each OnMouse* message ("MouseProbe: <object> first <message>"), throws in
// OnMouseDown, and on OnMouseExit logs how often each message came
// ("MouseProbe: <object> counts ..."); once both have heard their exit the
// game quits.
// Threading: one writer per process at a time. The box collider's and the
// camera's classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace MouseEventsGame
{
inline constexpr float kCameraZ = -10.0f;
inline constexpr float kTarget2DX = 3.0f;
} // namespace MouseEventsGame

std::vector<int64_t> MouseEventsGameScriptIDs();
void AddMouseEventsGame(SceneFileFixture& fixture);
