#pragma once
// Serialized shader assets for tests, fuzz seeds, benchmarks and data
// folders: Shader objects (their text, dependencies and baked flag) and a
// ScriptMapper naming them, written through the serialized-file writer in
// either byte order, with or without type trees. Programs for the OpenGL
// core device are glcore sub-programs whose GLSL text (one text, with
// "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks) is written here; every pass
// carries a "vp" and an "fp" program.
// Threading: one writer per process at a time.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct ShaderAssetFixture
{
    SInt64 localID = 0;
    std::string text;
    std::vector<SInt64> dependencies; // local IDs in the same file
    bool baked = false;
    bool registered = true; // named in the script mapper
};

// The GLSL of one glcore program: positions through the MVP matrix, the
// given colour expression as the fragment colour.
std::string GlcoreProgramText(const std::string& colorExpression);
// A program block ("vp" or "fp" stage) with one glcore sub-program of the
// given GLSL; body holds its bindings.
std::string GlcoreProgramBlock(const char* stage, const std::string& glsl, const std::string& body);
// The same block with a "d3d11" sub-program of the given program beside the
// glcore one, with the same channel binds.
std::string GlcoreProgramBlock(const char* stage, const std::string& glsl, const std::string& body, const D3DProgramText& d3d);
// A shader of one pass named "BASE" with the glcore programs; extra goes
// after the sub-shader (fallbacks, dependencies).
std::string GlcoreShaderText(const std::string& name, const std::string& passState = "", const std::string& extra = "");

// Shaders that refer to each other, from firstLocalID: a plain one, one
// falling back to it, one borrowing its pass, one with a dependency on it,
// one falling back to itself and a baked one whose dependency list holds
// the plain one. All of them draw on the null and the OpenGL core devices.
std::vector<ShaderAssetFixture> MakeLinkedShaderAssets(SInt64 firstLocalID);
// The parser fixtures' texts as shader assets (some of them cannot draw).
std::vector<ShaderAssetFixture> MakeParserTextShaderAssets(SInt64 firstLocalID);

// Adds the shaders and, when mapperLocalID > 0, a script mapper naming the
// registered ones (by the name their text gives).
void AddShaderAssets(SerializedFileDescription& description, const std::vector<ShaderAssetFixture>& shaders, SInt64 mapperLocalID);

// A file of the linked and the parser-text shaders with a script mapper.
void WriteShaderAssetFile(SerializeByteArray& out, bool bigEndian, bool typeTrees);

// The cube mip filter's shaders, with glcore programs over a cube face
// quad whose texture coordinate is the face direction: "Hidden/CubeBlur"
// averages a Gaussian grid of (2 x "_Radius" + 1)^2 taps of level "_Level"
// of the cube "_MainTex", "_Texel" x "_Scale" apart across the direction;
// "Hidden/CubeCopy" samples "_MainTex" at level "_Level" (fractions blend
// two levels under trilinear filtering).
std::string CubeBlurShaderText();
std::string CubeCopyShaderText();
inline constexpr SInt64 kCubeBlurShaderLocalID = 80;
inline constexpr SInt64 kCubeCopyShaderLocalID = 81;
// Both as resource shaders named in the resource mapper.
std::vector<ShaderAssetFixture> MakeCubeFilterShaderAssets();

// "Hidden/Internal-PrePassCollectShadows", the screen-space shadow
// collection, with glcore programs over the full-screen quad of the
// collection (texture coordinate 0 the screen position, the normal the
// camera-space far-plane ray, z forward): the world position from
// "_CameraDepthTexture" and the ray, the cascade from the split spheres
// ("SHADOWS_SPLIT_SPHERES") or the split distances, the shadow coordinate
// through "_World2Shadow" / "velka_World2Shadow1".."3", a compare read of
// "_ShadowMapTexture", and 1 where lit, "_LightShadowData".x in shadow.
std::string ScreenSpaceShadowCollectShaderText();
inline constexpr SInt64 kScreenSpaceShadowCollectShaderLocalID = 82;
// As a resource shader named in the resource mapper.
std::vector<ShaderAssetFixture> MakeScreenSpaceShadowShaderAssets();

// "Hidden/Internal-DeferredReflections", the deferred loop's reflections,
// with glcore programs over the loop's quads and probe boxes (blend
// "_SrcBlend" / "_DstBlend"): pass 0 the cube "velka_SpecCube0" along the
// G-buffer normal times its specular colour, pass 1 the reflections buffer
// "_CameraReflectionsTexture" at the pixel, as exp2(-value) unless
// "_SrcBlend" is 1 (HDR): the LDR light buffer multiplies.
std::string DeferredReflectionsShaderText();
inline constexpr SInt64 kDeferredReflectionsShaderLocalID = 83;
// As a resource shader named in the resource mapper.
std::vector<ShaderAssetFixture> MakeDeferredReflectionsShaderAssets();

// "Hidden/BlitCopy", the copy of a camera's own texture to its target,
// with glcore programs over the blit's quad (positions 0..1, texture
// coordinate 0): "_MainTex" at the coordinate.
std::string BlitCopyShaderText();
inline constexpr SInt64 kBlitCopyShaderLocalID = 92;

