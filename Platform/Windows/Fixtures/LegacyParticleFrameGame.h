#pragma once
// A game that draws legacy particles: an orthographic "Main Camera" (size
// kOrthoSize, black background) at z = -10 looks at "LegacyParticles", an
// ellipsoid emitter that does not emit, with a particle renderer whose
// material draws the vertex colour. The "LegacyParticleShow" script on it
// writes kCount particles of size kSize at x = kX[i] (y = z = 0) in the
// colours kColors[i] in the first frame, saves the screen at frame kShot
// and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace LegacyParticleFrameGame
{
inline constexpr float kOrthoSize = 1.25f;
inline constexpr int kCount = 3;
inline constexpr float kSize = 0.5f;
inline constexpr float kX[kCount] = {-0.8f, 0.0f, 0.8f};
inline constexpr uint8_t kColors[kCount][3] = {{230, 40, 20}, {30, 200, 60}, {50, 70, 240}};
inline constexpr int kShot = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "LegacyParticles.png";
} // namespace LegacyParticleFrameGame

std::vector<int64_t> LegacyParticleFrameGameScriptIDs();
void AddLegacyParticleFrameGame(SceneFileFixture& fixture);
