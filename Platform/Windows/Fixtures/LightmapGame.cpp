/*
 * Writes a scene in which the colour on screen tells which lightmap is bound. A shader shows the
 * lightmap's texel alone, a large plane carries it, and two flat textures supply the colours: the
 * lightmap settings list the first, and a script field holds the second. Assets are built as live
 * objects, copied into the file description under fixed local IDs and deleted at once, so later
 * objects refer to them by ID and not by pointer. The components follow the same pattern, but go
 * through the fixture with their game object's ID.
 */
#include "Platform/Windows/Fixtures/LightmapGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace lightmapgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kLightmapReaderScript = 4970;
// The assets have consecutive IDs, while the two game objects start at round numbers, because
// their components take the IDs from + 2 upwards.
constexpr SInt64 kLightmapShader = 7200;
constexpr SInt64 kLightmapMaterial = 7201;
constexpr SInt64 kLightmapPlaneMesh = 7202;
constexpr SInt64 kLightmapSceneTexture = 7203;
constexpr SInt64 kLightmapScriptTexture = 7204;
constexpr SInt64 kLightmapProbes = 7205;
constexpr SInt64 kLightmapSettingsObject = 7206;
constexpr SInt64 kLightmapCameraObject = 7210;
constexpr SInt64 kLightmapPlaneObject = 7220;
constexpr UInt16 kLightmapMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kLightmapReaderType = SInt32(4900 - kLightmapReaderScript - 1);

// Makes a temporary object with instance ID 0 whose registration is deferred, then fills in its
// cached class ID by hand. The cast is unchecked, so classID must be the class of T. The caller
// owns the result and ends it with DeleteObjectUnlocked once it is stored.
template<class T>
T* ProduceLightmapGameObject(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// The lightmap's texel times its decode value; magenta where the plane is
// drawn without a lightmap.
std::string LightmappedPlaneShaderText()
{
    // Shared by both variants. The lightmap UV is the mesh's second UV set, scaled by xy and
    // shifted by zw of velka_LightmapST.
    const std::string vertex = "#ifdef VERTEX\n#version 330\n"
                               "uniform mat4 glstate_matrix_mvp;\nuniform vec4 velka_LightmapST;\n"
                               "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD1;\nout vec2 lightmapUV;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;"
                               " lightmapUV = in_TEXCOORD1 * velka_LightmapST.xy + velka_LightmapST.zw; }\n#endif\n";
    // One string holds both stages behind VERTEX and FRAGMENT, so the same text serves the vertex
    // and the fragment program below. The texel is multiplied by the x of velka_Lightmap_HDR, and
    // alpha is fixed at 1.
    const std::string lit = "\"!!GL3x\n" + vertex +
                            "#ifdef FRAGMENT\n#version 330\nuniform sampler2D velka_Lightmap;\nuniform vec4 velka_Lightmap_HDR;\n"
                            "in vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
                            "void main() { SV_Target0 = vec4(velka_Lightmap_HDR.x * texture(velka_Lightmap, lightmapUV).rgb, 1.0); }\n"
                            "#endif\n\"";
    const std::string unlit = "\"!!GL3x\n" + vertex +
                              "#ifdef FRAGMENT\n#version 330\nin vec2 lightmapUV;\nlayout(location = 0) out vec4 SV_Target0;\n"
                              "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\"";
    // The matrix takes the four vectors 0 to 3, which is why the next parameter sits at 4.
    const std::string binds =
        "Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1 Matrix 0 [glstate_matrix_mvp] Vector 4 [velka_LightmapST] ";
    // Each program has a LIGHTMAP_ON and a LIGHTMAP_OFF variant, and the two programs must offer
    // the same pair so that their stages match. Only the lit fragment variant declares the
    // lightmap texture and its decode vector, since the unlit one reads neither.
    return "Shader \"Demo/Lightmapped\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Keywords { \"LIGHTMAP_ON\" } " +
           binds + lit + " } SubProgram \"glcore \" { Keywords { \"LIGHTMAP_OFF\" } " + binds + unlit +
           " } } Program \"fp\" { SubProgram \"glcore \" { Keywords { \"LIGHTMAP_ON\" } Vector 0 [velka_Lightmap_HDR] "
           "SetTexture 0 [velka_Lightmap] 2D 0 " +
           lit + " } SubProgram \"glcore \" { Keywords { \"LIGHTMAP_OFF\" } " + unlit + " } } } } }";
}

// Stores a 4 x 4 texture of one colour, so a sample gives the same value wherever the UVs fall.
// The array reference makes the compiler insist on exactly four channel bytes.
void AddFlatLightmap(SerializedFileDescription& description, SInt64 localID, const char* name, const uint8_t (&texel)[4])
{
    Texture2D* texture = ProduceLightmapGameObject<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName(name);
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    // 16 texels of 4 bytes fill 64 bytes; the last write is at 15 * 4 + 3 = 63. Another size or
    // format needs other loop bounds.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = texel[c];
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    AddObjectToDescription(description, *texture, localID);
    DeleteObjectUnlocked(texture);
}

// A square at z = 0, far larger than the view; both UV sets span it once.
void AddPlaneMesh(SerializedFileDescription& description)
{
    // Half the side, so the square is 80 units wide and high.
    constexpr float kHalf = 40.0f;
    const Vector3f positions[4] = {Vector3f(-kHalf, -kHalf, 0), Vector3f(kHalf, -kHalf, 0), Vector3f(kHalf, kHalf, 0),
                                   Vector3f(-kHalf, kHalf, 0)};
    // Towards -z, where the camera stands at z = -10.
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Two triangles that share the diagonal from corner 0 to corner 2, both clockwise as the
    // camera sees them. The shader culls nothing, so the winding does not decide whether the plane
    // shows.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    Mesh* mesh = ProduceLightmapGameObject<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Plane");
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uvs, 4);
    // The shader reads this second set as in_TEXCOORD1; without it the lightmap would have no
    // coordinates of its own.
    mesh->SetUv(1, uvs, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // Needs the vertices and indices in place, so it comes after them and before the mesh is
    // stored.
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kLightmapPlaneMesh);
    DeleteObjectUnlocked(mesh);
}

