// The tree pass on Mesa llvmpipe at 1024 x 768: 10,000 box trees scattered
// on a 1000 x 1000 terrain, seen from its near edge (tree distance 1000,
// billboard distance 60, cross-fade 10). The tree renderer's frame (the cell
// walk, the kept cell billboard meshes, the near-billboard mesh built for
// the frame, the near mesh trees' property blocks) is drawn through the
// OpenGL core device with the built-in billboard shader and the mesh trees'
// material, against a plain GL loop on the same EGL context drawing the
// same billboard meshes (uploaded once into buffers of its own) and the same
// near boxes one by one with the same GLSL into the same framebuffer. Both
// sides clear and wait with glFinish; the times are wall-clock. Before
// timing, one frame of each is read back; the rows are skipped when the
// frames disagree. Run pinned, in Release:
//   taskset -c 8,9 VelkaTerrainTreeDrawBenchmarks --benchmark_repetitions=5
// and compare the two figures of the same run (target: at most 1.4 times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Benchmarks/Terrain/TreeBenchmarkTrees.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Fixtures/TerrainTreeShaderFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kTrees = 10000;
constexpr float kSide = 1000.0f;
constexpr float kTreeDistance = 1000.0f, kBillboardDistance = 60.0f, kCrossFade = 10.0f;
constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The engine's 4 x 4 texture, the raw side's single texel and the colour counted in the frame
// comparison all take these bytes, so a change here keeps the three in step.
constexpr uint8_t kLeaves[4] = {40, 160, 60, 255};

// Mesh trees are placed by translation alone: like the terrain's tree
// shaders, this one scales by the tree's own block.
std::string TreeBoxShaderText()
{
    // One text holds both stages, and VERTEX or FRAGMENT selects the part that is compiled. The
    // scale is applied before the matrix, so it works about the box's own origin; the matrix then
    // only has to place the tree and project it.
    const std::string glsl =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform vec4 _TreeInstanceScale;\nin vec4 in_POSITION0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = _Color; }\n#endif\n";
    // The matrix fills the four vertex slots 0 to 3, so the scale vector follows at 4. Cull Off
    // has its counterpart in the raw frame, which disables GL_CULL_FACE; the two must change
    // together or the frames will differ.
    return "Shader \"Bench/TreeBox\" { Properties { _Color (\"Color\", Color) = (0.6, 0.4, 0.1, 1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] Vector 4 [_TreeInstanceScale] \"" +
           glsl + "\" } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"" + glsl + "\" } } } } }";
}

Shader* MakeShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
    // The text has to be in place before AwakeFromLoad runs, since the callers ask IsSupported of
    // the shader straight afterwards.
    shader->SetScriptText(VelkaStr(text.c_str()));
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

