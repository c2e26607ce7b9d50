// The directional shadow map of 500 cubes, four cascades in a 2048 map, on
// Mesa llvmpipe: RenderShadowMapTexture (the pool's texture, the clears,
// the caster sort, the pass set-ups and 2,000 depth-only draws through the
// OpenGL core device), against the same draws in plain GL on the same EGL
// context into the same framebuffer, with the same GLSL and the same vertex
// and index data, in the same run. Each frame waits with glFinish on both
// sides; the times are wall-clock, llvmpipe drawing on threads of its own.
// Before timing, the centre depth of every tile is read back on both sides
// and must agree, or both rows are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Shadows/ShadowMapRender.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The map is split into a 2 x 2 grid of tiles, one per cascade, so each tile is 2048 / 2 = 1024
// texels wide and high.
constexpr int kMapSize = 2048;
constexpr int kTile = kMapSize / 2;
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kCubes = kColumns * kRows;
// With the views placed at z = 20, these planes keep world z from 19.9 down to -20. The cube
// centres lie between z = 0 and 3, well inside.
constexpr float kNear = 0.1f;
constexpr float kFar = 40.0f;

// One string carries both stages, told apart by the VERTEX and FRAGMENT defines. The engine's
// shader and the raw program are both built from it, so a change here changes both sides. MakeRaw
// looks up the uniform and the attribute by these names.
const char kCasterGLSL[] = "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                           "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\n"
                           "void main() { SV_Target0 = vec4(0.0); }\n#endif\n";

// Wraps kCasterGLSL in shader-asset text, with the same string given to the vertex and the
// fragment program. The ShadowCaster tag marks the pass as the one for shadow maps, and Cull Off
// has its match in RawFrame's glDisable(GL_CULL_FACE).
std::string CasterShaderText()
{
    const std::string text = std::string("\"!!GL3x\n") + kCasterGLSL + "\"";
    return "Shader \"Bench/Caster\" { SubShader { Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } } } }";
}