// The deferred loops' lighting shaders, with glcore programs over the light
// shapes and the viewport quad. The world position comes from
// "_CameraDepthTexture" along the view ray (the quad's normal, else the
// vertex's camera-space position); the light is
// colour x max(0, N.L) x attenuation, with "DIRECTIONAL" (direction
// -"_LightDir", attenuation 1, "_ShadowMapTexture" at the screen position
// with "SHADOWS_SCREEN"), "POINT" ("_LightTextureB0" at the squared
// distance x "_LightPos".w) and "SPOT" (that times the cookie
// "_LightTexture0" through "_LightMatrix0") variants.
// "Hidden/Internal-DeferredShading": pass 0 adds albedo ("_CameraGBufferTexture0")
// x light with normals from "_CameraGBufferTexture2", written as is when
// "_SrcBlend" is 1 (HDR) and as exp2(-value) otherwise (the LDR light buffer
// multiplies); pass 1 writes -log2 of "_LightBuffer" (the LDR final pass).
// "Hidden/Internal-PrePassLighting": normals from "_CameraNormalsTexture",
// the light alone, pass 0 as exp2(-light) multiplied in (LDR), pass 1 added
// (HDR).
std::string DeferredShadingShaderText();
std::string PrePassLightingShaderText();
inline constexpr SInt64 kDeferredShadingShaderLocalID = 90;
inline constexpr SInt64 kPrePassLightingShaderLocalID = 91;
// Both as resource shaders named in the resource mapper.
std::vector<ShaderAssetFixture> MakeDeferredLightingShaderAssets();

// "Hidden/Internal-Flare", the lens flares' shader: vertex colour times
// "_FlareTexture", added to the target without depth test or writes;
// "Hidden/Internal-Halo", the halos' shader: vertex colour times the alpha
// of "_HaloFalloff" (the render settings' halo texture; none reads as alpha
// 1 on GL), added, depth tested without writes. The textures are globals,
// not properties. Both with glcore programs over the
// immediate geometry (position, colour, first texture coordinate).
std::string FlareShaderText();
std::string HaloShaderText();
inline constexpr SInt64 kFlareShaderLocalID = 93;
inline constexpr SInt64 kHaloShaderLocalID = 94;

// "Fixtures/Projector", a projector material's shader: "_ShadowTex" at the
// position through "_Projector" (divided by w) where that falls inside
// 0..1 and in front of the projector, nothing elsewhere; written over the
// geometry at its own depth. Not a built-in resource.
std::string ProjectorShaderText();

// "Sprites/Default", the sprite renderers' shader: vertex colour times
// "_MainTex", alpha blended, without depth writes or culling, with glcore
// programs; and its material "Sprites-Default.mat", at the built-in
// resources' local IDs.
std::string SpritesDefaultShaderText();
inline constexpr SInt64 kSpritesDefaultShaderLocalID = 10753;
inline constexpr SInt64 kSpritesDefaultMaterialLocalID = 10754;

// "Hidden/Internal-GUITexture", the GUI elements' and textured quads'
// shader: "_MainTex" times the vertex colour times 2 (a half-grey tint
// shows the texture as it is), alpha blended, without depth test, writes or
// culling; glcore programs. At the built-in resources' local ID.
std::string GUITextureShaderText();
inline constexpr SInt64 kGUITextureShaderLocalID = 9002;
// The splash logo's shaders, with glcore programs over immediate-mode
// triangles and the blur's quad: "Hidden/Internal-SplashShadowCaster" adds
// the vertex colour (each plane in a channel of its own); "Hidden/Internal-
// SplashShadowBlur" filters "_MainTex" over 3 x 3 texels; the receivers
// light the triangles by "velka_LightPosition0" (eye space) with
// "velka_LightColor0" over the ambient "velka_LightColor1", darkened where a
// plane of "_World2Shadow1".."3" lies between the point and the light along
// "_World2Shadow"'s depth, read from "velka_SplashScreenShadowTex0".."8"
// (group x 3 + level; the simple one: planes 0-3 from textures 0 and 1);
// "Hidden/Internal-BlitCopy" copies "_MainTex" under the MVP matrix.
std::string SplashShadowCasterShaderText();
std::string SplashShadowBlurShaderText();
std::string SplashShadowReceiverShaderText(bool simple);
std::string SplashBlitCopyShaderText();
inline constexpr SInt64 kSplashBlitCopyShaderLocalID = 66;
inline constexpr SInt64 kSplashShadowCasterShaderLocalID = 70;
inline constexpr SInt64 kSplashShadowBlurShaderLocalID = 71;
inline constexpr SInt64 kSplashShadowReceiverShaderLocalID = 72;
inline constexpr SInt64 kSplashShadowReceiverSimpleShaderLocalID = 73;

