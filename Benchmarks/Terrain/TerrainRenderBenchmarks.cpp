// Two measures of the terrain's patch renderer.
//
// A 513 terrain on Mesa llvmpipe at 1024 x 768, from a camera that moves over
// it: each frame the level-of-detail choice, the stitch pass, the frame's
// one-frame renderers, their frustum cull and the draws through the OpenGL
// core device with the material's pass, against a plain GL loop on the same
// EGL context that draws the same patches (the same vertex bytes and index
// lists, uploaded once into buffers of its own) with the same GLSL into the
// same framebuffer. Both sides clear and wait with glFinish; the times are
// wall-clock. Before timing, one frame of each is read back; the rows are
// skipped when the frames disagree (target: at most 1.4 times).
//
// The patch renderer's per-frame choice on a 4097 terrain (8 levels,
// 87,381 patches) seen from a camera that moves over it: ChooseLOD and
// EnforceNeighbors, against a plain recursive selection in this file over
// the same patch errors and bounds with the same squared error test and no
// stitching. Run pinned, in Release:
//   taskset -c 12,13 VelkaTerrainBenchmarks --benchmark_filter=TerrainLod --benchmark_repetitions=5
// and compare the two figures of the same run (target: at most 1.3 times).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <string>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
constexpr int kResolution = 4097;
constexpr float kSide = 4096.0f;
constexpr float kFov = 60.0f, kViewportHeight = 768.0f, kPixelError = 5.0f;
constexpr int kPositions = 64;

// The object model with the classes both measures use, once per process.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Corvex::CleanupShaderTagMap();
    Corvex::InitShaderTagMap();
    StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                &Velka::RegisterClass_Material, &RegisterClass_TerrainData});
    Corvex::InitializePropertyNames();
}

// Rolling hills over a square of the given side, 600 high.
TerrainData* MakeHills(int resolution, float side, float frequency)
{
    auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(resolution);
    map.SetSize(Vector3f(side, side * 0.15f, side));
    std::vector<float> samples(size_t(resolution) * resolution);
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            samples[size_t(z) * resolution + x] = 0.5f + 0.3f * std::sin(x * frequency) * std::cos(z * frequency * 0.75f) +
                                                  0.05f * std::sin(x * frequency * 12.0f + z * frequency * 8.0f);
    map.SetHeights(0, 0, resolution, resolution, samples.data(), false);
    return data;
}

struct LodWorld
{
    TerrainData* data = nullptr;

    LodWorld()
    {
        StartOnce();
        data = MakeHills(kResolution, kSide, 0.004f);
    }
};

LodWorld& World()
{
    static LodWorld* world = new LodWorld;
    return *world;
}

// A camera flying a circle over the terrain at a low height.
Vector3f CameraAt(int step)
{
    const float a = 6.2831853f * float(step % kPositions) / float(kPositions);
    return Vector3f(2048.0f + 1500.0f * std::cos(a), 350.0f, 2048.0f + 1500.0f * std::sin(a));
}

void BM_TerrainLodEngine(benchmark::State& state)
{
    LodWorld& world = World();
    TerrainRenderer renderer(world.data, Vector3f(0.0f, 0.0f, 0.0f));
    int step = 0;
    size_t leaves = 0;
    for (auto _ : state)
    {
        renderer.ChooseLOD(CameraAt(step++), kFov, kViewportHeight, 0, kPixelError, 1000.0f);
        renderer.EnforceNeighbors();
        benchmark::DoNotOptimize(renderer.GetRootNode().state);
    }
    for (const QuadTreeNode& node : renderer.GetNodes())
        leaves += node.state == QuadTreeNode::kStateLeaf ? 1 : 0;
    state.counters["leaves"] = double(leaves);
}
BENCHMARK(BM_TerrainLodEngine)->Unit(benchmark::kMicrosecond);

// The same choice written plainly: per patch its error and world bounds in
// flat arrays, the leaves collected into a list.
struct PlainPatch
{
    float error;
    Vector3f minimum, maximum;
};

struct PlainSelection
{
    std::vector<PlainPatch> patches;
    std::vector<int> levelStart;
    int levels = 0;
    float errorScale = 0.0f;
    Vector3f camera;
    std::vector<int> leaves;

