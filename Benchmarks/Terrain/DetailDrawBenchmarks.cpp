// The detail pass on Mesa llvmpipe at 1024 x 768: 200 patches of grass in
// view (8 x 8 samples, two quads each), the detail renderer's frame (its
// distance and frustum cull of the kept patch meshes and the frame's
// one-frame renderers with their property blocks) drawn through the OpenGL
// core device with the detail material's pass, against a plain GL loop on
// the same EGL context drawing the same meshes (the same positions, colours,
// uvs and indices, uploaded once into buffers of its own) with the same GLSL
// into the same framebuffer. Both sides clear and wait with glFinish; the
// times are wall-clock. Before timing, one frame of each is read back; the
// rows are skipped when the frames disagree. Run pinned, in Release:
//   taskset -c 4,5 VelkaTerrainDetailDrawBenchmarks --benchmark_repetitions=5
// and compare the two figures of the same run (target: at most 1.4 times).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
constexpr int kWidth = 1024, kHeight = 768;
// 32 patches of 8 samples make 256 samples over a side of 256 units, so a sample is 1 unit wide
// and a patch 8.
constexpr int kPatches = 32, kSamples = 8, kCount = 2;
constexpr float kSide = 256.0f;
// The grass covers patches x 6 ... 25 and z 11 ... 20: 200 patches.
constexpr int kGrassX = 6, kGrassZ = 11, kGrassWidth = 20, kGrassDepth = 10;
constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Both the engine's texture and the raw side's texture are filled from this colour, so the two
// frames can agree.
constexpr uint8_t kGrass[4] = {90, 200, 60, 255};

