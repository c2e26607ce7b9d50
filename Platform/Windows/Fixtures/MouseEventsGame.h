#pragma once
// A game for the scripts' mouse messages: "Main Camera" at (0, 0, kCameraZ)
// looks along +z at "Target", a static unit box collider at the origin
// with the "MouseProbe" script. The script logs the first arrival of
// each OnMouse* message ("MouseProbe: first <message>"), throws in
// OnMouseDown, and on OnMouseExit logs how often each message came
// ("MouseProbe: counts ...") and quits.
// Threading: one writer per process at a time. The box collider's and the
// camera's classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace MouseEventsGame
{
inline constexpr float kCameraZ = -10.0f;
} // namespace MouseEventsGame

std::vector<int64_t> MouseEventsGameScriptIDs();
void AddMouseEventsGame(SceneFileFixture& fixture);
