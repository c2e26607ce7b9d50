/*
 * Writes a small fogged scene with a camera, two meshes, a light and a script that refers to some
 * of them. AddCameraApiGame adds the shared assets first (shader, materials, meshes), then the
 * objects that use them, and last the script's behaviour. The assets and components are tied
 * together by local IDs, not pointers, which lets each engine object be built, added to the
 * description and deleted at once. Sizes and positions come from the constants in the header, so a
 * change there moves the written scene with it.
 */
#include "Platform/Windows/Fixtures/CameraApiGame.h"

#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace cameraapigame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kCameraApiShowScript = 15000;
constexpr SInt64 kFogShader = 15001;
constexpr SInt64 kCubeMaterial = 15002;
constexpr SInt64 kWallMaterial = 15003;
constexpr SInt64 kCubeMesh = 15004;
constexpr SInt64 kWallMesh = 15005;
constexpr SInt64 kCameraApiCameraObject = 15010;
// Scene objects sit ten IDs apart, with the components listed from base + 2: the cube's mesh
// filter is 15022 and its renderer 15023.
constexpr SInt64 kCubeObject = 15020;
constexpr SInt64 kWallObject = 15030;
constexpr SInt64 kSunObject = 15040;
constexpr UInt16 kCameraApiMainCameraTag = 5;
// Works out to 4900 - 15000 - 1 = -10101. The number follows from the script's local ID, so
// scripts with different IDs get different types.
constexpr SInt32 kCameraApiShowType = SInt32(4900 - kCameraApiShowScript - 1);

// The material's colour faded to the fog colour with the view depth, by the
// linear fog range the render settings give (which puts everything before
// the start when fog is off).
std::string FogShaderText()
{
    // One text holds both stages, parted by the VERTEX and FRAGMENT defines, and both program
    // blocks below receive it whole. The depth is clip-space w, which under a perspective
    // projection is the distance along the view axis. The variable near is the share of the
    // material's own colour: with fog from 15 to 35, depth 9 gives 26 / 20, clamped to 1, while
    // depth 40 gives -5 / 20, clamped to 0, which is pure fog. The max keeps the divisor above
    // zero when start and end coincide.
    const std::string glsl = "!!GL3x\n"
                             "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nout float depth;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; depth = gl_Position.w; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nuniform vec4 velka_FogColor;\n"
                             "uniform vec4 velka_FogStart;\nuniform vec4 velka_FogEnd;\nin float depth;\nout vec4 _glesFragData;\n"
                             "void main() {\n"
                             "  float near = clamp((velka_FogEnd.x - depth) / max(velka_FogEnd.x - velka_FogStart.x, 0.0001), 0.0, 1.0);\n"
                             "  _glesFragData = vec4(mix(velka_FogColor.rgb, _Color.rgb, near), 1.0);\n"
                             "}\n#endif\n";
    // The binding lines repeat the names of the uniforms and the vertex input in the GLSL above,
    // so renaming one means changing both places.
    return "Shader \"Fixtures/Fogged\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n"
           "SubShader { Pass { Name \"Base\" Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]") +
           GlcoreProgramBlock("fp", glsl, "Vector 0 [_Color] Vector 1 [velka_FogColor] Vector 2 [velka_FogStart] Vector 3 [velka_FogEnd]") +
           "} }\n}\n";
}

// Builds a mesh of one triangle list, adds it under localID and deletes it, so the caller has
// nothing to free. The submesh count is set before submesh 0 gets its indices, and the bounds are
// computed once the vertices are in place.
void AddCameraApiMesh(SerializedFileDescription& description, SInt64 localID, const char* name, const Vector3f* positions, int vertexCount,
                      const uint16_t* indices, int indexCount)
{
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName(name);
    mesh->SetVertices(positions, vertexCount);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, indexCount, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, localID);
    DeleteObjectUnlocked(mesh);
}

