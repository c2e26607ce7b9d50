#pragma once
// A game that plays a particle system from a script: "Emitter" holds a
// ParticleSystem (plays on awake, no rate, one burst of kBurst at time 0,
// start lifetime kLifetime, at most kMaxParticles) and the "ParticleProbe"
// script. After kFrames frames the script logs "ParticleProbe: count <n>
// read <m> lifetime <s> playing <True|False>" (n the particle count, m what
// GetParticles wrote into an array of 4), emits kEmit more, logs
// "ParticleProbe: after emit <n>", then what Emit(0) and Emit(-3), setting
// back the 4 with one spent, and a restarting Simulate of ten cycles leave
// (see the script), and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ParticleGame
{
inline constexpr int kBurst = 10;
inline constexpr float kLifetime = 100.0f;
inline constexpr int kMaxParticles = 12;
inline constexpr int kFrames = 12;
inline constexpr int kEmit = 5;
} // namespace ParticleGame

std::vector<int64_t> ParticleGameScriptIDs();
void AddParticleGame(SceneFileFixture& fixture);
