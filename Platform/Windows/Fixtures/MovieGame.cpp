/*
 * Writes a scene with a camera, a screen-filling quad and a movie texture into a serialized file
 * description, along with the script that plays the movie. AddMovieGame stores the assets first
 * (shader, encoded movie, material, mesh), then the two game objects. The parts find each other by
 * local ID: renderer to material, material to shader and movie, filter to mesh, script field to
 * movie. Engine objects are produced, filled, written and deleted in turn, so no live pointer
 * links them, and the IDs must stay unique within the description.
 */
#include "Platform/Windows/Fixtures/MovieGame.h"

#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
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
#include "Runtime/Shaders/Material.h"
#include "Runtime/Video/Fixtures/MovieFixtures.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace moviegame
{
// The stored type below is derived from this ID: 4900 - 4950 - 1 = -51. A new ID changes the type
// too.
constexpr SInt64 kMovieGamePlayerScript = 4950;
constexpr SInt64 kMovieGameScreenShader = 7400;
constexpr SInt64 kMovieGameMovie = 7401;
constexpr SInt64 kMovieGameScreenMaterial = 7402;
constexpr SInt64 kMovieGameQuadMesh = 7403;
// The components take the offsets + 2 and + 3 from their object's ID, here 7412 for the camera and
// 7413 for the script. Another object needs a base clear of these.
constexpr SInt64 kMovieGameCameraObject = 7410;
constexpr SInt64 kMovieGameScreenObject = 7420;
constexpr UInt16 kMovieGameMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kMovieGamePlayerType = SInt32(4900 - kMovieGamePlayerScript - 1);

// The quad's corners are clip-space positions, so the movie fills the
// screen whatever its size and the camera's projection.
std::string MovieScreenShaderText()
{
    // One text serves both programs; the VERTEX and FRAGMENT guards pick the stage. The quotes at
    // both ends belong to the string, because the shader source holds each program as a quoted
    // literal.
    const std::string glsl = "\"!!GL3x\n"
                             "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec2 v_UV;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); v_UV = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 v_UV;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = vec4(texture(_MainTex, v_UV).rgb, 1.0); }\n#endif\n\"";
    // Cull Off and ZTest Always draw the quad whatever its winding and whatever depth is already
    // there.
    return "Shader \"Test/Movie Screen\" { Properties { _MainTex (\"Movie\", 2D) = \"white\" {} } "
           "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off ZTest Always "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           glsl + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + glsl + " } } } } Fallback Off }";
}

// The corners run from -1 to 1 because the shader takes x and y as clip-space coordinates; a
// smaller quad would leave a border of background.
void AddQuadMesh(SerializedFileDescription& description)
{
    const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // The two triangles share the diagonal from corner 0 to corner 2. Seen from -z, where the
    // normals point, both run clockwise.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Screen");
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uvs, 4);
    // The submesh has to exist before SetIndices fills submesh 0.
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // Needs the vertices set above. Culling works from these bounds (2 x 2 x 0 around the origin)
    // and the transform, not from where the shader puts the quad.
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kMovieGameQuadMesh);
    DeleteObjectUnlocked(mesh);
}

} // namespace moviegame

std::vector<int64_t> MovieGameScriptIDs() { return {moviegame::kMovieGamePlayerScript}; }

void AddMovieGame(SceneFileFixture& fixture)
{
    using namespace moviegame;
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description, {{kMovieGameScreenShader, MovieScreenShaderText(), {}, false, false}}, 0);
    // 16 frames at 25 a second make a movie of 0.64 seconds.
    MovieFixtureOptions movie;
    movie.width = MovieGame::kWidth;
    movie.height = MovieGame::kHeight;
    movie.frames = MovieGame::kFrames;
    movie.framesPerSecond = MovieGame::kFramesPerSecond;
    movie.audio = false;
    AddMovieTextureFixture(description, kMovieGameMovie, "Bars", EncodeFixtureMovie(movie), false, 0, 0);
    MaterialAssetFixture material;
    material.localID = kMovieGameScreenMaterial;
    material.name = "Screen";
    material.shaderLocalID = kMovieGameScreenShader;
    // The name must match the shader's property. The shader samples with the mesh's UVs as they
    // are, so this scale and offset don't alter the picture.
    material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kMovieGameMovie}};
    AddMaterialAssets(description, {material});
    AddQuadMesh(description);
    AddMonoScriptToDescription(description, kMovieGamePlayerScript, GameAssemblyScript("Demo", "MoviePlayer"));

    // The IDs listed here must be the ones the components are stored under further down, or the
    // object would point at nothing.
    AddGameObjectWithTransform(fixture, kMovieGameCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), kMovieGameCameraObject + 2}, {114, kMovieGameCameraObject + 3}}, kMovieGameMainCameraTag,
                               Vector3f(0, 0, 0));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    // Reset comes before the setters, since it would put defaults over their values.
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    fixture.AddOwnedComponent(kMovieGameCameraObject + 2, *camera, kMovieGameCameraObject);
    DeleteObjectUnlocked(camera);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kMovieGameCameraObject + 3;
    behaviour.gameObject = kMovieGameCameraObject;
    behaviour.script = kMovieGamePlayerScript;
    // The reference is stored by field name, so "movie" must stay the name of the script's field.
    // It holds the same ID as the material's texture, so the script plays the very movie that the
    // quad shows.
    const StoredValueField field = StoredReferenceField("movie", kMovieGameMovie, "MovieTexture");
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "MoviePlayer", {field}),
                                 kMovieGamePlayerType);

    // In front of the camera, so culling keeps it; its shader places it.
    AddGameObjectWithTransform(fixture, kMovieGameScreenObject, "Screen",
                               {{CLASS_ID(MeshFilter), kMovieGameScreenObject + 2}, {CLASS_ID(MeshRenderer), kMovieGameScreenObject + 3}},
                               0, Vector3f(0, 0, 5));
    MeshFilter* filter = ProduceObjectToWrite<MeshFilter>(CLASS_ID(MeshFilter));
    // The mesh object was deleted in AddQuadMesh, so the filter refers to it by local ID.
    filter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kMovieGameQuadMesh)));
    fixture.AddOwnedComponent(kMovieGameScreenObject + 2, *filter, kMovieGameScreenObject);
    DeleteObjectUnlocked(filter);
    MeshRenderer* renderer = ProduceObjectToWrite<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    // Makes slot 0, which SetMaterial then fills.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kMovieGameScreenMaterial)), 0);
    // The screen shader is unlit and has a single forward pass, so shadows have no part in the
    // picture.
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    fixture.AddOwnedComponent(kMovieGameScreenObject + 3, *renderer, kMovieGameScreenObject);
    DeleteObjectUnlocked(renderer);
}
