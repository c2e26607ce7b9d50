#pragma once
// A game of the mesh, texture, material, graphics, GL and command-buffer
// scripting API: a "Main Camera" at kCameraPosition looking along +z
// (kFieldOfView, black background) and the "MeshApiShow" script on it. In
// its first frame the script builds a quad mesh from arrays, paints a 2 x 2
// Texture2D with SetPixels32 (kTexels, point filtered, row by row from the
// bottom), encodes it as PNG, and blits it through a command buffer into a
// 2 x 2 render texture. Every frame it draws the quad with Graphics.DrawMesh
// twice: left (kLeftQuad) with the painted texture and a property block
// tinting by kTint, right (kRightQuad) with the render texture; after the
// camera renders, a GL quad of kFlatColor covers the screen rectangle
// kGLQuad (0 to 1 across the screen), and Graphics.DrawTexture draws the
// painting kDrawnSize pixels square, centred across, its bottom kDrawnSize
// pixels above the screen's bottom. It reads the vertices of the unreadable
// mesh "Locked", a pixel of the unreadable texture "LockedTexture" and the
// format of the 64 x 64 DXT1 texture "Packed", and logs what it saw. Frame
// kShot saves the screen and frame 12 quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class SceneFileFixture;

namespace MeshApiGame
{
inline const Vector3f kCameraPosition(0.0f, 0.0f, -10.0f);
inline constexpr float kFieldOfView = 60.0f;
// x0, y0, x1, y1 in world units on the plane z = 0.
inline constexpr float kLeftQuad[4] = {-5.0f, -1.5f, -2.0f, 1.5f};
inline constexpr float kRightQuad[4] = {2.0f, -1.5f, 5.0f, 1.5f};
inline constexpr uint8_t kTexels[4][4] = {{230, 40, 40, 255}, {40, 200, 60, 255}, {50, 70, 220, 255}, {240, 220, 50, 255}};
inline constexpr float kTint[3] = {1.0f, 0.5f, 1.0f};
inline constexpr float kGLQuad[4] = {0.45f, 0.8f, 0.55f, 0.9f};
inline constexpr uint8_t kFlatColor[3] = {200, 100, 250};
inline constexpr int kDrawnSize = 64;
inline constexpr int kShot = 10;
// Written into the data folder, where the player works.
inline constexpr const char* kPicture = "MeshApi.png";
} // namespace MeshApiGame

std::vector<int64_t> MeshApiGameScriptIDs();
void AddMeshApiGame(SceneFileFixture& fixture);
