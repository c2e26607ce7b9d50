#pragma once
// Blurred mip chains of cube render textures, made on the GPU: each level is
// blurred from the one above it with "Hidden/CubeBlur", ping-ponging between
// two cubes of one size (A and B; odd levels land in B, even ones in A), and
// copied or resampled with "Hidden/CubeCopy". A holds the result. Rough
// reflections sample these levels.
// Threading: main thread only.
// Ownership: the two materials are made on the first call and kept for the
// process (made again when every object was freed); the textures are the
// caller's.
// Errors: a null texture or a missing shader returns -1 before any device
// state is touched.
#include <cstdint>

#include "Runtime/Shaders/MaterialPropertyBlock.h"

struct ChannelAssigns;
class GfxDevice;
class RenderTexture;

// The set pass and the per-draw values handed to the device with each face.
struct CubeFacePassState
{
    const ChannelAssigns* channels = nullptr;
    MaterialPropertyBlock properties{kMemTempAlloc};
};

// Depth of the first face drawn; each face drawn after it lies 2^-16 nearer.
inline constexpr float kCubeFaceFirstDepth = 1.0f - 1.0f / 65536.0f;
inline constexpr float kCubeFaceDepthStep = 1.0f / 65536.0f;

// Makes (target, mip, face) the active target, clears its colour to
// (1, 0, 0, 0) when the device asks for it, loads the full-screen ortho
// matrix (near -1, far 100), applies the pass state's values and draws one
// quad at depth whose texture coordinates are the face's corner directions.
void DrawCubeFace(int mip, RenderTexture& target, GfxDevice& device, CubeFacePassState& pass, int face, float depth);

// Blurs mips firstMip…lastMip of a (with b as the other half of the
// ping-pong; a and b may be one texture), drawing the faces of faceMask
// (bit f for face f: +X, -X, +Y, -Y, +Z, -Z). skipCopy leaves out the copy
// that puts level firstMip - 1 into b; finalPass, once the last level is
// blurred, resamples the whole chain into a by roughness. Returns -1 on a
// null texture or a missing shader, 1 when the chain of a is complete and
// face 5 was drawn, else 0.
int FilterCubemapMips(RenderTexture* a, RenderTexture* b, bool skipCopy, int faceMask, int firstMip, int lastMip, bool finalPass);