    explicit PlainSelection(const Heightmap& map) : levels(map.GetLevels())
    {
        patches.resize(size_t(Heightmap::GetPatchCount(levels)));
        for (int level = 0; level <= levels; ++level)
        {
            levelStart.push_back(map.GetPatchIndex(0, 0, level));
            const int n = 1 << (levels - level);
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                {
                    const AABB b = map.GetPatchBounds(x, z, level);
                    PlainPatch& p = patches[size_t(map.GetPatchIndex(x, z, level))];
                    p.error = map.GetMaximumHeightError(x, z, level);
                    p.minimum = b.GetCenter() - b.GetExtent();
                    p.maximum = b.GetCenter() + b.GetExtent();
                }
        }
    }

    void Select(int x, int z, int level)
    {
        const PlainPatch& p = patches[size_t(levelStart[size_t(level)] + z * (1 << (levels - level)) + x)];
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float c = camera[k], lo = p.minimum[k], hi = p.maximum[k];
            const float d = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
            d2 += d * d;
        }
        const float t = p.error * errorScale;
        if (d2 > t * t || level == 0)
        {
            leaves.push_back(levelStart[size_t(level)] + z * (1 << (levels - level)) + x);
            return;
        }
        for (int c = 0; c < 4; ++c)
            Select(2 * x + (c & 1), 2 * z + (c >> 1), level - 1);
    }
};

void BM_TerrainLodPlainRecursion(benchmark::State& state)
{
    LodWorld& world = World();
    PlainSelection plain(world.data->GetHeightmap());
    plain.errorScale = (1.0f / std::fabs(std::tan(kFov * 0.5f * 3.14159265f / 180.0f))) / (2.0f * kPixelError / kViewportHeight);
    int step = 0;
    for (auto _ : state)
    {
        plain.camera = CameraAt(step++);
        plain.leaves.clear();
        plain.Select(0, 0, plain.levels);
        benchmark::DoNotOptimize(plain.leaves.data());
    }
    state.counters["leaves"] = double(plain.leaves.size());
}
BENCHMARK(BM_TerrainLodPlainRecursion)->Unit(benchmark::kMicrosecond);

// ---- drawing on llvmpipe ----

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kDrawResolution = 513;
constexpr float kDrawSide = 512.0f;
constexpr int kDrawPositions = 16;
constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kColor[4] = {0.2f, 0.6f, 0.3f, 1.0f};

struct DrawFrame
{
    Matrix4x4f view, projection, mvp;
    Vector3f position;
};

// A camera circling the terrain's middle, looking at it from above.
DrawFrame DrawFrameAt(int step)
{
    const float a = 6.2831853f * float(step % kDrawPositions) / float(kDrawPositions);
    DrawFrame f;
    f.position = Vector3f(256.0f + 200.0f * std::cos(a), 160.0f, 256.0f + 200.0f * std::sin(a));
    // View: the camera looking at the middle; world space is left-handed,
    // camera space as the engine's (−z forward).
    const Vector3f target(256.0f, 40.0f, 256.0f);
    Vector3f forward = target - f.position;
    forward = forward / Magnitude(forward);
    Vector3f right = Cross(Vector3f(0.0f, 1.0f, 0.0f), forward);
    right = right / Magnitude(right);
    const Vector3f up = Cross(forward, right);
    f.view.SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        f.view.Get(0, c) = right[c];
        f.view.Get(1, c) = up[c];
        f.view.Get(2, c) = -forward[c];
    }
    f.view.Get(0, 3) = -Dot(right, f.position);
    f.view.Get(1, 3) = -Dot(up, f.position);
    f.view.Get(2, 3) = Dot(forward, f.position);
    f.projection.SetPerspective(60.0f, float(kWidth) / float(kHeight), 0.3f, 2000.0f);
    f.mvp = f.projection * f.view;
    return f;
}

