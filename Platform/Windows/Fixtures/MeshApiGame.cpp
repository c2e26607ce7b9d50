/*
 * Writes a scene that is little more than a camera and a script, with the materials, mesh and
 * textures the script works on. The assets are stored first under fixed local IDs, each temporary
 * object being deleted once it is in the description. The camera object follows, and the script on
 * it gets six reference fields that point back to the assets by those IDs. Nothing in the scene
 * draws by itself: the quads and the picture come from the script.
 */
#include "Platform/Windows/Fixtures/MeshApiGame.h"

#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace meshapigame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kMeshShowScript = 15100;
constexpr SInt64 kTexturedShader = 15101;
// Differs from the textured shader in taking a colour and no texture from its material.
constexpr SInt64 kFlatShader = 15102;
constexpr SInt64 kPaintedMaterial = 15103;
constexpr SInt64 kMirrorMaterial = 15104;
constexpr SInt64 kFlatMaterial = 15105;
constexpr SInt64 kLockedMesh = 15106;
constexpr SInt64 kLockedTexture = 15107;
constexpr SInt64 kPackedTexture = 15108;
constexpr SInt64 kMeshCameraObject = 15110;
constexpr UInt16 kMeshMainCameraTag = 5;
// 4900 - 15100 - 1 = -10201, so the type number follows the script's ID and stays negative.
constexpr SInt32 kMeshShowType = SInt32(4900 - kMeshShowScript - 1);

// _MainTex times _Color, unlit.
std::string TexturedShaderText()
{
    // Both stages share one string, split by VERTEX and FRAGMENT, and it is passed to both program
    // blocks below. Only rgb is multiplied; alpha is written as 1 whatever the texture or tint
    // holds.
    const std::string glsl = "!!GL3x\n"
                             "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\n"
                             "out vec2 uv;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 150\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 uv;\n"
                             "out vec4 _glesFragData;\n"
                             "void main() { _glesFragData = vec4(texture(_MainTex, uv).rgb * _Color.rgb, 1.0); }\n#endif\n";
    // The defaults are neutral: a white texture and a white colour leave the other factor
    // unchanged. A material that sets no texture, such as the ones below, therefore shows its
    // plain _Color.
    return "Shader \"Fixtures/Textured\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n"
           "SubShader { Pass { Name \"Base\" Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]") +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0 Vector 0 [_Color]") + "} }\n}\n";
}

// Stores a square texture of the given format. Only RGBA32 gets a pattern here; for another format
// the image data stays as InitTexture left it, because the loop's four bytes per texel would not
// fit a compressed layout.
void AddMeshApiTexture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, TextureFormat format,
                       bool readable)
{
    Texture2D* texture = ProduceObjectToWrite<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName(name);
    texture->InitTexture(size, size, format, 0);
    if (format == kTexFormatRGBA32)
    {
        uint8_t* pixels = texture->GetWritableImageData();
        // The byte wraps at 256: i = 6 gives 222, and i = 7 gives 259 - 256 = 3. As 37 is odd, the
        // 64 bytes of a 4 x 4 texture all differ.
        for (int i = 0; i < size * size * 4; ++i)
            pixels[i] = uint8_t(i * 37);
    }
    // Set after the pixels are written, so the flag concerns the stored texture and not the
    // filling above.
    texture->SetIsReadable(readable);
    AddObjectToDescription(description, *texture, localID);
    DeleteObjectUnlocked(texture);
}

// Stores what the script's fields refer to: two shaders, three materials, a mesh and two textures.
void AddMeshApiAssets(SerializedFileDescription& description)
{
    AddShaderAssets(description,
                    {{kTexturedShader, TexturedShaderText(), {}, false, false},
                     {kFlatShader, GlcoreShaderText("Fixtures/Flat", "Cull Off ZTest Always"), {}, false, false}},
                    0);
    MaterialAssetFixture painted;
    painted.localID = kPaintedMaterial;
    painted.name = "Painted";
    painted.shaderLocalID = kTexturedShader;
    painted.colors = {{"_Color", ColorRGBAf(1, 1, 1, 1)}};
    // Copies the shader and the white colour, so only the ID and name differ. As a separate
    // material it can be given another texture without changing the painted one.
    MaterialAssetFixture mirror = painted;
    mirror.localID = kMirrorMaterial;
    mirror.name = "Mirror";
    MaterialAssetFixture flat;
    flat.localID = kFlatMaterial;
    flat.name = "Flat";
    flat.shaderLocalID = kFlatShader;
    // Bytes become fractions of 1: 200, 100 and 250 give about 0.784, 0.392 and 0.980.
    flat.colors = {{"_Color", ColorRGBAf(MeshApiGame::kFlatColor[0] / 255.0f, MeshApiGame::kFlatColor[1] / 255.0f,
                                         MeshApiGame::kFlatColor[2] / 255.0f, 1)}};
    AddMaterialAssets(description, {painted, mirror, flat});

    // The unreadable mesh: one triangle scripts may not read.
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Locked");
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    // Comes last, once the vertices, indices and bounds are set.
    mesh->SetIsReadable(false);
    AddObjectToDescription(description, *mesh, kLockedMesh);
    DeleteObjectUnlocked(mesh);

    AddMeshApiTexture(description, kLockedTexture, "LockedTexture", 4, kTexFormatRGBA32, false);
    // At 8 bytes per 4 x 4 block, 64 x 64 DXT1 texels take 16 * 16 * 8 = 2048 bytes, against 16384
    // in RGBA32.
    AddMeshApiTexture(description, kPackedTexture, "Packed", 64, kTexFormatDXT1, true);
}
} // namespace meshapigame

std::vector<int64_t> MeshApiGameScriptIDs() { return {meshapigame::kMeshShowScript}; }

// Stores the assets, then the script, then the camera object that carries both the camera and the
// script.
void AddMeshApiGame(SceneFileFixture& fixture)
{
    using namespace meshapigame;
    SerializedFileDescription& description = fixture.Description();
    AddMeshApiAssets(description);
    AddMonoScriptToDescription(description, kMeshShowScript, GameAssemblyScript("Demo", "MeshApiShow"));

    // The IDs + 2 and + 3 are promised here and filled by the camera and the behaviour below.
    AddGameObjectWithTransform(fixture, kMeshCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), kMeshCameraObject + 2}, {114, kMeshCameraObject + 3}}, kMeshMainCameraTag,
                               MeshApiGame::kCameraPosition);
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    camera.SetFov(MeshApiGame::kFieldOfView);
    // Stores the camera and then deletes it, so the reference must not be used after this call.
    AddOwnedComponentAndDelete(fixture, kMeshCameraObject + 2, camera, kMeshCameraObject);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kMeshCameraObject + 3;
    behaviour.gameObject = kMeshCameraObject;
    behaviour.script = kMeshShowScript;
    // Each entry pairs a field name of MeshApiShow with a stored asset and its class. A name the
    // script does not have would leave the real field without its reference.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("painted", kPaintedMaterial, "Material"),
        StoredReferenceField("mirror", kMirrorMaterial, "Material"),
        StoredReferenceField("flat", kFlatMaterial, "Material"),
        StoredReferenceField("locked", kLockedMesh, "Mesh"),
        StoredReferenceField("lockedTexture", kLockedTexture, "Texture2D"),
        StoredReferenceField("packed", kPackedTexture, "Texture2D"),
    };
    // The fields are written in the description's own byte order, and the type number ties the
    // behaviour to them.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "MeshApiShow", fields),
                                 kMeshShowType);
}