// A box 2 wide and 8 high standing on the origin.
Mesh* MakeBoxMesh()
{
    // The foot lies at y = 0, so scaling leaves it on the ground: a height scale of 1.2 moves the
    // top from 8 to 9.6 and the bottom not at all. Vertices 0 to 3 are the face at z = -1, 4 to 7
    // the one at z = 1.
    const Vector3f v[8] = {{-1, 0, -1}, {1, 0, -1}, {1, 8, -1}, {-1, 8, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 8, 1}, {-1, 8, 1}};
    // Two triangles for each of the six faces, 36 indices in all. They are 16 bits wide, which the
    // raw draws rely on when they pass GL_UNSIGNED_SHORT.
    const uint16_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                  3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetVertices(v, 8);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// Owns everything the two timed sides share: device, target, scene objects, camera and the raw
// copies of the geometry. The constructor builds the engine side first and then derives the raw
// side from a frame the engine has really drawn, so both draw the same trees. Nothing changes the
// camera, the settings or the trees afterwards, which is why the raw data can be computed once and
// reused in each frame.
struct TreeDrawScene
{
    TreeDrawScene()
    {
        gGraphicsCaps = GraphicsCaps();
        RunInitCallbacks();
        device = CreateGLReferenceDevice(&Fail);
        // Set after gGraphicsCaps has been reset above; set any earlier, these two values would be
        // wiped by that assignment.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.hasRenderToTexture = true;
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Texture, &RegisterClass_Texture2D,
                    &RegisterClass_RenderTexture, &RegisterClass_Camera, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                    &RegisterClass_MeshRenderer, &RegisterClass_TerrainData});
        Velka::DerivationOrder::Build();
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        // The hooks in force are read, one entry is replaced and the whole set is written back, so
        // the other entries installed above stay as they are. The cast requires that the object
        // handed to the hook is a Texture.
        ShadersHooks shaders = GetShadersHooks();
        shaders.getShaderTexture = [](const Object& t) { return &static_cast<const Texture&>(t).GetShaderTexture(); };
        SetShadersHooks(shaders);
        target.Make(*device, kWidth, kHeight, &Fail);

        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(CLASS_ID(ScriptMapper), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper); // the script mapper's slot
        // Both shader texts are kept as members because MakeRaw links its own GL programs from the
        // same strings.
        billboardText = TreeBillboardShaderText();
        Shader* billboard = MakeShader(billboardText);
        boxText = TreeBoxShaderText();
        Shader* box = MakeShader(boxText);
        // Checked before anything is drawn, so that no time is ever reported for a shader the
        // device cannot run.
        if (!billboard->IsSupported() || !box->IsSupported())
            Fail("a tree shader is not supported on this device");
        // Only the billboard shader goes into the mapper. The box shader reaches the mesh trees
        // through the material created from it below.
        mapper->AddShader(*billboard);

        texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->Reset();
        // All 16 texels get the same four bytes, so a billboard reads the same colour whatever its
        // uv. That is what lets the raw side use a 1 x 1 texture and still match.
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        for (int i = 0; i < 16; ++i)
            std::copy_n(kLeaves, 4, texture->GetImageData() + i * 4);
        texture->UpdateImageData();

        Velka::GameObject* prefab = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*prefab, MeshFilter::GetClassIDStatic(), nullptr, &error));
        auto* meshRenderer =
            static_cast<MeshRenderer*>(AddComponentWithRequirements(*prefab, MeshRenderer::GetClassIDStatic(), nullptr, &error));
        boxMesh = MakeBoxMesh();
        filter->SetSharedMesh(boxMesh);
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(box, 0)), 0);

        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        data->GetHeightmap().SetResolution(33);
        // Planted positions run from 0 to 1 in x and z, and this size spreads them over the
        // terrain. MakeRaw reads the same size back to place its boxes.
        data->GetHeightmap().SetSize(Vector3f(kSide, 50.0f, kSide));
        TreeDatabase& trees = data->GetTreeDatabase();
        PlantBenchmarkTrees(trees, prefab, kTrees);
        // Made after the trees are planted and the terrain has its size. The origin given here
        // must equal the one MakeRaw passes to TreeInstanceWorldPosition, or the raw boxes would
        // stand elsewhere.
        renderer = new TreeRenderer(trees, Vector3f(0, 0, 0));
        // MakeRaw takes the billboards' right and up axes from the imposter, so a renderer without
        // one is of no use here.
        if (renderer->GetImposter() == nullptr || renderer->GetImposter()->GetTexture() == nullptr)
            Fail("the tree renderer made no imposter");
        // No camera turns the imposter: the billboards read this picture.
        renderer->GetBillboardMaterial()->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);

        // A camera over the terrain's near edge, looking along +z and a
        // little down.
        const Vector3f position(500.0f, 20.0f, -5.0f), aim(500.0f, 0.0f, 200.0f);
        view = GLReferenceLookAt(position, aim);
        // The far plane at 2000 lies well beyond the tree distance of 1000, so it is the tree
        // distance that ends the forest and not the clipping.
        projection.SetPerspective(60.0f, float(kWidth) / float(kHeight), 0.3f, 2000.0f);
        camera.position = position;
        // Normalised by hand: aim minus position is (0, -20, 205), of length about 205.97, which
        // gives roughly (0, -0.097, 0.995).
        camera.forward = (aim - position) / Magnitude(aim - position);
        camera.worldToClip = projection * view;
        // The renderer writes its billboard meshes into this list, and EngineFrame draws them from
        // there. The camera keeps a pointer, so the list must live as long as the camera does;
        // both are members of the same object.
        camera.output = &list;
        settings.treeDistance = kTreeDistance;
        settings.billboardDistance = kBillboardDistance;
        settings.crossFadeLength = kCrossFade;
        // Comes last because it draws a full engine frame and so needs the renderer, camera and
        // settings complete.
        MakeRaw();
    }
    // Static, so that its address can be passed to the GL helpers as a plain callback. It does not
    // return, so code after a check that calls it can rely on the check having held.
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "tree draw benchmarks: %s\n", why);
        std::abort();
    }

    // The engine's frame: the tree pass into the frame's list, each
    // billboard mesh drawn with the billboard material's pass and block,
    // then each near mesh tree with its material's pass at its matrix with
    // its own block.
    void EngineFrame(std::vector<Mesh*>* billboards = nullptr, std::vector<int>* near = nullptr)
    {
        // The two vectors are optional outputs that record what was really drawn. MakeRaw passes
        // them; the timed frames leave them null and pay only for the tests.
        device->BeginFrame();
        target.Bind(*device);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        device->Clear(kGfxClearAll, kClear, 1.0f, 0);
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
        list.Clear(0);
        renderer->Render(camera, settings);
        Velka::Material* current = nullptr;
        const ChannelAssigns* channels = nullptr;
        const auto draw = [&](IntermediateRenderer& r) {
            Velka::Material* material = r.GetMaterial(0);
            // The pass is set only when the material changes, so a run of billboards sharing one
            // material costs a single SetPassSlow. Since current starts as null, a null material
            // never enters this block and leaves channels null or is given null by it, and the
            // renderer is skipped.
            if (material != current)
            {
                current = material;
                channels = material != nullptr ? material->SetPassSlow(0, GetDefaultPassContext(), 0, true) : nullptr;
            }
            // channels is kept along with the material, so after a pass that could not be set, the
            // following renderers with that material are skipped as well without another attempt.
            if (channels == nullptr)
                return false;
            const TransformInfo& info = r.GetTransformInfo();
            // The object matrix differs from one renderer to the next even when the pass does not,
            // so it is set for each draw.
            SetupObjectMatrix(info.worldMatrix, TransformType(info.transformType));
            r.Render(0, *channels);
            return true;
        };
        for (size_t i = 0; i < list.size(); ++i)
        {
            // The cast is unchecked: it requires that the tree renderer puts nothing but
            // MeshIntermediateRenderer objects into this list.
            auto* mesh = static_cast<MeshIntermediateRenderer*>(list.GetRenderer(i));
            // draw stands first in the condition so that it runs even when nothing is being
            // recorded. Swapping the two operands would leave the timed frames without billboards.
            if (draw(*mesh) && billboards != nullptr)
                billboards->push_back(mesh->GetMesh());
        }
        // A near tree may have no renderer and is then passed over. Here too draw precedes the
        // test of near, so the tree is drawn whether or not it is recorded.
        for (int i : renderer->GetNearMeshTrees())
            if (TreeMeshIntermediateRenderer* tree = renderer->GetMeshTreeRenderer(i); tree != nullptr && draw(*tree) && near != nullptr)
                near->push_back(i);
        list.Clear(0);
        device->EndFrame();
        // Blocks until the drawing is complete. Without it the measured time would cover only the
        // issuing of commands, and work would spill over into the next iteration.
        device->GetApi().gl.glFinish();
    }

    // The raw side: each billboard mesh the engine drew, as tightly packed
    // positions, colours and both uvs with its indices, the box once, and a
    // texture of the leaves' colour.
    void MakeRaw()
    {
        std::vector<Mesh*> meshes;
        std::vector<int> near;
        // The mesh pointers collected here are read further down before any other engine frame
        // runs; the near-billboard mesh is rebuilt for each frame, so they must not be kept for
        // longer.
        EngineFrame(&meshes, &near);
        // Both kinds of tree have to be present, or a part of the pass would go untimed and
        // unchecked.
        if (meshes.empty() || near.empty())
        {
            char why[96];
            std::snprintf(why, sizeof(why), "the tree pass drew %zu billboard meshes and %zu mesh trees", meshes.size(), near.size());
            Fail(why);
        }
        const GLESEntryPointTable& gl = device->GetApi().gl;
        // The names stand in the order of the attribute numbers used for the vertex arrays below:
        // position 0, colour 1, the two uvs 2 and 3.
        billboardProgram = LinkGLReferenceProgram(gl, billboardText, {"in_POSITION0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1"}, &Fail);
        boxProgram = LinkGLReferenceProgram(gl, boxText, {"in_POSITION0"}, &Fail);
        gl.glGenTextures(1, &rawTexture);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kLeaves);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (Mesh* mesh : meshes)
        {
            const uint32_t n = mesh->GetVertexCount();
            // Each vertex takes 12 bytes of position, 4 of colour and 8 for each uv, 32 in all, at
            // offsets 0, 12, 16 and 24. Vertex 3 therefore starts at byte 96 and its first uv at
            // 112. The offsets and the stride are repeated in the glVertexAttribPointer calls
            // below and must agree with them.
            std::vector<uint8_t> bytes(size_t(n) * 32);
            for (uint32_t v = 0; v < n; ++v)
            {
                std::memcpy(&bytes[size_t(v) * 32], mesh->GetChannelPointer(kShaderChannelVertex, v), 12);
                std::memcpy(&bytes[size_t(v) * 32 + 12], mesh->GetChannelPointer(kShaderChannelColor, v), 4);
                std::memcpy(&bytes[size_t(v) * 32 + 16], mesh->GetChannelPointer(kShaderChannelTexCoord0, v), 8);
                std::memcpy(&bytes[size_t(v) * 32 + 24], mesh->GetChannelPointer(kShaderChannelTexCoord1, v), 8);
            }
            const MeshIndexBuffer& indices = mesh->GetIndexBuffer();
            // Returns with the vertex array and its vertex buffer still bound, and the three
            // attributes that follow depend on both. The index buffer's size is passed on as a
            // number of bytes, while the draw count comes from GetTotalIndexCount.
            const GLuint vao = MakeVertexArray(gl, bytes, 32, indices.data(), indices.size());
            gl.glEnableVertexAttribArray(1);
            // Normalised, so a colour byte of 255 reaches the shader as 1.0.
            gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<const void*>(12));
            gl.glEnableVertexAttribArray(2);
            gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
            gl.glEnableVertexAttribArray(3);
            gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
            gl.glBindVertexArray(0);
            rawBillboards.push_back({vao, GLsizei(mesh->GetTotalIndexCount())});
        }
        {
            std::vector<uint8_t> bytes(size_t(boxMesh->GetVertexCount()) * 12);
            for (uint32_t v = 0; v < boxMesh->GetVertexCount(); ++v)
                std::memcpy(&bytes[size_t(v) * 12], boxMesh->GetChannelPointer(kShaderChannelVertex, v), 12);
            const MeshIndexBuffer& indices = boxMesh->GetIndexBuffer();
            rawBox = {MakeVertexArray(gl, bytes, 12, indices.data(), indices.size()), GLsizei(boxMesh->GetTotalIndexCount())};
            // The vertex array is released before the element buffer is unbound below. That
            // binding belongs to the vertex array, so the other order would take the box's indices
            // away from it.
            gl.glBindVertexArray(0);
        }
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        device->SetProjectionMatrix(projection);
        // The projection is read back from the device in the form the device itself uses, so that
        // the raw matrices put the vertices on the same pixels as the engine's.
        const Matrix4x4f deviceProjection = device->GetDeviceProjectionMatrix();
        MultiplyMatrices4x4(&deviceProjection, &view, &rawViewProjection);
        const TreeDatabase& trees = data->GetTreeDatabase();
        const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
        // Follows the order in which the engine drew the near trees, so the raw side issues its
        // boxes in the same sequence.
        for (int i : near)
        {
            const TreeInstance& tree = trees.GetInstances()[size_t(i)];
            RawTree raw;
            Matrix4x4f world;
            world.SetTranslate(TreeInstanceWorldPosition(tree, Vector3f(0, 0, 0), data->GetHeightmap().GetSize()));
            MultiplyMatrices4x4(&rawViewProjection, &world, &raw.mvp);
            // The width scale acts on x and z, the height scale on y. With a prototype scale of 1
            // and both tree scales at 1.1, the box becomes 2.2 wide and 8.8 high. The shader reads
            // only x, y and z, so w has no effect.
            raw.scale = Vector4f(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale, p.scale.z * tree.widthScale, 1);
            rawTrees.push_back(raw);
        }
        // Read after the engine frame above, and only once, because the camera stays where it is.
        const Matrix4x4f& imposter = renderer->GetImposter()->GetCameraToWorld();
        cameraRight = imposter.GetAxisX();
        cameraUp = imposter.GetAxisY();
        // Taken from the renderer and not from kTreeDistance, so the raw shader gets the limit the
        // renderer works with. It is stored squared: 1000 would become 1,000,000.
        const float treeDistance = renderer->GetDistances().treeDistance;
        treeDistanceSqr = treeDistance * treeDistance;
        const GLint boxColour = gl.glGetUniformLocation(boxProgram, "_Color");
        // glUniform calls act on the program in use, and the values stay with that program. The
        // colour is the same for all boxes, so setting it once here is enough and RawFrame leaves
        // it out.
        gl.glUseProgram(boxProgram);
        const ColorRGBAf colour = p.materials[0]->GetColor(Corvex::FastPropertyName("_Color"));
        Uniform4(gl, boxColour, colour.r, colour.g, colour.b, colour.a);
        gl.glUseProgram(0);
        target.Bind(*device);
        // Makes the device carry out the binding just requested, so that the framebuffer read on
        // the next line is the target's.
        device->BeforeDrawCall();
        rawFramebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        // The GL calls above went past the device, so what it remembers of the GL state no longer
        // holds. Dropping it makes the next engine frame set its state anew.
        device->InvalidateState();
    }

    // Positions at attribute 0 of a vertex array bound on return.
    static GLuint MakeVertexArray(const GLESEntryPointTable& gl, const std::vector<uint8_t>& bytes, GLsizei stride, const void* indices,
                                  size_t indexBytes)
    {
        GLuint vao = 0, buffers[2] = {};
        gl.glGenVertexArrays(1, &vao);
        gl.glGenBuffers(2, buffers);
        gl.glBindVertexArray(vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        // The null pointer means offset 0 in the buffer bound to GL_ARRAY_BUFFER at this moment,
        // so that buffer must be bound first.
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        // Bound while the vertex array is, so the array remembers it; the draws need only bind the
        // array and pass a null index pointer.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), indices, GL_STATIC_DRAW);
        return vao;
    }

    static void Uniform4(const GLESEntryPointTable& gl, GLint location, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        gl.glUniform4fv(location, 1, v);
    }

    // Changes GL state without the device's knowledge and does not tell it so. Callers must run
    // InvalidateState before the next engine frame.
    void RawFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        GLReferenceClearFrame(gl, rawFramebuffer, kWidth, kHeight, kClear);
        gl.glDisable(GL_CULL_FACE);
        gl.glUseProgram(billboardProgram);
        // The billboard vertices are already in world space, so view and projection alone serve as
        // their whole matrix.
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(billboardProgram, "glstate_matrix_mvp"), 1, GL_FALSE, rawViewProjection.GetPtr());
        Uniform4(gl, gl.glGetUniformLocation(billboardProgram, "_TreeBillboardCameraRight"), cameraRight.x, cameraRight.y, cameraRight.z,
                 0);
        Uniform4(gl, gl.glGetUniformLocation(billboardProgram, "_TreeBillboardCameraUp"), cameraUp.x, cameraUp.y, cameraUp.z, 0);
        Uniform4(gl, gl.glGetUniformLocation(billboardProgram, "_TreeBillboardCameraPos"), camera.position.x, camera.position.y,
                 camera.position.z, 0);
        Uniform4(gl, gl.glGetUniformLocation(billboardProgram, "_TreeBillboardDistances"), treeDistanceSqr, 0, 0, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glUniform1i(gl.glGetUniformLocation(billboardProgram, "_MainTex"), 0);
        for (const RawMesh& mesh : rawBillboards)
        {
            gl.glBindVertexArray(mesh.vao);
            gl.glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glUseProgram(boxProgram);
        const GLint mvp = gl.glGetUniformLocation(boxProgram, "glstate_matrix_mvp");
        const GLint scale = gl.glGetUniformLocation(boxProgram, "_TreeInstanceScale");
        // All near trees share this one vertex array; between draws only the matrix and the scale
        // change.
        gl.glBindVertexArray(rawBox.vao);
        for (const RawTree& tree : rawTrees)
        {
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, tree.mvp.GetPtr());
            Uniform4(gl, scale, tree.scale.x, tree.scale.y, tree.scale.z, tree.scale.w);
            gl.glDrawElements(GL_TRIANGLES, rawBox.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glBindVertexArray(0);
        // The same wait as at the end of EngineFrame, so both times include the finished picture.
        gl.glFinish();
    }

    std::vector<uint8_t> ReadTarget()
    {
        // ReadBound reads whatever is bound, so the target is bound first.
        target.Bind(*device);
        return target.ReadBound(*device, &Fail);
    }

    struct RawMesh
    {
        GLuint vao;
        GLsizei indexCount;
    };
    struct RawTree
    {
        Matrix4x4f mvp;
        Vector4f scale;
    };

    GfxDeviceGLES* device = nullptr;
    GLReferenceTarget target;
    std::string billboardText, boxText;
    Texture2D* texture = nullptr;
    Mesh* boxMesh = nullptr;
    TerrainData* data = nullptr;
    TreeRenderer* renderer = nullptr;
    IntermediateRenderers list;
    TreeCameraView camera;
    TreeRenderSettings settings;
    Matrix4x4f view, projection, rawViewProjection;
    Vector3f cameraRight, cameraUp;
    float treeDistanceSqr = 0;
    // The framebuffer belongs to target and is only borrowed here; the programs and the texture
    // are the raw side's own.
    GLuint billboardProgram = 0, boxProgram = 0, rawFramebuffer = 0, rawTexture = 0;
    std::vector<RawMesh> rawBillboards;
    RawMesh rawBox{};
    std::vector<RawTree> rawTrees;
    bool checked = false;
    // Empty means that the two frames agreed. It has a meaning only once checked is true.
    std::string checkError;
};

TreeDrawScene& Scene()
{
    // Built on the first call, so the constructor runs when the first benchmark starts and not
    // while the program loads. It is never deleted, and both benchmarks work on the same scene.
    static TreeDrawScene* scene = new TreeDrawScene;
    return *scene;
}

// Both sides' frames read back once: the trees must cover part of the
// target, the billboards showing the leaves' colour, and the raw frame must
// match it within rounding.
const std::string& CheckBothDrew(TreeDrawScene& s)
{
    // Later calls return the first result, so a mismatch skips both rows and the frames are not
    // read back again.
    if (s.checked)
        return s.checkError;
    s.checked = true;
    s.device->InvalidateState();
    s.EngineFrame();
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.RawFrame();
    const std::vector<uint8_t> raw = s.ReadTarget();
    s.device->InvalidateState();
    const GLReferenceFrameCounts counts = GLReferenceCompareFrames(engine, raw, kLeaves);
    s.checkError = GLReferenceFramesError(counts);
    // At least a tenth of the covered pixels must show the leaves' colour: with 50,000 covered,
    // 5,000 pass and 4,999 do not. This catches two frames that agree but contain hardly any
    // billboards. It is tested only when the comparison found no error, so an earlier message is
    // not overwritten.
    if (s.checkError.empty() && counts.ofColour < counts.covered / 10)
    {
        char text[160];
        std::snprintf(text, sizeof(text), "only %zu of the %zu covered pixels are billboards", counts.ofColour, counts.covered);
        s.checkError = text;
    }
    return s.checkError;
}

void BM_TreePassThroughTheRenderer(benchmark::State& state)
{
    TreeDrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.EngineFrame();
    // These counts come from the one frame recorded in MakeRaw. They hold for the timed frames
    // too, since the view and the trees do not change.
    state.counters["billboard meshes"] = double(s.rawBillboards.size());
    state.counters["mesh trees"] = double(s.rawTrees.size());
}
// Real time is used because llvmpipe rasterises on threads of its own, whose work the main
// thread's CPU time would miss. The warm-up second runs before measuring and is not counted.
BENCHMARK(BM_TreePassThroughTheRenderer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_TreePassRawGL(benchmark::State& state)
{
    TreeDrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.RawFrame();
    state.counters["billboard meshes"] = double(s.rawBillboards.size());
    state.counters["mesh trees"] = double(s.rawTrees.size());
    // Placed after the loop, so it is not timed. It is needed here because an engine benchmark may
    // run next, above all when repetitions are interleaved.
    s.device->InvalidateState();
}
BENCHMARK(BM_TreePassRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
