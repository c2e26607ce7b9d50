#pragma once
// Drawing for the immediate-mode GUI without scissor rectangles: a 16 x 16
// Alpha8 texture, "VelkaGUIClip", opaque inside a one-texel transparent
// border, is mapped over the current clip rectangle by the built-in shader
// matrix "_GUIClipTextureMatrix"; the GUI shaders multiply their alpha by
// it. Here: that texture, the blit, clip and clip-text materials, the clip
// matrix, and the quad and text-mesh drawing the styles call.
// Threading: main thread only. Ownership: the texture and the materials are
// made on first use and kept by instance ID (an object model reset makes
// them again). Errors: a missing built-in shader leaves that material null
// and drawing through it does nothing.
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Font;
class Texture;
class Texture2D;
struct CachedTextMesh;
namespace Velka
{
class Material;
}

namespace GUITextureDrawing
{
// Makes "VelkaGUIClip" once and sets it as the global "_GUIClipTexture".
Texture2D* InitializeClipTexture();
Velka::Material* GetBlitMaterial();
Velka::Material* GetClipMaterial();
Velka::Material* GetClipTextMaterial();

// The clip matrix that maps rect onto texture coordinates 0.0625 … 0.9375
// (an empty side scales by infinity, so nothing passes).
Matrix4x4f ComputeClipMatrix(const Rectf& rect);
// Loads ComputeClipMatrix(rect) into the device.
void SetClipRect(const Rectf& rect);

// Channels clamped to 0 … 1, then × 255 + 0.5, truncated.
ColorRGBA32 ToColor32(float r, float g, float b, float a);

// A nine-slice quad through the clip material.
void DrawTexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, float r, float g, float b, float a);
// A cached text mesh placed in rect, "_MainTex" the font's texture (no
// font: left unset), through the clip-text material.
void DrawTextMesh(Font* font, const Rectf& rect, CachedTextMesh& mesh);
} // namespace GUITextureDrawing
