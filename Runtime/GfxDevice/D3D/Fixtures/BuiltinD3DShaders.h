#pragma once

// The Direct3D 11 programs that stand beside the fixture writer's GLSL ones:
// the assembler's source texts and the parameter bindings each one reads.
// Every text computes what its GLSL sibling computes; uniforms live in one
// "$Globals" buffer bound to slot 0 at 16 bytes a register, matrices as four
// registers holding the engine's columns (the device copies the 64 bytes of
// a column-major matrix as they are), so that mul/mad on the columns gives
// matrix times vector. Varyings are TEXCOORD n, in the GLSL's order.
// Most programs also carry a shader-model 3 form for Direct3D 9: the same
// registers as constant registers (a matrix as four rows, as the device
// writes them), textures in the sampler of their slot, varyings as
// TEXCOORD n again.
//
// Pure functions of their arguments; any thread.

#include <string>
#include <vector>

struct D3DProgramParam
{
    enum Kind
    {
        kFloat,
        kVector,
        kMatrix,
        kTexture2D,
        kTextureCube
    };
    Kind kind = kVector;
    int index = 0; // register in "$Globals", or texture and sampler slot
    std::string name;
};

struct D3DProgramText
{
    std::string assembly;
    std::vector<D3DProgramParam> params;
    // The shader-model 3 assembly ("vs_3_0"/"ps_3_0"); empty without one.
    // sm3Params, when not empty, replaces params for it (the shadow
    // collection splits its work between the stages otherwise).
    std::string sm3;
    std::vector<D3DProgramParam> sm3Params;

    // Bytes of "$Globals": the end of the last register the values use; 0
    // when the program reads no values.
    int GlobalsSize() const;
    int TextureCount() const;
    // The sub-program's binding list: ConstBuffer, the values at their byte
    // offsets, BindCB and the textures, as the shader text grammar reads it.
    std::string Bindings() const;
    // The same for the shader-model 3 form: the values at their registers
    // and the textures.
    std::string D3D9Bindings() const;
};

// Position through glstate_matrix_mvp (register 0), nothing else.
D3DProgramText D3DPositionVertexProgram();
// The same for quads under the engine's full-screen projection, which moves
// them by the half pixel already: no shift of its own in the "d3d9" text.
D3DProgramText D3DFullScreenVertexProgram();
// A constant colour: _Color at register 0.
D3DProgramText D3DColorPixelProgram();
// The shadow caster's pixel stage: zero.
D3DProgramText D3DZeroPixelProgram();

// Position through glstate_matrix_mvp with the varyings in this order:
// uv (texcoord0.xy, scaled by _MainTex_ST at register 4 when scaledUV),
// tint (the vertex colour), place (the position's xy).
struct D3DTexturedVertexForm
{
    bool uv = true;
    bool scaledUV = false;
    bool tint = false;
    bool place = false;
    // Under the engine's full-screen projection, which moves the quad by the
    // half pixel already: no shift of its own in the "d3d9" text.
    bool fullScreen = false;
};
D3DProgramText D3DTexturedVertexProgram(const D3DTexturedVertexForm& form);

// A full-screen quad from position.xy in 0..1; the texture coordinate's
// first `components` components ride along.
D3DProgramText D3DQuadVertexProgram(int components);
// The cube filter's face quad, texcoord0.xyz (the corner direction) riding
// along: the Direct3D 11 text is the quad's; the "d3d9" one takes the
// position through glstate_matrix_mvp, the engine's full-screen projection
// of the face, which turns it the way the device's render textures lie and
// moves it by the half pixel of the level drawn.
D3DProgramText D3DCubeFaceVertexProgram();

// What the pixel stage makes of a sampled _MainTex-like texture c at uv and
// the interpolated tint.
enum class D3DTextureBlend
{
    kSample,         // c
    kTimesTint,      // c * tint
    kTimesTint2x,    // c * tint * 2
    kTintTimesAlpha, // tint * c.a
    kTextAlpha       // (tint.rgb, tint.a * c.a)
};
D3DProgramText D3DTexturePixelProgram(const char* texture, D3DTextureBlend blend, bool tint);
// The interpolated tint, nothing sampled.
D3DProgramText D3DTintPixelProgram();
// The terrain's four-layer splat: the vertex stage passes texcoord0 (the
// control uv) and the four layer uvs scaled by _Splat0_ST … _Splat3_ST
// (registers 4 … 7); the pixel stage sums the layers (textures 1 … 4)
// weighted by _Control's (texture 0) channels, alpha 1.
D3DProgramText D3DTerrainSplatVertexProgram();
D3DProgramText D3DTerrainSplatPixelProgram();