// The scene holds both sides of the comparison on one device. The constructor builds the engine's
// terrain and renderer first and the raw copy last, since the copy is taken from a frame the
// engine has drawn.
struct DetailDrawScene
{
    DetailDrawScene()
    {
        gGraphicsCaps = GraphicsCaps();
        RunInitCallbacks();
        device = CreateGLReferenceDevice(&Fail);
        // Set after the device is created, so that nothing written to the caps during creation
        // replaces it.
        gGraphicsCaps.npotTextures = 2;
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Texture, &RegisterClass_Texture2D,
                    &RegisterClass_TerrainData});
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        // The current hooks are copied, one entry is replaced and the set is put back, which keeps
        // the other hooks installed above. The replacement casts without a check, so it must be
        // handed textures.
        ShadersHooks shaders = GetShadersHooks();
        shaders.getShaderTexture = [](const Object& t) { return &static_cast<const Texture&>(t).GetShaderTexture(); };
        SetShadersHooks(shaders);
        target.Make(*device, kWidth, kHeight, &Fail);

        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(CLASS_ID(ScriptMapper), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper); // the script mapper's slot
        for (const char* name : kTerrainDetailShaderNames)
        {
            auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
            // The text is set before support is asked about and before the mapper gets the shader.
            // An unsupported shader aborts here rather than leaving patches undrawn later.
            shader->SetScriptText(VelkaStr(TerrainDetailShaderText(name).c_str()));
            if (!shader->IsSupported())
                Fail("a detail shader is not supported on this device");
            mapper->AddShader(*shader);
        }
        // The names are indexed by render mode, so this is the text of the shader for mesh grass,
        // the mode the prototype below uses. The raw program is linked from it.
        shaderText = TerrainDetailShaderText(kTerrainDetailShaderNames[kDetailMeshGrass]);

        texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->Reset();
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0);
        uint8_t* pixels = texture->GetImageData();
        // All 256 texels get the same colour, so a sample does not depend on the uvs or the
        // filter. That is what lets the raw side use a single texel.
        for (int i = 0; i < 16 * 16; ++i)
            std::copy_n(kGrass, 4, pixels + i * 4);
        texture->UpdateImageData();

        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(129);
        map.SetSize(Vector3f(kSide, 20.0f, kSide));
        std::vector<float> heights(129 * 129);
        for (int z = 0; z < 129; ++z)
            for (int x = 0; x < 129; ++x)
                heights[size_t(z) * 129 + x] = 0.3f + 0.2f * std::sin(x * 0.1f) * std::cos(z * 0.08f);
        map.SetHeights(0, 0, 129, 129, heights.data(), false);
        DetailPrototype prototype;
        prototype.prototypeTexture = texture;
        prototype.renderMode = kDetailMeshGrass;
        // With both colours white, a blend between them is white whatever the noise says.
        prototype.healthyColor = prototype.dryColor = ColorRGBAf(1, 1, 1, 1);
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(&prototype, 1);
        details.SetDetailResolution(kPatches * kSamples, kSamples);
        // The block is 160 x 80 samples, 12800 counts of 2. A patch has 64 samples and so asks for
        // 128 quads.
        std::vector<int> counts(size_t(kGrassWidth * kSamples) * size_t(kGrassDepth * kSamples), kCount);
        details.SetLayers(kGrassX * kSamples, kGrassZ * kSamples, kGrassWidth * kSamples, kGrassDepth * kSamples, 0, counts.data());
        renderer = new DetailRenderer(PPtr<TerrainData>(data), Vector3f(0, 0, 0));

        // A camera high over the grass's middle, looking down at it.
        const Vector3f position(128.0f, 200.0f, 120.0f), aim(128.0f, 0.0f, 128.0f);
        view = GLReferenceLookAt(position, aim);
        // At 200 units, 60 degrees and a 4:3 target show roughly 308 by 231 units, enough for 160
        // by 80 of grass. A narrower view would cull patches and fail the count check in MakeRaw.
        projection.SetPerspective(60.0f, float(kWidth) / float(kHeight), 0.3f, 1000.0f);
        camera.position = position;
        camera.worldToClip = projection * view;
        // The renderer adds its one-frame renderers to this list, so the list must stay at the
        // same address for as long as the camera is used.
        camera.output = &list;
        // This has to come last: it runs EngineFrame, which needs the target, the renderer and the
        // camera set up above.
        MakeRaw();
    }
    // It does not return, so the callers go on without checking for failure. Being static, it can
    // be passed to the helpers as a plain function pointer.
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "detail draw benchmarks: %s\n", why);
        std::abort();
    }

    // The engine's frame: the detail pass into the frame's list, each
    // renderer drawn with its material's pass (set when it changes) and its
    // property block.
    size_t EngineFrame(std::vector<Mesh*>* drawn = nullptr)
    {
        device->BeginFrame();
        target.Bind(*device);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        device->Clear(kGfxClearAll, kClear, 1.0f, 0);
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
        // The list starts empty each frame; leftovers would be drawn again and counted.
        list.Clear(0);
        renderer->Render(camera, 400.0f, 0, 1.0f, true);
        Velka::Material* current = nullptr;
        const ChannelAssigns* channels = nullptr;
        for (size_t i = 0; i < list.size(); ++i)
        {
            // The cast is unchecked and relies on the detail pass being the sole source of entries
            // in this list.
            auto* patch = static_cast<MeshIntermediateRenderer*>(list.GetRenderer(i));
            Velka::Material* material = patch->GetMaterial(0);
            // The pass is set once per run of equal materials. Both current and channels start
            // null, so a leading null material matches current and is skipped below, as is each
            // renderer of a material whose pass gave no channels.
            if (material != current)
            {
                current = material;
                channels = material != nullptr ? material->SetPassSlow(0, GetDefaultPassContext(), 0, true) : nullptr;
            }
            if (channels == nullptr)
                continue;
            const TransformInfo& info = patch->GetTransformInfo();
            // The matrix must be set after the pass and before the draw, once for each patch,
            // since patches may share a pass but carry their own transform.
            SetupObjectMatrix(info.worldMatrix, TransformType(info.transformType));
            patch->Render(0, *channels);
            if (drawn != nullptr)
                drawn->push_back(patch->GetMesh());
        }
        // The size is read before the list is cleared. It counts the renderers in the list,
        // including those skipped for want of channels, while drawn receives just the meshes that
        // were rendered.
        const size_t count = list.size();
        list.Clear(0);
        device->EndFrame();
        // Waiting here puts the drawing itself inside the timed call; without it the call could
        // return with the work still queued.
        device->GetApi().gl.glFinish();
        return count;
    }

    // The raw side: each mesh the engine drew, as tightly packed positions,
    // colours and uvs with its indices, and a texture of the grass colour.
    void MakeRaw()
    {
        std::vector<Mesh*> meshes;
        EngineFrame(&meshes);
        // The raw side copies what the engine drew, so a patch missing from both would not show up
        // when the frames are compared. This count of 20 x 10 catches it.
        if (meshes.size() != size_t(kGrassWidth * kGrassDepth))
        {
            char why[80];
            std::snprintf(why, sizeof(why), "the detail pass drew %zu patches, not 200", meshes.size());
            Fail(why);
        }
        const GLESEntryPointTable& gl = device->GetApi().gl;
        // The order of the names matters: position, colour and uv are fed through attributes 0, 1
        // and 2 below.
        rawProgram = LinkGLReferenceProgram(gl, shaderText, {"in_POSITION0", "in_COLOR0", "in_TEXCOORD0"}, &Fail);
        uMvp = gl.glGetUniformLocation(rawProgram, "glstate_matrix_mvp");
        uTexture = gl.glGetUniformLocation(rawProgram, "_MainTex");
        gl.glGenTextures(1, &rawTexture);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGrass);
        // The default minifying filter expects mipmaps. With level 0 alone the texture would be
        // incomplete and would not give the grass colour.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (Mesh* mesh : meshes)
        {
            const uint32_t n = mesh->GetVertexCount();
            // A vertex takes 24 bytes: position at 0, colour at 12, uv at 16. Vertex 2 starts at
            // byte 48, with its colour at 60 and its uv at 64. The attribute offsets below must
            // match.
            std::vector<uint8_t> bytes(size_t(n) * 24);
            for (uint32_t v = 0; v < n; ++v)
            {
                std::memcpy(&bytes[size_t(v) * 24], mesh->GetChannelPointer(kShaderChannelVertex, v), 12);
                std::memcpy(&bytes[size_t(v) * 24 + 12], mesh->GetChannelPointer(kShaderChannelColor, v), 4);
                std::memcpy(&bytes[size_t(v) * 24 + 16], mesh->GetChannelPointer(kShaderChannelTexCoord0, v), 8);
            }
            GLuint vao = 0, buffers[2] = {};
            gl.glGenVertexArrays(1, &vao);
            gl.glGenBuffers(2, buffers);
            gl.glBindVertexArray(vao);
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
            gl.glEnableVertexAttribArray(0);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
            gl.glEnableVertexAttribArray(1);
            // The colour bytes are normalised, so 255 reaches the shader as 1.0.
            gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<const void*>(12));
            gl.glEnableVertexAttribArray(2);
            gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
            // The element buffer binding is part of the vertex array's state, so it must be made
            // while this vao is bound.
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            const MeshIndexBuffer& indices = mesh->GetIndexBuffer();
            // The index buffer's size is passed on as a byte count, and RawFrame reads the
            // contents as 16-bit indices.
            gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), GL_STATIC_DRAW);
            // The vao is released before the buffers are unbound after the loop; unbinding the
            // element buffer first would remove it from the last vao.
            gl.glBindVertexArray(0);
            // The vao refers to both buffers, so it and the index count are all that a draw needs.
            rawMeshes.push_back({vao, GLsizei(mesh->GetTotalIndexCount())});
        }
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        device->SetProjectionMatrix(projection);
        // The projection is read back from the device, so the raw matrix includes whatever the
        // device does to it for its own clip space.
        const Matrix4x4f deviceProjection = device->GetDeviceProjectionMatrix();
        // No world matrix takes part, which holds because the terrain stands at 0, 0, 0 and its
        // patches are drawn where their vertices lie.
        MultiplyMatrices4x4(&deviceProjection, &view, &rawMvp);
        target.Bind(*device);
        // The framebuffer name is read only after the target is bound and the device has prepared
        // for a draw.
        device->BeforeDrawCall();
        rawFramebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        // The calls above went straight to GL, so the device's record of bound state no longer
        // holds and must be dropped.
        device->InvalidateState();
    }

    // The frame goes around the device and leaves its own program, texture and culling state
    // behind. Call InvalidateState before the next engine frame.
    void RawFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        GLReferenceClearFrame(gl, rawFramebuffer, kWidth, kHeight, kClear);
        // Shader text alone carries no culling state, so it is set by hand here to show both faces
        // of the quads.
        gl.glDisable(GL_CULL_FACE);
        gl.glUseProgram(rawProgram);
        gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, rawMvp.GetPtr());
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glUniform1i(uTexture, 0);
        for (const RawMesh& mesh : rawMeshes)
        {
            gl.glBindVertexArray(mesh.vao);
            gl.glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glBindVertexArray(0);
        gl.glFinish();
    }

    std::vector<uint8_t> ReadTarget()
    {
        target.Bind(*device);
        return target.ReadBound(*device, &Fail);
    }

    struct RawMesh
    {
        GLuint vao;
        GLsizei indexCount;
    };

    GfxDeviceGLES* device = nullptr;
    GLReferenceTarget target;
    std::string shaderText;
    Texture2D* texture = nullptr;
    TerrainData* data = nullptr;
    DetailRenderer* renderer = nullptr;
    IntermediateRenderers list;
    DetailCameraView camera;
    Matrix4x4f view, projection, rawMvp;
    GLuint rawProgram = 0, rawFramebuffer = 0, rawTexture = 0;
    GLint uMvp = -1, uTexture = -1;
    std::vector<RawMesh> rawMeshes;
    bool checked = false;
    std::string checkError;
};