// The terrain's shader families with glcore programs, unlit so that a frame
// shows the layers' colours as they are. "Nature/Terrain/Diffuse" (queue
// Geometry-100, tag "SplatCount" "4", dependencies "AddPassShader" and
// "BaseMapShader"): the four splat textures weighted by "_Control"'s
// channels, each with its "_SplatN_ST"; its add pass the same, blended
// additively (Geometry-99, no depth writes); the base-map "Diffuse":
// "_MainTex" with "_MainTex_ST" times "_Color". The standard and specular
// family names hold the same passes.
struct TerrainShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* basemap;
};
inline constexpr TerrainShaderNames kTerrainShaderFamilies[] = {
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
    {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"},
    {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Specular-Base"},
};
inline constexpr SInt64 kTerrainShaderLocalIDFirst = 10800;
std::string TerrainSplatShaderText(const TerrainShaderNames& family, bool addPass);
std::string TerrainBasemapShaderText(const char* name);
// The detail shaders of render modes 0, 1 and 2, after the families: unlit,
// not culled, "_MainTex" times the vertex colour, opaque (neither waving nor
// facing the camera, so a frame shows the placed colours).
inline constexpr const char* kTerrainDetailShaderNames[] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                                            "Hidden/TerrainEngine/Details/Vertexlit",
                                                            "Hidden/TerrainEngine/Details/WavingDoublePass"};
std::string TerrainDetailShaderText(const char* name);
std::vector<ShaderAssetFixture> MakeTerrainShaderAssets();

// The immediate-mode GUI's three shaders, none with depth test, writes or
// culling; glcore programs. "Hidden/Internal-GUITextureClip": "_MainTex"
// times the vertex colour, its alpha times "_GUIClipTexture" sampled at
// "_GUIClipTextureMatrix" times the GUI-space position (model-view times
// the vertex), alpha blended. "Hidden/Internal-GUITextureClipText": the
// vertex colour times "_Color", its alpha times the font texture's alpha
// and the clip texture's. "Hidden/Internal-GUITextureBlit": "_MainTex"
// times the vertex colour, alpha blended, not clipped. At the built-in
// resources' local IDs.
std::string GUITextureClipShaderText();
std::string GUITextureClipTextShaderText();
std::string GUITextureBlitShaderText();
inline constexpr SInt64 kGUITextureClipShaderLocalID = 9000;
inline constexpr SInt64 kGUITextureClipTextShaderLocalID = 9001;
inline constexpr SInt64 kGUITextureBlitShaderLocalID = 9003;

// "Fixtures/UI", the canvas UI's shader: ("_MainTex" + "_TextureSampleAdd")
// times the vertex colour, alpha blended, without depth test, writes or
// culling; with "_UseClipRect" on, fragments whose canvas position lies
// outside "_ClipRect" (x min, y min, x max, y max) are dropped.
std::string UIShaderText();
// "Fixtures/UI Depth": as "Fixtures/UI", its depth test the one the canvas
// drawing code sets in "velka_GUIZTestMode", so camera and world canvases
// hide behind nearer geometry.
std::string UIDepthShaderText();
// "Fixtures/UI Text", the canvas UI's text shader: the vertex colour, its
// alpha times the coverage in the font texture's alpha ("_MainTex", an
// Alpha8 texture), blended and clipped as "Fixtures/UI".
std::string UITextShaderText();

// "Fixtures/Lines", the line and trail renderers' ribbons: vertex colour
// only, opaque, without depth writes or culling, with glcore programs.
std::string LinesShaderText();
// "Fixtures/Billboard", the billboard batch manager's groups: each vertex
// moved from its instance's position along the camera's tangent (or, with
// "BILLBOARD_FACE_CAMERA_POS", across the direction to the camera) by its
// outline point scaled with "_TreeSize" of its slot (the colour's alpha
// byte), the view picked from "_TreeInfo" and the camera's angle among
// "_ImageTexCoords0".."31"; "_MainTex" there, cut at "_Cutoff". Glcore
// programs for both variants.
std::string BillboardShaderText();

// The built-in resource file: the error shader (local ID 17), the clear
// shader (68), the cube filter's two, the shadow collection, the deferred
// reflections, the two deferred lighting shaders, the blit copy, the flare
// and halo shaders and the
// default sprite shader with its material, all with glcore programs; with
// linkedShaders also MakeResourceShaderAssets.
inline constexpr SInt64 kResourceLinkedShaderFirst = 1000;
// The linked shaders from kResourceLinkedShaderFirst and after them
// "Fixtures/NoPrograms", a pass without programs that no device runs.
std::vector<ShaderAssetFixture> MakeResourceShaderAssets();
void WriteBuiltinShaderResourceFile(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool linkedShaders = false);
// The same shaders added to a description, for a file that holds more.
void AddBuiltinShaderResources(SerializedFileDescription& description, bool linkedShaders = false);
// A script mapper naming MakeResourceShaderAssets' and the cube filter's shaders, through an
// external reference to "library/velka default resources" added to the
// description's list.
void AddResourceShaderMapper(SerializedFileDescription& description, SInt64 mapperLocalID);
// The same naming only the built-in file's hidden shaders (the cube filter's,
// the shadow collection, the deferred ones, the blit copy, the flare and the
// halo shader), for a
// resource file written without the
// linked shaders.
void AddBuiltinShaderMapper(SerializedFileDescription& description, SInt64 mapperLocalID);
