#pragma once
// A game for the scripts' mouse messages: "Main Camera" at (0, 0, kCameraZ)
// with a GUI layer looks along +z at "Target", a static unit box collider at
// the origin, and "Target2D", a unit 2D box collider (no rigidbody) at
// (kTarget2DX, 0, 0); "Panel" is an untextured GUITexture of 2 kPanelHalfSize
// pixels a side centred at viewport kPanelViewport. Each has the
// "MouseProbe" script. The script logs the first arrival of
// each OnMouse* message ("MouseProbe: <object> first <message>"), throws in
// OnMouseDown, and on OnMouseExit logs how often each message came
// ("MouseProbe: <object> counts ..."); once all three have heard their
// exit the game quits.
// Threading: one writer per process at a time. The box collider's and the
// camera's classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace MouseEventsGame
{
inline constexpr float kCameraZ = -10.0f;
inline constexpr float kTarget2DX = 3.0f;
inline constexpr float kPanelViewport[2] = {0.25f, 0.5f};
inline constexpr float kPanelHalfSize = 20.0f;
} // namespace MouseEventsGame

std::vector<int64_t> MouseEventsGameScriptIDs();
void AddMouseEventsGame(SceneFileFixture& fixture);
