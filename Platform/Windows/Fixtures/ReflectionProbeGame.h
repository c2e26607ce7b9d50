#pragma once
// A game with one realtime reflection probe that its script renders: the
// "ProbeReader" script on the probe's game object calls RenderProbe in its
// first frame, polls IsFinishedRendering every frame, then logs the probe's
// texture and the closest probes of the renderer beside it; then it renders
// the disabled camera beside it into a readable cubemap, logs each face's
// centre texel, and quits (or says it never finished after 120 frames).
// Around them stands a room of six walls, each drawn in one flat colour.
// Threading: one writer per process at a time. The real classes of the
// camera, the renderers and the reflection probe must be registered
// (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ProbeRoom
{
// The walls' colours by cube face (+X, -X, +Y, -Y, +Z, -Z), RGB; each wall
// stands kWallDistance from the probe at the origin, facing it.
inline constexpr uint8_t kWallColours[6][3] = {{230, 20, 20}, {20, 200, 30}, {30, 40, 220}, {220, 210, 20}, {200, 30, 210}, {20, 190, 200}};
inline constexpr float kWallDistance = 3.0f;
} // namespace ProbeRoom

std::vector<int64_t> ReflectionProbeGameScriptIDs();
void AddReflectionProbeGame(SceneFileFixture& fixture);