void AddCameraApiAssets(SerializedFileDescription& description)
{
    AddShaderAssets(description, {{kFogShader, FogShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture cube;
    cube.localID = kCubeMaterial;
    cube.name = "Cube";
    cube.shaderLocalID = kFogShader;
    cube.colors = {{"_Color", ColorRGBAf(1, 1, 1, 1)}};
    // Copying the cube's material keeps the shader reference the same for both. The local ID must
    // be replaced, or two assets would claim 15002.
    MaterialAssetFixture wall = cube;
    wall.localID = kWallMaterial;
    wall.name = "Wall";
    wall.colors = {{"_Color", ColorRGBAf(0.5f, 0.5f, 0.5f, 1)}};
    AddMaterialAssets(description, {cube, wall});

    const float c = CameraApiGame::kCubeHalfSize;
    Vector3f corners[8];
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is binary
    // 101 and so (c, -c, c). The index table relies on this numbering: its first six entries use
    // corners 0 to 3, whose bit 2 is clear, and form the face at z = -c.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? c : -c, i & 2 ? c : -c, i & 4 ? c : -c);
    // Two triangles a face; the shader culls nothing, so the winding is free.
    const uint16_t cubeIndices[36] = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5};
    AddCameraApiMesh(description, kCubeMesh, "Cube", corners, 8, cubeIndices, 36);
    const float h = CameraApiGame::kWallHalfSize, z = CameraApiGame::kWallZ;
    // The wall's distance is in its vertices, so its game object stays at the origin like the
    // cube's. Moving the object as well would add to kWallZ.
    const Vector3f wallCorners[4] = {Vector3f(-h, -h, z), Vector3f(h, -h, z), Vector3f(h, h, z), Vector3f(-h, h, z)};
    const uint16_t wallIndices[6] = {0, 3, 2, 0, 2, 1};
    AddCameraApiMesh(description, kWallMesh, "Wall", wallCorners, 4, wallIndices, 6);
}

// Places a mesh with a single material at the origin. The mesh and material arguments are local
// IDs of assets in the description, and the filter and renderer land at localID + 2 and + 3, which
// the script's reference fields depend on.
void AddCameraApiMeshObject(SceneFileFixture& fixture, SInt64 localID, const char* name, SInt64 mesh, SInt64 material)
{
    AddGameObjectWithTransform(fixture, localID, name, {{CLASS_ID(MeshFilter), localID + 2}, {CLASS_ID(MeshRenderer), localID + 3}}, 0,
                               Vector3f(0, 0, 0));
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, mesh)));
    AddOwnedComponentAndDelete(fixture, localID + 2, filter, localID);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    // The material slot has to exist before slot 0 can be filled.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, material)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    AddOwnedComponentAndDelete(fixture, localID + 3, renderer, localID);
}
} // namespace cameraapigame

std::vector<int64_t> CameraApiGameScriptIDs() { return {cameraapigame::kCameraApiShowScript}; }

void AddCameraApiGame(SceneFileFixture& fixture)
{
    using namespace cameraapigame;
    SerializedFileDescription& description = fixture.Description();
    AddCameraApiAssets(description);
    AddMonoScriptToDescription(description, kCameraApiShowScript, GameAssemblyScript("Demo", "CameraApiShow"));

    AddGameObjectWithTransform(fixture, kCameraApiCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), kCameraApiCameraObject + 2}, {114, kCameraApiCameraObject + 3}}, kCameraApiMainCameraTag,
                               CameraApiGame::kCameraPosition);
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    camera.SetFov(CameraApiGame::kFieldOfView);
    // The wall lies 40 units from the camera, from z = -10 to z = 30, so the far plane must stay
    // beyond that.
    camera.SetFar(100.0f);
    AddOwnedComponentAndDelete(fixture, kCameraApiCameraObject + 2, camera, kCameraApiCameraObject);

    AddCameraApiMeshObject(fixture, kCubeObject, "Cube", kCubeMesh, kCubeMaterial);
    AddCameraApiMeshObject(fixture, kWallObject, "Wall", kWallMesh, kWallMaterial);

    // The fog shader reads no light, so the sun leaves the colours of cube and wall alone; it is
    // there for the script to change and read back.
    AddGameObjectWithTransform(fixture, kSunObject, "Sun", {{CLASS_ID(Light), kSunObject + 2}}, 0, Vector3f(0, 5, 0));
    Light& sun = ProduceResetObjectToWrite<Light>();
    sun.SetType(kLightDirectional);
    AddOwnedComponentAndDelete(fixture, kSunObject + 2, sun, kSunObject);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kCameraApiCameraObject + 3;
    behaviour.gameObject = kCameraApiCameraObject;
    behaviour.script = kCameraApiShowScript;
    // Each field names a component, not its game object: 15023 is the cube's renderer and 15042
    // the sun's light. The IDs have to follow if the component offsets change.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("cube", kCubeObject + 3, "MeshRenderer"),
        StoredReferenceField("sun", kSunObject + 2, "Light"),
    };
    // The field values are made in the description's own byte order, so that they agree with the
    // file they go into.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "CameraApiShow", fields),
                                 kCameraApiShowType);
}
