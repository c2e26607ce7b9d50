#pragma once
// A game whose camera clears with its skybox: the scene's sky (the render
// settings' material) at first, then, from the second frame on, the sky its
// "SkyboxSwapper" script gives the camera's Skybox component; the script
// saves the screen in the first and third frames and quits in the fourth.
// Both skies are flat colours, so every background pixel can be checked.
// Threading: one writer per process at a time. The real classes of the
// camera, the skybox, the material and the render settings must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"

class SceneFileFixture;

namespace SkyboxGame
{
inline const ColorRGBAf kSceneSky(0.2f, 0.4f, 0.8f, 1.0f);
inline const ColorRGBAf kOwnSky(0.9f, 0.5f, 0.1f, 1.0f);
inline constexpr const char* kOwnSkyName = "Own Sky";
// Written into the data folder, where the player works.
inline constexpr const char* kBefore = "SkyBefore.png";
inline constexpr const char* kAfter = "SkyAfter.png";
} // namespace SkyboxGame

std::vector<int64_t> SkyboxGameScriptIDs();
void AddSkyboxGame(SceneFileFixture& fixture);
