#pragma once
// A game with baked lighting that its script changes: a plane that fills
// the camera's view is lightmapped with the scene's one lightmap (a flat
// colour), and the scene's light probes are the eight-probe cube of the
// lighting fixtures with its baked values (no realtime probe set). The "LightmapReader" script logs the interpolated probe
// at three points and saves the screen in its first frame, assigns a new
// lightmap list holding a second, differently coloured lightmap in its
// second, saves the screen again in its third and quits in its fourth.
// Threading: one writer per process at a time. The real classes of the
// camera, the renderers, the textures, the lightmap settings and the light
// probes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace LightmapGame
{
// The lightmap texels, RGBA32.
inline constexpr uint8_t kSceneLightmap[4] = {200, 60, 40, 255};
inline constexpr uint8_t kScriptLightmap[4] = {30, 170, 220, 255};
// The points the script samples the probes at, in its log's order: in the
// cube's corner cell at (1, -1, -1), its middle cell, its corner cell at (1, 1, 1).
inline const Vector3f kProbePoints[3] = {Vector3f(0.6f, -0.6f, -0.6f), Vector3f(0.1f, 0.05f, -0.1f), Vector3f(0.5f, 0.6f, 0.7f)};
inline constexpr const char* kBefore = "LightmapBefore.png";
inline constexpr const char* kAfter = "LightmapAfter.png";
} // namespace LightmapGame

std::vector<int64_t> LightmapGameScriptIDs();
void AddLightmapGame(SceneFileFixture& fixture);