// The fixture's cube of probes with its baked values only: the game has no
// realtime GI, so its probes name no realtime probe set, whose files the
// GI runtime would look for.
void AddBakedLightProbes(SerializedFileDescription& description)
{
    auto* probes = ProduceLightmapGameObject<LightProbes>(CLASS_ID(LightProbes));
    FillFixtureLightProbes(*probes);
    // Cleared after the fill, which would otherwise put the probe set data back. Both containers
    // go together, as the map holds indices for the sets.
    LightProbeData& data = probes->GetDataForWriting();
    data.m_ProbeSets.clear();
    data.m_NonTetrahedralizedProbeSetIndexMap.clear();
    probes->SetName("Cube probes");
    AddObjectToDescription(description, *probes, kLightmapProbes);
    DeleteObjectUnlocked(probes);
}

void AddLightmapGameObject(SceneFileFixture& fixture, SInt64 localID, const char* name,
                           const std::vector<std::pair<SInt32, SInt64>>& components, UInt16 tag, const Vector3f& position)
{
    AddGameObjectWithTransform(fixture, localID, name, components, tag, position);
}
} // namespace lightmapgame

std::vector<int64_t> LightmapGameScriptIDs() { return {lightmapgame::kLightmapReaderScript}; }

// Adds the assets, the lightmap settings, the camera and the plane with its script. References are
// made from local IDs, so an ID used here must also be stored under that same number.
void AddLightmapGame(SceneFileFixture& fixture)
{
    using namespace lightmapgame;
    SerializedFileDescription& description = fixture.Description();
    // The material below names this shader by its local ID, and the plane's renderer names the
    // material in turn.
    AddShaderAssets(description, {{kLightmapShader, LightmappedPlaneShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kLightmapMaterial;
    material.name = "Lightmapped";
    material.shaderLocalID = kLightmapShader;
    AddMaterialAssets(description, {material});
    AddPlaneMesh(description);
    AddFlatLightmap(description, kLightmapSceneTexture, "Scene lightmap", LightmapGame::kSceneLightmap);
    // Not part of the scene's lightmap list; the script's field is what refers to it.
    AddFlatLightmap(description, kLightmapScriptTexture, "Script lightmap", LightmapGame::kScriptLightmap);
    AddBakedLightProbes(description);

    auto* settings = ProduceLightmapGameObject<LightmapSettings>(CLASS_ID(LightmapSettings));
    settings->Reset();
    settings->SetLightmapsMode(kNonDirectionalLightmapsMode);
    // A list of one, so 0 is the only valid index for the plane's renderer.
    LightmapSettings::LightmapArray lightmaps(1);
    // The texture object itself is already deleted here, so the entry is set from an instance ID
    // made out of the local ID.
    lightmaps[0].m_Lightmap.SetInstanceID(FixtureReference(0, kLightmapSceneTexture));
    settings->SetLightmaps(lightmaps);
    settings->SetLightProbesInstanceID(FixtureReference(0, kLightmapProbes));
    AddObjectToDescription(description, *settings, kLightmapSettingsObject);
    DeleteObjectUnlocked(settings);

    // The script asset must have the ID that the behaviour at the end gives as its script.
    AddMonoScriptToDescription(description, kLightmapReaderScript, GameAssemblyScript("Demo", "LightmapReader"));
    AddLightmapGameObject(fixture, kLightmapCameraObject, "Main Camera", {{CLASS_ID(Camera), kLightmapCameraObject + 2}},
                          kLightmapMainCameraTag, Vector3f(0, 0, -10));
    Camera* camera = ProduceLightmapGameObject<Camera>(CLASS_ID(Camera));
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    // 1 is forward rendering, which the shader needs: its only pass is tagged ForwardBase.
    camera->SetRenderingPath(1);
    fixture.AddOwnedComponent(kLightmapCameraObject + 2, *camera, kLightmapCameraObject);
    DeleteObjectUnlocked(camera);

    // The component list and the AddOwnedComponent calls share these IDs; a mismatch would leave
    // the plane naming a component that is not stored.
    const SInt64 filter = kLightmapPlaneObject + 2, renderer = kLightmapPlaneObject + 3, script = kLightmapPlaneObject + 4;
    AddLightmapGameObject(fixture, kLightmapPlaneObject, "Plane",
                          {{CLASS_ID(MeshFilter), filter}, {CLASS_ID(MeshRenderer), renderer}, {114, script}}, 0, Vector3f(0, 0, 0));
    MeshFilter* meshFilter = ProduceLightmapGameObject<MeshFilter>(CLASS_ID(MeshFilter));
    meshFilter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kLightmapPlaneMesh)));
    fixture.AddOwnedComponent(filter, *meshFilter, kLightmapPlaneObject);
    DeleteObjectUnlocked(meshFilter);
    MeshRenderer* meshRenderer = ProduceLightmapGameObject<MeshRenderer>(CLASS_ID(MeshRenderer));
    meshRenderer->Reset();
    meshRenderer->SetMaterialCount(1);
    meshRenderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kLightmapMaterial)), 0);
    // The plane is the only thing drawn and its shader reads no shadows.
    meshRenderer->SetShadowCastingMode(kShadowCastingOff);
    LightmapIndices indices;
    // Picks entry 0 of the lightmap list and no second lightmap. Without an index the plane would
    // count as not lightmapped and show the magenta variant.
    indices.Set(0, kLightmapIndexNone);
    meshRenderer->SetLightmapIndices(indices);
    // Scale 1 and offset 0 leave the UVs as they are: (0.25, 0.5) * (1, 1) + (0, 0) = (0.25, 0.5).
    meshRenderer->SetLightmapSTNoDirty(Vector4f(1, 1, 0, 0), kStaticLightmap);
    fixture.AddOwnedComponent(renderer, *meshRenderer, kLightmapPlaneObject);
    DeleteObjectUnlocked(meshRenderer);

    StoredMonoBehaviour behaviour;
    behaviour.localID = script;
    behaviour.gameObject = kLightmapPlaneObject;
    behaviour.script = kLightmapReaderScript;
    // The script's one serialized field. Its name and class have to match the field in
    // LightmapReader for the reference to reach the script.
    StoredValueField second;
    second.name = "second";
    second.type = StoredValueType::Reference;
    second.references = {kLightmapScriptTexture};
    second.referenceClass = "Texture2D";
    // The field data takes the byte order of the description it goes into. The stored type is 4900
    // - 4970 - 1 = -71, a negative number derived from the script's ID.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "LightmapReader", {second}),
                                 kLightmapReaderType);
}