// The GUI programs: uv, tint and clipUV from the clip texture matrix.
D3DProgramText D3DGUIVertexProgram();
enum class D3DGUIForm
{
    kClip,     // (_MainTex * tint) with its alpha times the clip texture's
    kClipText, // tint * _Color with alpha times _MainTex's and the clip texture's
    kBlit      // _MainTex * tint
};
D3DProgramText D3DGUIPixelProgram(D3DGUIForm form);

// The canvas programs: discarded outside _ClipRect when _UseClipRect is set.
D3DProgramText D3DUIPixelProgram(bool text);

// The lit textured shader: world normal and uv.
D3DProgramText D3DLitVertexProgram();
D3DProgramText D3DLitForwardPixelProgram(bool screenShadows);
// "DEFERRED", "PREPASSBASE" or "PREPASSFINAL".
D3DProgramText D3DLitDeferredPixelProgram(const char* pass, bool hdr);

// The screen-space shadow collection.
D3DProgramText D3DShadowCollectVertexProgram();
D3DProgramText D3DShadowCollectPixelProgram(bool splitSpheres, bool singleCascade);

// The cube copy's pixel stage (the quad carries three components).
D3DProgramText D3DCubeCopyPixelProgram();
// The cube blur's pixel stage: a Gaussian over (2 r + 1)^2 taps on the plane
// through the direction, r from _Radius (at most 8).
D3DProgramText D3DCubeBlurPixelProgram();
// The splash shadow blur's pixel stage: a 3x3 tent over _MainTex.
D3DProgramText D3DSplashBlurPixelProgram();

// The deferred light passes: the ray to the pixel from the camera, and the
// light of one kind ("DIRECTIONAL", "POINT", "SPOT") from the G-buffer or the
// pre-pass normals, encoded for its pass.
D3DProgramText D3DDeferredLightVertexProgram();
enum class D3DLightEncode
{
    kBySrcBlend, // linear when _SrcBlend is 1, else exp2(-light), alpha 1
    kExp2,       // exp2(-light), alpha 1
    kLinear      // light, alpha 0
};
D3DProgramText D3DDeferredLightPixelProgram(const char* light, bool screenShadows, bool prePass, D3DLightEncode encode);
// The deferred shading's last pass: the light buffer decoded.
D3DProgramText D3DDeferredFinalPixelProgram();
// The deferred reflections: the probe's cube along the normal times the
// specular colour, and its combination into the lighting.
D3DProgramText D3DReflectionsProbePixelProgram();
D3DProgramText D3DReflectionsCombinePixelProgram();

// The splash screen's shadow receivers: lit by one light, darkened by the
// planes of each group of _World2Shadow matrices between the point and the
// light, read from blurrier shadow levels the farther the plane lies (the
// simple form has one group of two levels, the full one three of three).
D3DProgramText D3DSplashReceiverVertexProgram();
D3DProgramText D3DSplashReceiverPixelProgram(bool simple);

// The device's internal blit: POSITION (xyz) and TEXCOORD (xy) in,
// TEXCOORD and SV_POSITION = (position.xyz, 1) out; BlitTexture sampled with
// BlitSampler, slot 0 each.
std::string D3DBlitVertexText();
std::string D3DBlitPixelText();

// The terrain's tree billboards: the vertex stage spreads each corner from
// the tree's base along "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp"
// (registers 4, 5) by texcoord1, folded to the base past the squared tree
// distance (x of "_TreeBillboardDistances", register 7) from
// "_TreeBillboardCameraPos" (register 6) on the ground plane; it passes uv
// (texcoord0.x, 1 when texcoord0.y > 0 else 0) and the vertex colour. The
// pixel stage drops texels of _MainTex with alpha below a half and gives
// the texel times the tint, alpha 1.
D3DProgramText D3DTreeBillboardVertexProgram();
D3DProgramText D3DTreeBillboardPixelProgram();

// Every program above, named, for the tests that assemble them all.
struct NamedD3DProgram
{
    std::string name;
    D3DProgramText program;
};
std::vector<NamedD3DProgram> AllBuiltinD3DPrograms();
