/*
 * Stores a scene of cubes that show procedural textures, with everything the player needs to
 * generate them. Shared assets come first: an unlit shader, one cube mesh and two substance
 * archives. Each cube then gets its own material and texture, and at the end the camera with the
 * script and the cube objects are added. The parts refer to each other by local ID alone, so the
 * ID formulas in the material and cube writers must stay the same. The engine objects made here
 * are deleted as soon as they are written.
 */
#include "Platform/Windows/Fixtures/ProceduralGame.h"

#include <string>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace proceduralgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 18500;
constexpr SInt64 kShader = 18501;
constexpr SInt64 kCubeMesh = 18502;
constexpr SInt64 kOwnArchive = 18503;
constexpr SInt64 kForeignArchive = 18504;
// Per cube i: the material at kMaterials + 10 i, its texture at + 1.
constexpr SInt64 kMaterials = 18510;
constexpr SInt64 kCameraObject = 18560;
// Each cube uses object + 2 for its filter and object + 3 for its renderer, so a step of 10 keeps
// the cubes apart.
constexpr SInt64 kCubeObjects = 18570; // + 10 i
constexpr UInt16 kMainCameraTag = 5;
// Works out to 4900 - 18500 - 1 = -13601, and changes with the script's local ID.
constexpr SInt32 kShowType = SInt32(4900 - kShowScript - 1);
// The layer's UIDs of the package's two outputs, and of the foreign
// material's (which no package of this player holds).
constexpr uint32_t kNormalOutput = 0x601;
constexpr uint32_t kDXTOutput = 0x602;
constexpr uint32_t kForeignOutput = 0x701;

// The texture's colour, unlit.
std::string UnlitShaderText()
{
    // One source serves both stages: the VERTEX and FRAGMENT defines pick the part to compile, so
    // the same string goes into both program blocks below. Alpha is written as 1, which keeps the
    // texture's own alpha out of the picture.
    const std::string glsl = "!!GL3x\n"
                             "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\n"
                             "out vec2 v_UV;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_UV = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 150\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 _glesFragData;\n"
                             "void main() { _glesFragData = vec4(texture(_MainTex, v_UV).rgb, 1.0); }\n#endif\n";
    return "Shader \"Fixtures/Procedural Unlit\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
           "SubShader { Pass { Name \"Base\" Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]") +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0") + "} }\n}\n";
}

// Left half one colour, right half the other.
std::vector<uint8_t> HalvesPixels(const uint8_t (&left)[4], const uint8_t (&right)[4])
{
    // Four bytes a pixel, row after row. With 8 pixels a side that is 256 bytes, columns 0 to 3 in
    // the left colour and 4 to 7 in the right. All rows are alike, so turning the image upside
    // down would not change it.
    const int n = ProceduralGame::kPixels;
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(size_t(y) * n + x) * 4 + c] = x < n / 2 ? left[c] : right[c];
    return pixels;
}

// Wraps the two-colour image as an output of the package. The uid is what a texture names to get
// this image, so it has to be the one used in the material table.
SubstancePackageOutput HalvesOutput(uint32_t uid, const uint8_t (&left)[4], const uint8_t (&right)[4])
{
    SubstancePackageOutput output;
    output.uid = uid;
    output.width = output.height = ProceduralGame::kPixels;
    output.hasPixels = true;
    output.pixels = HalvesPixels(left, right);
    return output;
}

// One graph "Tiles" with the two outputs and an input it never needs.
std::vector<uint8_t> TilesPackage()
{
    SubstancePackageGraph graph;
    graph.prototypeName = "Tiles";
    // The identifier and type are repeated by the material's "Wear" input in AddCubeMaterial;
    // change them together.
    graph.inputs = {{0x501, kSubstanceInputFloat, "Wear"}};
    graph.outputs = {HalvesOutput(kNormalOutput, ProceduralGame::kNormalLeft, ProceduralGame::kNormalRight),
                     HalvesOutput(kDXTOutput, ProceduralGame::kDXTLeft, ProceduralGame::kDXTRight)};
    SubstancePackage package;
    package.graphs = {graph};
    return WriteSubstancePackage(package);
}

