#pragma once
// A game of procedural materials: an orthographic "Main Camera" looking
// along +z sees four cubes in a row, each drawn unlit with its material's
// "_MainTex". From the left: a material of the layer's own package whose
// RGBA32 output is arranged as a normal map (green inverted), one of the
// same prototype whose output is DXT5, a material of loading behaviour 3
// that keeps its baked texture, and a material of a package of random bytes
// (an authoring tool's package to this player). Every stored output and
// baked texture is kPixels a side, its left half one colour and its right
// half another. The "ProceduralShow" script on the camera waits in its
// first frame for the generations (through Resources.Load), saves the
// screen in frame kShot and quits.
// Threading: one writer per process at a time. The procedural classes must
// be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace ProceduralGame
{
inline constexpr float kOrthoSize = 4.0f;
inline constexpr float kCubeHalfSize = 0.75f;
inline constexpr int kCubes = 4;
// The cubes' centres on the x axis, left to right.
inline constexpr float kCubeX[kCubes] = {-3.0f, -1.0f, 1.0f, 3.0f};
inline constexpr int kPixels = 8;
// Left and right halves of the generated outputs and of the baked texture.
inline constexpr uint8_t kNormalLeft[4] = {200, 40, 90, 255};
inline constexpr uint8_t kNormalRight[4] = {30, 180, 220, 255};
inline constexpr uint8_t kDXTLeft[4] = {240, 120, 16, 255};
inline constexpr uint8_t kDXTRight[4] = {16, 96, 200, 255};
inline constexpr uint8_t kBakedLeft[4] = {60, 220, 60, 255};
inline constexpr uint8_t kBakedRight[4] = {220, 220, 40, 255};
inline constexpr int kShot = 3;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "Procedural.png";
} // namespace ProceduralGame

std::vector<int64_t> ProceduralGameScriptIDs();
void AddProceduralGame(SceneFileFixture& fixture);