struct DrawScene
{
    DrawScene()
    {
        StartOnce();
        device = CreateGLReferenceDevice(&Fail);
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        target.Make(*device, kWidth, kHeight, &Fail);

        shaderText = GlcoreShaderText("Bench/TerrainColour", "", "Fallback Off\n");
        auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(shaderText.c_str()));
        if (!shader->IsSupported())
            Fail("the colour shader is not supported on this device");
        material = Velka::Material::CreateMaterial(shader, 0);
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(kColor[0], kColor[1], kColor[2], kColor[3]));

        data = MakeHills(kDrawResolution, kDrawSide, 0.02f);
        renderer = new TerrainRenderer(data, Vector3f(0.0f, 0.0f, 0.0f));
        MakeRaw();
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "terrain render benchmarks: %s\n", why);
        std::abort();
    }

    // The engine's frame: choose, stitch, list, cull against the frustum,
    // set the pass once and draw every visible patch.
    size_t EngineFrame(int step, std::vector<std::pair<int, int>>* drawn = nullptr)
    {
        const DrawFrame f = DrawFrameAt(step);
        device->BeginFrame();
        target.Bind(*device);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        device->Clear(kGfxClearAll, kClear, 1.0f, 0);
        device->SetViewMatrix(f.view);
        device->SetProjectionMatrix(f.projection);
        renderer->ChooseLOD(f.position, 60.0f, float(kHeight), 0, 5.0f, 0.0f);
        renderer->EnforceNeighbors();
        list.Clear(0);
        renderer->Render(list, 0, false, 0, nullptr, splats, PPtr<Velka::Material>(material));
        Plane planes[6];
        ExtractProjectionPlanes(f.mvp, planes);
        Matrix4x4f world;
        world.SetIdentity();
        device->SetWorldMatrix(world);
        const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), 0, true);
        size_t count = 0;
        for (size_t i = 0; channels != nullptr && i < list.size(); ++i)
        {
            if (!IntersectAABBFrustumFull(list.GetBoundingBoxes()[i], planes))
                continue;
            auto* patch = static_cast<QuadTreeNodeRenderer*>(list.GetRenderer(i));
            patch->Render(0, *channels);
            ++count;
            if (drawn != nullptr)
            {
                const QuadTreeNode& node = *patch->GetNode();
                drawn->push_back({data->GetHeightmap().GetPatchIndex(node.x, node.z, node.level), node.edgeMask});
            }
        }
        list.Clear(0);
        device->EndFrame();
        device->GetApi().gl.glFinish();
        return count;
    }

    // The raw side's buffers: every patch's vertex bytes as the renderer
    // builds them, the 16 index lists, and per camera step the patches the
    // engine drew there.
    void MakeRaw()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        rawProgram = LinkGLReferenceProgram(gl, shaderText, {"in_POSITION0"}, &Fail);
        uMvp = gl.glGetUniformLocation(rawProgram, "glstate_matrix_mvp");
        uColor = gl.glGetUniformLocation(rawProgram, "_Color");
        const Heightmap& map = data->GetHeightmap();
        const int patches = Heightmap::GetPatchCount(map.GetLevels());
        HeightmapNeighbors self;
        self.heightmap = &map;
        std::vector<uint8_t> bytes(size_t(Heightmap::kPatchVertexCount) * TerrainRenderer::kVertexStride);
        rawVertexArrays.resize(size_t(patches));
        rawVertexBuffers.resize(size_t(patches));
        gl.glGenBuffers(16, rawIndexBuffers);
        for (int mask = 0; mask < 16; ++mask)
        {
            const std::vector<uint16_t> indices = GetTerrainStitchTriangles(mask);
            rawIndexCounts[mask] = GLsizei(indices.size());
        }
        gl.glGenVertexArrays(patches, rawVertexArrays.data());
        gl.glGenBuffers(patches, rawVertexBuffers.data());
        for (int level = 0; level <= map.GetLevels(); ++level)
            for (int z = 0; z < (1 << (map.GetLevels() - level)); ++z)
                for (int x = 0; x < (1 << (map.GetLevels() - level)); ++x)
                {
                    const size_t index = size_t(map.GetPatchIndex(x, z, level));
                    auto* b = bytes.data();
                    map.FillPatchVertices(reinterpret_cast<Vector3f*>(b), 32, reinterpret_cast<Vector3f*>(b + 12), 32,
                                          reinterpret_cast<float*>(b + 24), 32, x, z, level, self);
                    gl.glBindVertexArray(rawVertexArrays[index]);
                    gl.glBindBuffer(GL_ARRAY_BUFFER, rawVertexBuffers[index]);
                    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
                    gl.glEnableVertexAttribArray(0);
                    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
                }
        gl.glBindVertexArray(0);
        for (int mask = 0; mask < 16; ++mask)
        {
            const std::vector<uint16_t> indices = GetTerrainStitchTriangles(mask);
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndexBuffers[mask]);
            gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        }
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        device->InvalidateState();
        // What the engine draws at each step, and the framebuffer it draws to.
        for (int step = 0; step < kDrawPositions; ++step)
        {
            rawDraws.emplace_back();
            EngineFrame(step, &rawDraws.back());
        }
        target.Bind(*device);
        device->BeforeDrawCall();
        rawFramebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        device->InvalidateState();
    }

    void RawFrame(int step)
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        const DrawFrame f = DrawFrameAt(step);
        Matrix4x4f mvp;
        MultiplyMatrices4x4(&deviceProjection[step % kDrawPositions], &f.view, &mvp);
        GLReferenceClearFrame(gl, rawFramebuffer, kWidth, kHeight, kClear);
        // The face culling the engine's pass left, so both sides fill the same triangles.
        if (cullEnabled)
        {
            gl.glEnable(GL_CULL_FACE);
            gl.glCullFace(GLenum(cullMode));
            gl.glFrontFace(GLenum(frontFace));
        }
        else
            gl.glDisable(GL_CULL_FACE);
        gl.glUseProgram(rawProgram);
        gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.GetPtr());
        gl.glUniform4fv(uColor, 1, kColor);
        for (const auto& [patch, mask] : rawDraws[size_t(step % kDrawPositions)])
        {
            gl.glBindVertexArray(rawVertexArrays[size_t(patch)]);
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndexBuffers[mask]);
            gl.glDrawElements(GL_TRIANGLES, rawIndexCounts[mask], GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glBindVertexArray(0);
        gl.glFinish();
    }

    std::vector<uint8_t> ReadTarget()
    {
        target.Bind(*device);
        return target.ReadBound(*device, &Fail);
    }

    GfxDeviceGLES* device = nullptr;
    GLReferenceTarget target;
    std::string shaderText;
    Velka::Material* material = nullptr;
    TerrainData* data = nullptr;
    TerrainRenderer* renderer = nullptr;
    IntermediateRenderers list;
    dynamic_array<PPtr<Velka::Material>> splats;
    GLuint rawProgram = 0, rawFramebuffer = 0;
    GLint uMvp = -1, uColor = -1;
    std::vector<GLuint> rawVertexArrays, rawVertexBuffers;
    GLuint rawIndexBuffers[16] = {};
    GLsizei rawIndexCounts[16] = {};
    std::vector<std::vector<std::pair<int, int>>> rawDraws;
    Matrix4x4f deviceProjection[kDrawPositions];
    bool cullEnabled = false;
    GLint cullMode = GL_BACK, frontFace = GL_CCW;
    bool checked = false;
    std::string checkError;
};