// The scene is made on first use and then shared by both benchmarks and all repetitions. It is
// never deleted, so its address stays fixed and no GL teardown runs at exit.
DetailDrawScene& Scene()
{
    static DetailDrawScene* scene = new DetailDrawScene;
    return *scene;
}

// Both sides' frames read back once: the grass must cover part of the
// target and the raw frame must match it within rounding.
const std::string& CheckBothDrew(DetailDrawScene& s)
{
    // The outcome is kept, so later calls cost nothing and both benchmarks report the same error.
    // An empty string means the frames agreed.
    if (s.checked)
        return s.checkError;
    s.checked = true;
    s.device->InvalidateState();
    s.EngineFrame();
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.RawFrame();
    const std::vector<uint8_t> raw = s.ReadTarget();
    // The raw frame has just changed GL state behind the device, and an engine frame may come
    // next.
    s.device->InvalidateState();
    s.checkError = GLReferenceFramesError(GLReferenceCompareFrames(engine, raw));
    return s.checkError;
}

void BM_DetailPassThroughTheRenderer(benchmark::State& state)
{
    DetailDrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t patches = 0;
    // The counts are summed and divided by the iterations, so the counter shows an average;
    // anything but 200 means that some frames culled differently from the first.
    for (auto _ : state)
        patches += s.EngineFrame();
    state.counters["patches/frame"] = double(patches) / double(state.iterations());
}
// Real time is used because llvmpipe rasterises on threads of its own, whose work the calling
// thread's CPU time would miss.
BENCHMARK(BM_DetailPassThroughTheRenderer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_DetailPassRawGL(benchmark::State& state)
{
    DetailDrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.RawFrame();
    state.counters["patches/frame"] = double(s.rawMeshes.size());
    // Done once after the timed loop, so it does not count against the raw side, and the engine
    // benchmark can run next in any order.
    s.device->InvalidateState();
}
BENCHMARK(BM_DetailPassRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
