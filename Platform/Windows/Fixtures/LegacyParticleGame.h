#pragma once
// A game with legacy particles: "LegacyEmitter" at the origin holds an
// ellipsoid emitter (energy kEnergy, emission between kMinEmission and
// kMaxEmission a second, in world space), an animator whose five colours
// run red kRed[0] (birth) to kRed[4] (death) with green kGreen, blue kBlue
// and alpha 255, a renderer and the "LegacyParticleProbe" script. The
// script fixes the frame time at 1 / kFrameRate, and after kFrames frames
// logs "LegacyParticleProbe: count <n> frames <f>" and one line
// "LegacyParticleProbe: particle <i> energy <e> start <s> color <r> <g>
// <b> <a>" (bytes) per particle, then quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace LegacyParticleGame
{
// Long enough that no particle dies and that the rate stays below the
// reserve (energy x maximum emission), so every step's draw counts.
inline constexpr float kEnergy = 2.0f;
inline constexpr float kMinEmission = 40.0f;
inline constexpr float kMaxEmission = 100.0f;
inline constexpr int kFrameRate = 50;
inline constexpr int kFrames = 12;
inline constexpr uint8_t kRed[5] = {250, 200, 150, 100, 50};
inline constexpr uint8_t kGreen = 10;
inline constexpr uint8_t kBlue = 20;
} // namespace LegacyParticleGame

std::vector<int64_t> LegacyParticleGameScriptIDs();
void AddLegacyParticleGame(SceneFileFixture& fixture);