DrawScene& Scene()
{
    static DrawScene* scene = new DrawScene;
    return *scene;
}

// Both sides' frames at step 0, read back once: the terrain must cover
// part of the target and the raw frame must match it within rounding.
const std::string& CheckBothDrew(DrawScene& s)
{
    if (s.checked)
        return s.checkError;
    s.checked = true;
    for (int step = 0; step < kDrawPositions; ++step)
    {
        const DrawFrame f = DrawFrameAt(step);
        s.device->SetProjectionMatrix(f.projection);
        s.deviceProjection[step] = s.device->GetDeviceProjectionMatrix();
    }
    s.device->InvalidateState();
    s.EngineFrame(0);
    const GLESEntryPointTable& gl = s.device->GetApi().gl;
    s.cullEnabled = gl.glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    gl.glGetIntegerv(GL_CULL_FACE_MODE, &s.cullMode);
    gl.glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.RawFrame(0);
    const std::vector<uint8_t> raw = s.ReadTarget();
    s.device->InvalidateState();
    s.checkError = GLReferenceFramesError(GLReferenceCompareFrames(engine, raw));
    return s.checkError;
}

void BM_TerrainDrawThroughTheRenderer(benchmark::State& state)
{
    DrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    int step = 0;
    size_t patches = 0;
    for (auto _ : state)
        patches += s.EngineFrame(step++);
    state.counters["patches/frame"] = double(patches) / double(state.iterations());
    state.counters["culled"] = s.cullEnabled ? 1.0 : 0.0;
}
BENCHMARK(BM_TerrainDrawThroughTheRenderer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_TerrainDrawRawGL(benchmark::State& state)
{
    DrawScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    int step = 0;
    size_t patches = 0;
    for (auto _ : state)
    {
        patches += s.rawDraws[size_t(step % kDrawPositions)].size();
        s.RawFrame(step++);
    }
    state.counters["patches/frame"] = double(patches) / double(state.iterations());
    s.device->InvalidateState();
}
BENCHMARK(BM_TerrainDrawRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
