#pragma once
// A game that draws particles: an orthographic "Main Camera" (size
// kOrthoSize, black background, at z = -kCameraDistance) looks at "Particles", a playing
// system without emission or gravity whose renderer draws billboards with
// the particles' material (vertex colour, no texture). The "ParticleShow"
// script on it places kCount particles with SetParticles in frame 1, on a
// 4 x 4 grid kSpacing apart centred on the origin, of size kSize and the
// colour ParticleDrawColor(i) (i counted along the rows from the bottom
// left); it saves the screen (kPicture) at frame kShot, then switches the
// renderer to mesh particles of a unit quad mesh it makes, logs
// "ParticleShow: mesh mode Mesh with 4 vertices", saves the screen again
// (kMeshPicture) at frame kMeshShot; then it switches to the perspective
// "Side Camera" (field of view kFieldOfView, at the main camera's place,
// disabled until then), gives the particles a slow drift along +x, draws
// them stretched (length scale 2, so each quad reaches 2 x kSize back from
// its particle), logs "ParticleShow: stretched 16 length scale 2", saves
// kStretchedPicture at frame kStretchedShot and quits two frames later.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ParticleDrawGame
{
inline constexpr float kOrthoSize = 2.0f;
inline constexpr float kSpacing = 0.9f;
inline constexpr float kSize = 0.4f;
inline constexpr int kCount = 16;
inline constexpr int kShot = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Particles.png";
inline constexpr int kMeshShot = 6;
inline constexpr const char* kMeshPicture = "MeshParticles.png";
inline constexpr float kFieldOfView = 60.0f;
inline constexpr float kCameraDistance = 10.0f;
inline constexpr int kStretchedShot = 9;
inline constexpr const char* kStretchedPicture = "StretchedParticles.png";
} // namespace ParticleDrawGame

// Opaque RGB of particle i, as the script computes it.
inline void ParticleDrawColor(int i, int rgb[3])
{
    rgb[0] = 40 + 13 * i;
    rgb[1] = 250 - 11 * i;
    rgb[2] = i % 2 == 0 ? 60 : 200;
}

std::vector<int64_t> ParticleDrawGameScriptIDs();
void AddParticleDrawGame(SceneFileFixture& fixture);