// A cube of kCubeHalfSize with its own four corners a face, each face's
// texture coordinates (0, 0) to (1, 1) with u along +x on the faces the
// camera sees.
void AddCubeMesh(SerializedFileDescription& description)
{
    // Half the edge, so each face runs 2 * c = 1.5 along u and v from its origin corner.
    const float c = ProceduralGame::kCubeHalfSize;
    // Each face: an origin corner and the directions of u and v.
    const Vector3f faces[6][3] = {
        {Vector3f(-c, -c, -c), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(c, -c, c), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(-c, -c, c), Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(c, -c, -c), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(-c, c, -c), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(-c, -c, c), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    };
    // Six faces of four corners make 24 vertices instead of 8, because a corner shared by three
    // faces needs different texture coordinates on each.
    Vector3f positions[24];
    Vector2f uvs[24];
    uint16_t indices[36];
    for (int f = 0; f < 6; ++f)
    {
        const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        for (int k = 0; k < 4; ++k)
        {
            // For face 0 and corner (1, 1): (-0.75, -0.75, -0.75) + (1.5, 0, 0) + (0, 1.5, 0) =
            // (0.75, 0.75, -0.75), the upper right corner of the side towards the camera.
            positions[f * 4 + k] = faces[f][0] + faces[f][1] * (2 * c * corners[k].x) + faces[f][2] * (2 * c * corners[k].y);
            uvs[f * 4 + k] = corners[k];
        }
        const uint16_t base = uint16_t(f * 4);
        // Two triangles sharing the diagonal from corner 0 to corner 2. On face 0 they run
        // clockwise as the camera sees them, though the shader's Cull Off draws either winding.
        const uint16_t face[6] = {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)};
        for (int k = 0; k < 6; ++k)
            indices[f * 6 + k] = face[k];
    }
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Cube");
    mesh->SetVertices(positions, 24);
    mesh->SetUv(0, uvs, 24);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    // Bounds come from the vertices, so this has to follow SetVertices and precede the writing.
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kCubeMesh);
    DeleteObjectUnlocked(mesh);
}

// One row of the table in AddProceduralGame: which archive and output a cube's material draws on,
// and how its texture is stored. With baked set, the texture carries pixels of its own.
struct CubeMaterial
{
    const char* name;
    SInt64 archive;
    int loadingBehavior;
    uint32_t output;
    int format;
    int usageMode;
    bool baked;
};

void AddCubeMaterial(SerializedFileDescription& description, int cube, const CubeMaterial& m)
{
    // For cube 2 the material is 18530 and its texture 18531. AddCube works out the same material
    // ID to assign it.
    const SInt64 material = kMaterials + 10 * cube, texture = material + 1;
    ProceduralTextureFixture output;
    output.name = m.name;
    output.materialLocalID = material;
    // The output's UID fills the upper 32 bits and the lower ones stay zero: 0x601 becomes
    // 0x60100000000.
    output.textureUID = uint64_t(m.output) << 32;
    output.alphaSourceIsGrayscale = false;
    output.mipmaps = 1;
    output.format = m.format;
    output.usageMode = m.usageMode;
    // Textures that are not baked get no pixels here, so a generated colour on screen cannot have
    // come from the file. The baked colours differ from both generated pairs, which tells the two
    // sources apart.
    if (m.baked)
    {
        output.bakedWidth = output.bakedHeight = ProceduralGame::kPixels;
        output.bakedPixels = HalvesPixels(ProceduralGame::kBakedLeft, ProceduralGame::kBakedRight);
    }
    AddProceduralTextureFixture(description, texture, output);
    ProceduralMaterialFixture fixture;
    fixture.name = m.name;
    fixture.archiveLocalID = m.archive;
    fixture.textureLocalIDs = {texture};
    // The sizes are powers of two given by exponent: 2^3 = 8, which must stay equal to kPixels.
    fixture.width = fixture.height = 3; // 8 x 8
    fixture.generateMipmaps = false;
    fixture.loadingBehavior = m.loadingBehavior;
    // The prototype name has to match the graph's in TilesPackage. The material of the foreign
    // archive carries it too.
    fixture.prototypeName = "Tiles";
    SubstanceInput wear;
    wear.name = wear.label = "Wear";
    wear.internalType = kSubstanceInputFloat;
    wear.internalIdentifier = 0x501;
    wear.value.scalar[0] = 0.5f;
    fixture.inputs = {wear};
    fixture.shaderLocalID = kShader;
    // Binds the material's own texture to the one property the shader samples.
    fixture.textureProperties = {{"_MainTex", texture}};
    AddProceduralMaterialFixture(description, material, fixture);
}