// Holds one scene and two ways to draw it. The constructor builds the engine's objects and job
// data, then the raw GL copies of them. EngineFrame must run before TakeRawFramebuffer, and that
// before RawFrame or ReadTileDepths, which both use the framebuffer it stores. Code that calls GL
// directly must be followed by InvalidateState before the engine draws again.
struct ShadowScene
{
    ShadowScene()
    {
        // Set before the device is made, since llvmpipe reads it when it starts. The last
        // argument, 0, keeps a value already present in the environment.
        setenv("LP_NUM_THREADS", "2", 0);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
            Fail("no core 4.5 device on EGL");
        SetGfxDevice(device);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshRenderer,
                    &RegisterClass_Texture, &RegisterClass_RenderTexture});
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        CreateRenderBufferManager();

        shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(CasterShaderText().c_str()));
        if (!shader->IsSupported())
            Fail("the caster shader is not supported on this device");
        material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        mesh = MakeFaceNormalCube();

        data = new ShadowMapJobData(results, light, nullptr);
        bounds.reserve(kCubes);
        for (int i = 0; i < kCubes; ++i)
        {
            // A grid 3 units apart, x from -36 to 36 and y from -28.5 to 28.5, with seven depths
            // half a unit apart. Cube 87, for example, is column 12, row 3: x = 36 - 36 = 0, y = 9
            // - 28.5 = -19.5, z = 3 * 0.5 = 1.5.
            const Vector3f position(float(i % kColumns) * 3.0f - 36.0f, float(i / kColumns) * 3.0f - 28.5f, float(i % 7) * 0.5f);
            Velka::GameObject* go = CreateGameObjectWithHideFlags("cube", true, 0, "Transform", nullptr);
            go->QueryComponentTransform()->SetLocalPosition(position);
            VelkaStr error;
            auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
            if (renderer == nullptr)
                Fail(error.c_str());
            renderer->OnMeshChanged(PPtr<Mesh>(mesh));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
            // Read back from the renderer once its position and mesh are set, so the raw side
            // draws with the very matrix the engine holds.
            worlds.push_back(static_cast<BaseRenderer*>(renderer)->GetTransformInfo().worldMatrix);
            bounds.push_back(static_cast<BaseRenderer*>(renderer)->GetTransformInfo().worldAABB);
            ShadowCasterRenderer r;
            r.renderer = renderer;
            r.materialCount = 1;
            data->casterRenderers.push_back(r);
            ShadowCasterPass pass;
            pass.shader = shader;
            pass.material = material;
            data->casterPasses.push_back(pass);
        }
        // A second loop, because each caster keeps the address of its box in bounds. The vector
        // must be full by now and must not grow later, or a reallocation would leave those
        // pointers dangling.
        for (int i = 0; i < kCubes; ++i)
        {
            ShadowCasterInfo info;
            info.worldAABB = &bounds[size_t(i)];
            info.rendererIndex = i;
            // Four bits set, one for each of the four cascades, which gives the 2,000 caster draws
            // CheckBothDrew expects.
            info.visibilityMask = 0b1111;
            // A half-open range into casterPasses: caster i owns just pass i, as the loop above
            // pushed one pass per cube.
            info.passBegin = i;
            info.passEnd = i + 1;
            data->casters.push_back(info);
        }
        data->lightType = kShadowLightDirectional;
        data->width = data->height = kMapSize;
        // TakeRawFramebuffer asks the pool for this same format, so both must go on reading it
        // from here.
        data->format = gGraphicsCaps.hasNativeShadowMap ? kRTFmtShadowMap : kRTFmtDepth;
        data->light.shadowType = data->shadowType = 1;
        data->shadowBias = 0.05f;
        data->shadowNormalBias = 0.4f;
        data->cascadeCount = 4;
        data->cascadeColumns = data->cascadeRows = 2;
        data->cascadeWidth = data->cascadeHeight = kTile;
        // Four nested views down -z from z = 20: every cube in every cascade.
        for (int c = 0; c < 4; ++c)
        {
            ShadowCascadeInfo& cascade = data->cascades[c];
            // Half extents of 40, 50, 60 and 70 units. Even the smallest reaches past the
            // outermost cube centres at x = 36 and y = 28.5.
            const float half = 40.0f + 10.0f * float(c);
            cascade.enabled = true;
            cascade.viewMatrix.SetTranslate(Vector3f(0, 0, -20));
            cascade.projectionMatrix.SetOrtho(-half, half, -half, half, kNear, kFar);
            // World units per texel: 80 / 1024 = 0.078 in the first cascade, 140 / 1024 = 0.137 in
            // the last.
            cascade.texelSizeX = cascade.texelSizeY = 2.0f * half / kTile;
            cascade.orthoNear = kNear;
            cascade.orthoFar = kFar;
            // The projection as the device draws with it.
            device->SetProjectionMatrix(cascade.projectionMatrix);
            // The device matrix is read back after SetProjectionMatrix, so it belongs to this
            // cascade. RawFrame draws with the product and ReadTileDepths finds its pixels with
            // it.
            viewProjection[c] = device->GetDeviceProjectionMatrix() * cascade.viewMatrix;
        }
        MakeRaw();
    }
    // Ends the process, so callers need no path for going on after it. Being static, it can also
    // be handed as a plain function pointer to LinkGLReferenceProgram.
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "shadow map benchmarks: %s\n", why);
        std::abort();
    }

    // Builds the raw side's program, vertex array and buffers from the engine's mesh, so it needs
    // the device and the mesh to exist already.
    void MakeRaw()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        rawProgram = LinkGLReferenceProgram(gl, kCasterGLSL, {"in_POSITION0"}, &Fail);
        uMvp = gl.glGetUniformLocation(rawProgram, "glstate_matrix_mvp");

        // The cube's positions and normals, interleaved, and its indices.
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->ExtractVertexArray(positions.data());
        std::vector<float> vertices;
        // Six floats per vertex, with zeros in the last three places. They only fill out the
        // 24-byte stride: the shader reads nothing but the position.
        for (const Vector3f& p : positions)
            vertices.insert(vertices.end(), {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f});
        std::vector<uint32_t> wide;
        mesh->GetIndices(wide, 0);
        // Narrowed to 16 bits to suit the GL_UNSIGNED_SHORT draws. This holds only while the mesh
        // has no index above 65535.
        std::vector<uint16_t> indices(wide.begin(), wide.end());
        rawIndexCount = GLsizei(indices.size());
        gl.glGenVertexArrays(1, &rawVertexArray);
        gl.glBindVertexArray(rawVertexArray);
        gl.glGenBuffers(1, &rawVertexBuffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, rawVertexBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        gl.glGenBuffers(1, &rawIndexBuffer);
        // The element buffer binding is stored in the vertex array, so it is made while that is
        // bound, and RawFrame need bind only the vertex array.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndexBuffer);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        // Three floats feed a vec4 input; GL fills in w = 1, which the matrix product in the
        // shader relies on.
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        // Unbound first, so that later buffer bindings cannot change what the vertex array
        // recorded.
        gl.glBindVertexArray(0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        device->InvalidateState();
    }

    // One engine frame: the map from the pool, drawn, given back.
    void EngineFrame()
    {
        device->BeginFrame();
        RenderTexture* map = RenderShadowMapTexture(*data, context);
        if (map == nullptr)
            Fail("the shadow map could not be made");
        device->EndFrame();
        // GL only queues the draws; without this wait the time would leave out rasterising still
        // under way.
        device->GetApi().gl.glFinish();
        RenderTexture::SetActive(nullptr);
        // Giving the map back each frame lets the pool hand out the same one next time. If it were
        // kept, every frame would need a new texture and the raw side's framebuffer would no
        // longer be the engine's.
        GetRenderBufferManager().ReleaseTempBuffer(map);
        // The map belongs to the pool again, so the job data must not carry its pointer into the
        // next frame.
        data->shadowMap = nullptr;
    }

    // The pooled map's framebuffer, taken once: the pool hands the same
    // texture back to every engine frame.
    void TakeRawFramebuffer()
    {
        // Size, depth and format have to match the engine's request. With another texture,
        // ReadTileDepths would not be reading what the engine drew.
        RenderTexture* map = GetRenderBufferManager().GetTempBuffer(kMapSize, kMapSize, kDepthFormat16, RenderTextureFormat(data->format),
                                                                    0, kRTReadWriteLinear);
        if (map == nullptr || (!map->IsCreated() && !map->Create()))
            Fail("the pooled map is gone");
        RenderTexture::SetActive(map);
        // Making the map active binds its framebuffer, whose GL name is kept after the map goes
        // back to the pool.
        rawFramebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        device->InvalidateState();
    }

    // One frame in plain GL: clear, then per tile every cube with its matrix.
    void RawFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        // Scissor, colour mask and depth mask also limit glClear, so they are set before it. The
        // engine's last frame may have left them in other states.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_CULL_FACE);
        gl.glViewport(0, 0, kMapSize, kMapSize);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        gl.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl.glClearDepthf(1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes depths slightly away from the light, by slope and by one smallest depth step. It
        // is switched off again after the draws.
        gl.glPolygonOffset(1.0f, 1.0f);
        gl.glUseProgram(rawProgram);
        gl.glBindVertexArray(rawVertexArray);
        for (int c = 0; c < 4; ++c)
        {
            // Cascades fill the map row by row: 0 at (0, 0), 1 at (1024, 0), 2 at (0, 1024) and 3
            // at (1024, 1024).
            gl.glViewport((c % 2) * kTile, (c / 2) * kTile, kTile, kTile);
            for (int i = 0; i < kCubes; ++i)
            {
                // Multiplied afresh for every draw, 2,000 times a frame, so the matrix work is
                // part of the raw side's time too.
                const Matrix4x4f mvp = viewProjection[c] * worlds[size_t(i)];
                gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.GetPtr());
                gl.glDrawElements(GL_TRIANGLES, rawIndexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        gl.glBindVertexArray(0);
        gl.glFinish();
    }

    // The depth at the centre of each tile's cubes: one cube's face per tile.
    std::vector<float> ReadTileDepths()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        std::vector<float> out;
        for (int c = 0; c < 4; ++c)
        {
            float depth = -1.0f;
            // The cube at the grid's centre column, a few rows in.
            const Vector3f centre = bounds[size_t(kColumns * 3 + kColumns / 2)].GetCenter();
            // The projection is orthographic, so w stays 1 and the result needs no divide.
            const Vector3f clip = viewProjection[c].MultiplyPoint3(centre);
            // Maps -1..1 onto the tile, then adds the tile's origin. Cube 87 has its centre at x =
            // 0, so in tile 0 the column is 0.5 * 1024 = 512, and in tile 1 it is 1024 + 512 =
            // 1536.
            const int x = (c % 2) * kTile + int((clip.x * 0.5f + 0.5f) * kTile);
            const int y = (c / 2) * kTile + int((clip.y * 0.5f + 0.5f) * kTile);
            gl.glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            out.push_back(depth);
        }
        device->InvalidateState();
        return out;
    }

    GfxDeviceGLES* device = nullptr;
    Shader* shader = nullptr;
    Velka::Material* material = nullptr;
    Mesh* mesh = nullptr;
    CullResults results;
    ActiveLight light;
    ShadowMapJobData* data = nullptr;
    Corvex::ShaderPassContext context;
    // World boxes, one per cube, pointed into by data->casters.
    std::vector<AABB> bounds;
    std::vector<Matrix4x4f> worlds;
    Matrix4x4f viewProjection[4];
    GLuint rawProgram = 0, rawVertexArray = 0, rawVertexBuffer = 0, rawIndexBuffer = 0, rawFramebuffer = 0;
    GLint uMvp = -1;
    GLsizei rawIndexCount = 0;
    bool checked = false;
    // Empty means the check passed; otherwise the reason both rows give for being skipped.
    std::string checkError;
};

// Made on first use and left to the process's end.
ShadowScene& Scene()
{
    static ShadowScene* scene = new ShadowScene;
    return *scene;
}

// Both sides' first frames: every tile holds a cube's depth (below 1) and
// the two sides agree within the depth bias.
const std::string& CheckBothDrew(ShadowScene& s)
{
    // The benchmark library may call a row several times, and both rows come here, so the frames
    // are compared once and the verdict is kept.
    if (s.checked)
        return s.checkError;
    s.checked = true;
    // The counters are bracketed around this single frame, so the caster count below is for one
    // map and should be 4 * 500 = 2,000.
    s.device->GetFrameStats().BeginFrameStats();
    s.EngineFrame();
    s.device->GetFrameStats().EndFrameStats();
    const int drawn = s.device->GetFrameStats().GetShadowCasterCount();
    s.TakeRawFramebuffer();
    // Read before RawFrame, which clears and redraws the same framebuffer; afterwards the engine's
    // depths are gone.
    const std::vector<float> engine = s.ReadTileDepths();
    s.RawFrame();
    const std::vector<float> raw = s.ReadTileDepths();
    char text[200];
    if (drawn != 4 * kCubes)
    {
        std::snprintf(text, sizeof(text), "the engine drew %d caster passes, not %d", drawn, 4 * kCubes);
        s.checkError = text;
    }
    // Stops at the first failure, and does not start if the draw count was already wrong. The
    // negated test also rejects NaN. Depth is linear here over 39.9 units, so the tolerance of
    // 0.001 is about 0.04 units.
    for (size_t c = 0; c < engine.size() && s.checkError.empty(); ++c)
        if (!(engine[c] < 1.0f) || std::fabs(engine[c] - raw[c]) > 1e-3f)
        {
            std::snprintf(text, sizeof(text), "tile %zu: engine depth %g, raw depth %g", c, double(engine[c]), double(raw[c]));
            s.checkError = text;
        }
    return s.checkError;
}

void BM_DirectionalShadowMap500CubesThroughTheEngine(benchmark::State& state)
{
    ShadowScene& s = Scene();
    // Building the scene and checking it come before the state loop, so neither is timed.
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.EngineFrame();
    // An item is one cube drawn into one cascade, 2,000 per frame, so the item rate reads as draws
    // per second.
    state.SetItemsProcessed(state.iterations() * 4 * kCubes);
}
// Real time, because the main thread's CPU time would miss the work of llvmpipe's own threads.
BENCHMARK(BM_DirectionalShadowMap500CubesThroughTheEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_DirectionalShadowMap500CubesRawGL(benchmark::State& state)
{
    ShadowScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.RawFrame();
    // Counted as in the engine's row, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * 4 * kCubes);
    // The device's caches no longer know what is bound.
    s.device->InvalidateState();
}
// Unit, warm-up and clock have to stay the same as the engine row's, or the ratio of the two loses
// its meaning.
BENCHMARK(BM_DirectionalShadowMap500CubesRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