// Adds one cube in its place in the row. The cubes share a mesh and differ in position and
// material, so cube must be below kCubes, the length of kCubeX.
void AddCube(SceneFileFixture& fixture, int cube)
{
    const SInt64 object = kCubeObjects + 10 * cube;
    AddGameObjectWithTransform(fixture, object, "Cube", {{CLASS_ID(MeshFilter), object + 2}, {CLASS_ID(MeshRenderer), object + 3}}, 0,
                               Vector3f(ProceduralGame::kCubeX[cube], 0, 0));
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    // The mesh object is already deleted by now; the reference holds its local ID, not a pointer.
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kCubeMesh)));
    AddOwnedComponentAndDelete(fixture, object + 2, filter, object);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    // The single slot made here is the one SetMaterial fills at index 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kMaterials + 10 * cube)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    renderer.SetReceiveShadows(false);
    AddOwnedComponentAndDelete(fixture, object + 3, renderer, object);
}
} // namespace proceduralgame

std::vector<int64_t> ProceduralGameScriptIDs() { return {proceduralgame::kShowScript}; }

void AddProceduralGame(SceneFileFixture& fixture)
{
    using namespace proceduralgame;
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description, {{kShader, UnlitShaderText(), {}, false, false}}, 0);
    AddCubeMesh(description);
    AddSubstanceArchiveFixture(description, kOwnArchive, "Tiles", TilesPackage());
    // These bytes stand for a package the player cannot generate from, unlike the one written just
    // before.
    AddSubstanceArchiveFixture(description, kForeignArchive, "Authored", ForeignSubstancePackageBytes(7, 512));
    // Usage mode 4 inverts green; format 0 is DXT5.
    const CubeMaterial materials[ProceduralGame::kCubes] = {
        {"TilesNormal", kOwnArchive, 1, kNormalOutput, 1, 4, false},
        {"TilesDXT", kOwnArchive, 1, kDXTOutput, 0, 0, false},
        {"TilesBaked", kOwnArchive, 3, kNormalOutput, 1, 0, true},
        {"Authored", kForeignArchive, 1, kForeignOutput, 1, 0, false},
    };
    // The row number is also the cube's number, so the order of the table is the order on screen
    // from left to right.
    for (int cube = 0; cube < ProceduralGame::kCubes; ++cube)
        AddCubeMaterial(description, cube, materials[cube]);
    AddMonoScriptToDescription(description, kShowScript, GameAssemblyScript("Demo", "ProceduralShow"));

    AddGameObjectWithTransform(fixture, kCameraObject, "Main Camera", {{CLASS_ID(Camera), kCameraObject + 2}, {114, kCameraObject + 3}},
                               kMainCameraTag, Vector3f(0, 0, -10));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    camera.SetOrthographic(true);
    // The size is half the height of the view. The outer cubes reach x = 3 + 0.75 = 3.75, so the
    // whole row fits when the screen is at least 3.75 / 4 as wide as it is high.
    camera.SetOrthographicSize(ProceduralGame::kOrthoSize);
    camera.SetFar(100.0f);
    AddOwnedComponentAndDelete(fixture, kCameraObject + 2, camera, kCameraObject);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCameraObject + 3;
    behaviour.gameObject = kCameraObject;
    behaviour.script = kShowScript;
    // The empty list means the script has no stored fields of its own.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "ProceduralShow", {}), kShowType);

    for (int cube = 0; cube < ProceduralGame::kCubes; ++cube)
        AddCube(fixture, cube);
}
